// libFuzzer target: real part reports, edited as the input says, merged. A batch with a chain,
// an output written twice, an input that a later pair writes over and a missing input is run
// once whole and once in three parts, in folders of their own. Every set of edited reports that
// the merge takes must give the whole run's report byte for byte; every other must be refused
// with one line on the error stream and nothing on standard output.
//
// The input is a list of edits of five bytes each: OP, REPORT, two bytes of a position and a
// VALUE. OP picks one of: set the byte at the position to VALUE, insert VALUE there, erase up
// to 16 bytes there, cut the report there, copy up to 64 bytes from there to there again, swap
// the report with another in the merge's list, leave it out of the list, give it twice, or put
// in its place the report of part 1 run a second time over what its first run wrote, which must
// never merge.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "parallel/merge.h"
#include "parallel/parallel_tool.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kParts = 3;
constexpr std::size_t kEditSize = 5;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "merge fuzzer: %s\n", what);
  std::abort();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  require(file != nullptr, "cannot make a file of the fixture");
  require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(),
          "cannot write a file of the fixture");
  require(std::fclose(file) == 0, "cannot close a file of the fixture");
}

// Everything written to `file` (a tmpfile), which is then closed.
std::string takeBytes(std::FILE* file) {
  std::string bytes;
  std::rewind(file);
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  std::fclose(file);
  return bytes;
}

std::FILE* scratch() {
  std::FILE* file = std::tmpfile();
  require(file != nullptr, "no temporary file");
  return file;
}

// Runs tessmend-parallel with `args` in the current folder: its exit status and both streams.
int runTool(std::vector<const char*> args, std::string& out, std::string& err) {
  args.insert(args.begin(), "tessmend-parallel");
  std::FILE* console = scratch();
  std::FILE* errors = scratch();
  const int status =
      tessmend::runParallelTool(static_cast<int>(args.size()), args.data(), console, errors, {});
  out = takeBytes(console);
  err = takeBytes(errors);
  return status;
}

std::string drawing(int squares) {
  std::string text = "  0\nSECTION\n  2\nENTITIES\n";
  for (int i = 0; i < squares; ++i) {
    const std::string x = std::to_string(i);
    text += "  0\n3DFACE\n 10\n" + x + "\n 20\n0\n 30\n0\n 11\n" + x + "\n 21\n1\n 31\n0\n";
    text += " 12\n1" + x + "\n 22\n1\n 32\n0\n 13\n1" + x + "\n 23\n1\n 33\n0\n";
    text += "  0\n3DFACE\n 10\n" + x + "\n 20\n0\n 30\n0\n 11\n1" + x + "\n 21\n1\n 31\n0\n";
    text += " 12\n1" + x + "\n 22\n0\n 32\n0\n 13\n1" + x + "\n 23\n0\n 33\n0\n";
  }
  return text + "  0\nENDSEC\n  0\nEOF\n";
}

void putFixture(const fs::path& folder) {
  fs::create_directory(folder);
  writeFile(folder / "a.dxf", drawing(1));
  writeFile(folder / "c.dxf", drawing(2));
  writeFile(folder / "d.dxf", drawing(3));
  writeFile(folder / "batch.txt",
            "a.dxf\nb.dxf\nc.dxf\na.dxf\nd.dxf\ne.dxf\ne.dxf\nf.dxf\nmissing.dxf\ng.dxf\n"
            "c.dxf\ne.dxf\nd.dxf\nh.dxf\n");
}

// The whole run's report and the part reports, made once; the merge runs in `folder`.
struct Fixture {
  fs::path root;
  fs::path folder;
  std::string whole;
  std::vector<std::string> reports;
  std::string retried;  // part 1 run again over its first run's outputs
};

void removeFixture();
int mergeGiven(const Fixture& f, const std::vector<std::string>& given, std::string& out,
               std::string& err);

