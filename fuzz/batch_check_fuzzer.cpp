// libFuzzer target: the whole batch check in a sandbox. The input is a small script that makes a
// folder of drawings, links and folders, then the batch file's bytes:
//
//   f NAME K     a file NAME holding drawing K (0 a square of two triangles, 1 a tessmend output,
//                2 a plain exporter's file, 3 an empty file, 4 an odd face, 5 a batch file)
//   d NAME       a folder
//   l NAME TO    a symbolic link to TO
//   h NAME TO    a hard link to the file TO
//   a TEXT       the argument before the batch file, as tessmend takes an option
//   --           ends the script: every later byte is the batch file, batch.txt
//
// Names stay inside the sandbox (no "..", no leading separator), and so must the batch's paths.
// The check must print only finding lines and the summary, or the one error line, end with the
// status they mean, and leave every file of the sandbox as it was: names, kinds, sizes, times of
// change and bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check/batch_check.h"

namespace {

namespace fs = std::filesystem;

void require(bool holds, const char* what, const std::string& detail = "") {
  if (holds) return;
  std::fprintf(stderr, "batch check fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

const char* const kDrawings[] = {
    "  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n"
    " 21\n0.0\n 31\n0.0\n 12\n1.0\n 22\n1.0\n 32\n0.0\n 13\n1.0\n 23\n1.0\n 33\n0.0\n  0\n3DFACE\n"
    "  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n1.0\n 31\n0.0\n 12\n0.0\n 22\n1.0\n 32\n"
    "0.0\n 13\n0.0\n 23\n1.0\n 33\n0.0\n  0\nENDSEC\n  0\nEOF\n",
    "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\n3DFACE\r\n10\r\n1.\r\n20\r\n0.\r\n30\r\n0.\r\n11\r\n0."
    "\r\n"
    "21\r\n0.\r\n31\r\n0.\r\n12\r\n0.\r\n22\r\n1.\r\n32\r\n0.\r\n13\r\n1.\r\n23\r\n1.\r\n33\r\n0."
    "\r\n"
    "0\r\nENDSEC\r\n0\r\nEOF",
    "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\n3DFACE\r\n8\r\n0\r\n10\r\n0.0\r\n20\r\n0.0\r\n30\r\n0."
    "0\r\n"
    "0\r\nENDSEC\r\n0\r\nEOF\r\n",
    "",
    ("  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n0.0\n"
     " 31\n0.0\n 12\n1.0\n 22\n1.0\n 32\n0.0\n  0\nENDSEC\n  0\nEOF\n"),
    "a\nb\n",
};
constexpr std::size_t kDrawingCount = sizeof kDrawings / sizeof kDrawings[0];

// A name that stays in the sandbox: short, from a plain alphabet, with no ".." and no root.
bool staysInside(std::string_view name) {
  if (name.empty() || name.size() > 40 || name.front() == '/') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                       c == '-' || c == '/' || c == ' ' || c == '"';
    if (!plain) return false;
  }
  return true;
}

// Whether every line of the batch names a path inside the sandbox (or an empty one): no root, no
// "..", and so no device, FIFO or terminal the check would wait on.
bool batchStaysInside(std::string_view batch) {
  if (batch.find("..") != std::string_view::npos) return false;
  if (batch.find('\\') != std::string_view::npos || batch.find(':') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  while (start <= batch.size()) {
    if (start < batch.size() && batch[start] == '/') return false;
    const std::size_t end = batch.find_first_of("\r\n", start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

// What a file of the sandbox is: kind, size, time of change and bytes, or a link's target.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    const std::string path = it->path().string();
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) continue;
    std::string facts = std::to_string(status.st_mode) + " " + std::to_string(status.st_size) +
                        " " + std::to_string(status.st_mtim.tv_sec) + "." +
                        std::to_string(status.st_mtim.tv_nsec) + " " +
                        std::to_string(status.st_nlink) + " ";
    if (S_ISLNK(status.st_mode)) {
      facts += fs::read_symlink(it->path(), error).string();
    } else if (S_ISREG(status.st_mode)) {
      std::FILE* file = std::fopen(path.c_str(), "rb");
      if (file != nullptr) {
        char block[4096];
        std::size_t got = 0;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0) facts.append(block, got);
        std::fclose(file);
      }
    }
    files[it->path().lexically_relative(root).string()] = facts;
  }
  return files;
}

// "1 warning", "2 warnings".
std::string counted(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

bool isFindingLine(const std::string& line) {
  const std::size_t marker = line.find(": warning: ");
  if (marker == std::string::npos || marker + 11 == line.size()) return false;
  // PATH:LINE with LINE a positive decimal number without leading zeros.
  const std::size_t colon = line.rfind(':', marker - 1);
  if (colon == std::string::npos || colon + 1 == marker) return false;
  const std::string number = line.substr(colon + 1, marker - colon - 1);
  if (number[0] == '0') return false;
  for (const char c : number) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Checks the console text and the status of one run over a batch of `given` pairs or fewer.
void checkReport(const std::string& out, int status) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    require(end != std::string::npos, "a console line without its line end", out);
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  require(!lines.empty(), "nothing printed", out);
  if (status == 2) {
    // The argument before the batch file may be one of the tool's own options misused, such as
    // "--help" with a batch file after it: then the usage line is the one line.
    require(lines.size() == 1 &&
                (lines[0].rfind("batch.txt: error: cannot read the batch file (", 0) == 0 ||
                 lines[0] == tessmend::kCheckUsageLine),
            "status 2 without the one error line", out);
    return;
  }
  require(status == 0 || status == 1, "a status other than 0, 1 or 2", out);
  const std::size_t findings = lines.size() - 1;
  for (std::size_t i = 0; i < findings; ++i) {
    require(isFindingLine(lines[i]), "a line that is no finding", lines[i]);
  }
  const std::string& summary = lines.back();
  const std::string head = counted(findings, "warning") + " in ";
  require(summary.rfind(head, 0) == 0, "a summary that does not count the findings", out);
  const std::string tail = summary.substr(head.size());
  const std::size_t blank = tail.find(' ');
  require(blank != std::string::npos, "a summary without its pairs", out);
  const std::string pairs = tail.substr(0, blank);
  require(!pairs.empty() && pairs.find_first_not_of("0123456789") == std::string::npos,
          "a pair count that is no number", out);
  require(tail.substr(blank) == (pairs == "1" ? " pair." : " pairs."), "a summary's words", out);
  require(status == (findings == 0 ? 0 : 1), "a status that does not follow the findings", out);
}

struct Script {
  std::vector<std::string> lines;
  std::string batch;
};

Script split(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Script script;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == "--") {
      script.batch = start < text.size() ? text.substr(start) : "";
      return script;
    }
    script.lines.push_back(line);
  }
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const Script script = split(data, size);
  if (!batchStaysInside(script.batch)) return 0;
  std::error_code error;
  std::string pattern = (fs::temp_directory_path(error) / "tessmend-batch-check-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  require(made != nullptr, "no sandbox folder");
  const fs::path root(made);
  std::string option;
  for (const std::string& line : script.lines) {
    if (line.size() < 3 || line[1] != ' ') continue;
    const std::string rest = line.substr(2);
    const std::size_t blank = rest.rfind(' ');
    const std::string name = blank == std::string::npos ? rest : rest.substr(0, blank);
    const std::string to = blank == std::string::npos ? "" : rest.substr(blank + 1);
    if (line[0] == 'a') {
      if (staysInside(rest) || rest == "-a") option = rest;
      continue;
    }
    if (!staysInside(name)) continue;
    const fs::path at = root / name;
    if (line[0] == 'd') {
      fs::create_directories(at, error);
    } else if (line[0] == 'f' && !to.empty()) {
      const std::size_t kind = static_cast<std::size_t>(to[0] - '0') % kDrawingCount;
      fs::create_directories(at.parent_path(), error);
      if (std::FILE* file = std::fopen(at.string().c_str(), "wb")) {
        std::fputs(kDrawings[kind], file);
        std::fclose(file);
      }
    } else if (line[0] == 'l' && staysInside(to)) {
      fs::create_symlink(to, at, error);
    } else if (line[0] == 'h' && staysInside(to)) {
      fs::create_hard_link(root / to, at, error);
    }
  }
  if (!fs::exists(root / "batch.txt", error) && !fs::is_symlink(root / "batch.txt", error)) {
    if (std::FILE* file = std::fopen((root / "batch.txt").string().c_str(), "wb")) {
      std::fwrite(script.batch.data(), 1, script.batch.size(), file);
      std::fclose(file);
    }
  }
  const std::map<std::string, std::string> before = snapshot(root);

  const fs::path home = fs::current_path(error);
  fs::current_path(root, error);
  std::vector<const char*> argv = {"tessmend-check"};
  if (!option.empty()) argv.push_back(option.c_str());
  argv.push_back("batch.txt");
  std::FILE* console = std::tmpfile();
  require(console != nullptr, "no console file");
  const int status = tessmend::runCheck(static_cast<int>(argv.size()), argv.data(), console);
  fs::current_path(home, error);

  std::string out;
  std::rewind(console);
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, console)) > 0) out.append(block, got);
  std::fclose(console);
  // The tool's own --help and --version win over a batch file after them: their text is the
  // tool's, told word for word by the tests, and the status 0.
  if (option == "--help" || option == "--version") {
    require(status == 0, "--help or --version with a status other than 0", out);
  } else {
    checkReport(out, status);
  }
  require(snapshot(root) == before, "the check changed a file", out);
  fs::remove_all(root, error);
  return 0;
}
