// The few file-system questions the batch driver asks, answered the same way on every platform.
// A path is the program's string: on Windows it is opened as systemPath gives it (UTF-8, or a
// batch line in the ANSI code page; \\?\ past MAX_PATH).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#ifndef _WIN32
struct stat;
#endif

namespace tessmend {

// What makes two names refer to one file: device and file number.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;

  bool operator==(const FileIdentity& other) const {
    return device == other.device && number == other.number;
  }
};

// An open file that is closed when the handle goes; close() closes it early and says how that went.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(std::FILE* file) : file_(file) {}
  ~FileHandle() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FileHandle(FileHandle&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      if (file_ != nullptr) std::fclose(file_);
      file_ = other.file_;
      other.file_ = nullptr;
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  std::FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

  // Closes the file; returns 0, or the errno value of a failed close (which can be the first
  // report of a failed write). A handle with no file returns 0.
  int close();

 private:
  std::FILE* file_ = nullptr;
};

// Opens `path` for binary reading. Returns an empty handle with `error` set to an errno value when
// it cannot be opened or names a directory (EISDIR).
FileHandle openForReading(const std::string& path, int& error);

// Opens `path` for binary writing, creating or truncating it. Returns nullptr with `error` set
// to an errno value on failure (an empty handle then).
FileHandle openForWriting(const std::string& path, int& error);

// The identity of an open file; returns false if the system cannot tell it.
bool identifyFile(std::FILE* file, FileIdentity& identity);

// The identity of the existing file `path` names, following symbolic links; returns false if
// there is no such file or the system cannot tell.
bool identifyPath(const std::string& path, FileIdentity& identity);

// What a path names, following symbolic links.
enum class PathKind {
  kMissing,  // nothing, or nothing the system would tell of
  kRegular,
  kFolder,
  kOther,  // a device, a FIFO, a socket
};
PathKind pathKind(const std::string& path);

// What a path names, following symbolic links: its kind, and where the system tells them, its
// identity and its number of names (hard links).
struct PathFacts {
  PathKind kind = PathKind::kMissing;
  bool identified = false;  // `identity` and `links` hold
  FileIdentity identity;
  std::uint64_t links = 0;
};
PathFacts describePath(const std::string& path);

// Where the last name of `path` starts: just after its last separator ('/', and on Windows also
// '\\' and ':'), or 0 when it has none.
std::size_t nameStart(const std::string& path);

#ifndef _WIN32
// Follows the chain of symbolic links that `path` starts, as writing an output through it does:
// `target` is where the chain ends and `status` what lstat says there. Returns false, with errno
// set, when lstat finds nothing there (a link that leads to no file yet). The walk also ends, on
// the link itself, at a link of /proc (which names a file the process has open, as /dev/stdout
// leads to), a loop, or a link that cannot be read; opening that name then tells what it is.
bool followLinks(const std::string& path, std::string& target, struct stat& status);

// The facts that `status`, as stat or lstat gave it, tells of its file.
PathFacts factsOf(const struct stat& status);
#endif

// The C library's text for an errno value.
std::string reasonText(int error);

}  // namespace tessmend