const Fixture& fixture() {
  static const Fixture made = [] {
    Fixture f;
    std::string pattern = (fs::temp_directory_path() / "tessmend-merge-fuzz-XXXXXX").string();
    require(mkdtemp(&pattern[0]) != nullptr, "no temporary folder");
    f.root = pattern;
    putFixture(f.root / "whole");
    putFixture(f.root / "parts");
    std::string err;
    require(chdir((f.root / "whole").c_str()) == 0, "cannot enter the fixture");
    require(runTool({"-j", "1", "batch.txt"}, f.whole, err) == 0 && err.empty(),
            "the whole run failed");
    putFixture(f.root / "retried");
    require(chdir((f.root / "retried").c_str()) == 0, "cannot enter the fixture");
    const std::string first = "1/" + std::to_string(kParts);
    require(runTool({"--part", first.c_str(), "batch.txt"}, f.retried, err) == 0 &&
                runTool({"--part", first.c_str(), "batch.txt"}, f.retried, err) == 0,
            "part 1 failed");
    f.folder = f.root / "parts";
    require(chdir(f.folder.c_str()) == 0, "cannot enter the fixture");
    for (std::size_t part = 1; part <= kParts; ++part) {
      const std::string split = std::to_string(part) + "/" + std::to_string(kParts);
      std::string report;
      require(runTool({"--part", split.c_str(), "batch.txt"}, report, err) == 0 && err.empty(),
              "a part failed");
      f.reports.push_back(report);
    }
    std::string out;
    require(mergeGiven(f, f.reports, out, err) == 0 && out == f.whole && err.empty(),
            "the reports as written do not merge to the whole run's report");
    std::vector<std::string> retried = f.reports;
    retried[0] = f.retried;
    require(mergeGiven(f, retried, out, err) == 1, "part 1 run again over its outputs merged");
    return f;
  }();
  // Registered once the fixture is made, so that it runs before the fixture is destroyed.
  static const bool removed = std::atexit(removeFixture) == 0;
  require(removed, "cannot arrange to remove the fixture");
  return made;
}

void removeFixture() {
  std::error_code ignored;
  fs::remove_all(fixture().root, ignored);
}

// Merges the reports `given` in the fixture's folder: the exit status and both streams.
int mergeGiven(const Fixture& f, const std::vector<std::string>& given, std::string& out,
               std::string& err) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < given.size(); ++i) {
    paths.push_back((f.root / ("given-" + std::to_string(i) + ".report")).string());
    writeFile(paths.back(), given[i]);
  }
  std::FILE* console = scratch();
  std::FILE* errors = scratch();
  const int status = tessmend::mergeParts("batch.txt", paths, console, errors);
  out = takeBytes(console);
  err = takeBytes(errors);
  return status;
}

void applyEdit(const Fixture& f, const std::uint8_t* edit, std::vector<std::string>& given) {
  if (given.empty()) return;
  const std::size_t which = edit[1] % given.size();
  std::string& bytes = given[which];
  const std::size_t at = ((std::size_t{edit[2]} << 8) | edit[3]) % (bytes.size() + 1);
  const std::uint8_t value = edit[4];
  switch (edit[0] % 9) {
    case 0:
      if (at < bytes.size()) bytes[at] = static_cast<char>(value);
      break;
    case 1:
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(value));
      break;
    case 2:
      bytes.erase(at, std::size_t{value} % 16 + 1);
      break;
    case 3:
      bytes.resize(at);
      break;
    case 4: {
      const std::string piece = bytes.substr(at, std::size_t{value} % 64 + 1);
      bytes.insert(at, piece);
      break;
    }
    case 5:
      std::swap(given[which], given[value % given.size()]);
      break;
    case 6:
      given.erase(given.begin() + static_cast<std::ptrdiff_t>(which));
      break;
    case 7:
      if (given.size() < 2 * kParts) given.push_back(given[which]);
      break;
    default:
      given[which] = f.retried;
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = fixture();
  std::vector<std::string> given = f.reports;
  for (std::size_t at = 0; at + kEditSize <= size; at += kEditSize) applyEdit(f, data + at, given);
  // The command line takes one report at least.
  if (given.empty()) return 0;
  std::string out;
  std::string err;
  const int status = mergeGiven(f, given, out, err);
  if (status == 0) {
    require(err.empty(), "a merge that was taken wrote to the error stream");
    require(out == f.whole, "a merge that was taken is not the whole run's report");
  } else {
    require(status == 1, "a refused merge did not exit with 1");
    require(out.empty(), "a refused merge printed a report");
    const std::string prefix = "tessmend-parallel: ";
    require(err.compare(0, prefix.size(), prefix) == 0, "a refusal without the program's name");
    require(err.find('\n') == err.size() - 1, "a refusal that is not one line");
  }
  return 0;
}
