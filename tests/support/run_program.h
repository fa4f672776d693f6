// Helpers for tests that run the built executable on real files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessmend_test {

struct RunResult {
  int exitStatus = -1;  // the process's exit status, or -1 if it did not exit normally
  std::string out;      // everything written to standard output
  std::string err;      // everything written to standard error
};

// Runs `program` with `args` in the folder `workingDirectory`, standard input from the null
// device. A non-zero `addressSpaceLimit` caps the child's virtual memory (bytes).
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workingDirectory, std::uint64_t addressSpaceLimit = 0);

// Console text as the program prints it turned into text with LF line ends: on Windows, where
// text-mode standard output ends lines with CR LF, every CR LF becomes LF and false is returned
// if any LF stood alone; elsewhere the text is left as it is.
bool consoleToLf(std::string& text);

// The bytes of a file, or an empty string if it cannot be read; `exists` tells the two apart.
std::string readBytes(const std::string& path, bool* exists = nullptr);
void writeBytes(const std::string& path, const std::string& bytes);

// A fresh, empty folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tessmend_test
