// A main for the fuzz targets where libFuzzer is not at hand (gcc, the sanitizer builds): it
// gives each input to LLVMFuzzerTestOneInput once, so that the seed corpora run as tests under
// every compiler. A target's checks abort on a fault, as they do under libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The whole of the file at `path` into `bytes`; false when it cannot be read to its end.
bool readWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  std::uint8_t block[65536];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.insert(bytes.end(), block, block + got);
  }
  const bool whole = std::ferror(file) == 0;
  std::fclose(file);
  return whole;
}

// The inputs `argument` names: itself when it is a file, else the files of its folder (not of
// the folders within), by name, so that every run replays in the same order. False when it is
// neither or its folder cannot be listed.
bool inputsOf(const std::string& argument, std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(argument, error)) {
    if (!fs::is_regular_file(argument, error)) return false;
    inputs.push_back(argument);
    return true;
  }
  std::vector<std::string> files;
  fs::directory_iterator entry(argument, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::error_code kindError;
    if (entry->is_regular_file(kindError)) files.push_back(entry->path().string());
  }
  if (error) return false;
  std::sort(files.begin(), files.end());
  inputs.insert(inputs.end(), files.begin(), files.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!inputsOf(argv[i], inputs)) {
      std::fprintf(stderr, "%s: neither a file nor a folder that can be listed\n", argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs: the folders named are empty\n");
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  for (const std::string& input : inputs) {
    if (!readWhole(input, bytes)) {
      std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
      return 1;
    }
    // A heap copy of exactly the input's length, as libFuzzer hands it over, so that the
    // sanitizers see a read past its end; never a null pointer, even for an empty input.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    std::fprintf(stderr, "Running: %s (%zu bytes)\n", input.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
