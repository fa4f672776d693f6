// Helpers for tests that run the built executable on real files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace tessmend_test {

struct RunResult {
  int exitStatus = -1;  // the process's exit status, or -1 if it did not exit normally
  std::string out;      // everything written to standard output
  std::string err;      // everything written to standard error
#ifndef _WIN32
  int waitStatus = 0;  // the status waitpid gave, for WIFSIGNALED and WTERMSIG
#endif
};

// Runs `program` with `args` in the folder `workingDirectory`, standard input from the null
// device. A non-zero `addressSpaceLimit` caps the child's virtual memory (bytes). On Windows the
// strings are UTF-8 and the child gets them in UTF-16, as a console passes them; the working
// folder must be shorter than MAX_PATH there.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workingDirectory, std::uint64_t addressSpaceLimit = 0);

#ifndef _WIN32

// How a child is set up between fork and exec. It starts with every signal at its default action
// and none blocked, whatever this process inherited, except as set here.
struct ChildSetup {
  // A non-zero value caps the child's virtual memory (bytes).
  std::uint64_t addressSpaceLimit = 0;
  // A non-zero value caps the size of every file the child writes (bytes). SIGXFSZ is then
  // ignored, so that a write past the cap fails with EFBIG instead of ending the child.
  std::uint64_t fileSizeLimit = 0;
  // Signals the child starts with ignored, as if the process that started it had ignored them.
  std::vector<int> ignoredSignals;
  // The child's file-mode creation mask, or -1 for this process's.
  int fileModeMask = -1;
  // The user the child runs as, with that user's group and no others (needs root); empty for
  // this process's user.
  std::string user;
};

// A child started by startProgram. It runs until wait() returns; a child still running when the
// object goes is killed with SIGKILL and waited for.
class RunningProgram {
 public:
  RunningProgram() = default;
  RunningProgram(RunningProgram&& other) noexcept;
  RunningProgram& operator=(RunningProgram&& other) = delete;
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram();

  // Whether the child was started at all.
  bool started() const { return pid_ > 0; }
  // The child's process number, -1 if it was never started.
  pid_t pid() const { return pid_; }
  // Sends `signalNumber` to the child; false if the child has already been waited for or was
  // never started.
  bool sendSignal(int signalNumber);
  // Whether the child has ended, without waiting for it; a child that was never started has.
  bool ended();
  // Waits for the child to end and returns what it wrote and how it ended.
  RunResult wait();

 private:
  friend RunningProgram startProgram(const std::string&, const std::vector<std::string>&,
                                     const std::string&, const ChildSetup&);
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string outPath_;
  std::string errPath_;
};

// Starts `program` with `args` in the folder `workingDirectory`, standard input from the null
// device, set up as `setup` says, and returns at once.
RunningProgram startProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& workingDirectory, const ChildSetup& setup = {});

// runProgram with the child set up as `setup` says.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workingDirectory, const ChildSetup& setup);

#endif

// Console text as the program prints it turned into text with LF line ends: on Windows, where
// text-mode standard output ends lines with CR LF, every CR LF becomes LF and false is returned
// if any LF stood alone; elsewhere the text is left as it is.
bool consoleToLf(std::string& text);

// The path the system takes for the test's string `path`: on Windows `path` is UTF-8 and gives
// its UTF-16 form, with the \\?\ prefix when it is absolute and too long for the plain form;
// elsewhere the bytes as they are. Every helper here reads its paths this way.
std::filesystem::path nativePath(const std::string& path);

// The bytes of a file, or an empty string if it cannot be read; `exists` tells the two apart.
std::string readBytes(const std::string& path, bool* exists = nullptr);
void writeBytes(const std::string& path, const std::string& bytes);

// A fresh, empty folder under the system's temporary folder, removed with everything in it
// when the object goes, folders a test made read-only included.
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
