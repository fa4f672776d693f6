// The few file-system questions the batch layer asks, answered the same way on every platform.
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
// it cannot be opened; a folder gives EISDIR on every system.
FileHandle openForReading(const std::string& path, int& error);

// Creates or truncates `path` and opens it for binary writing, unbuffered, so that each fwrite is
// one write of the system's. Returns an empty handle with `error` set to an errno value when it
// cannot be opened.
FileHandle openForWriting(const std::string& path, int& error);

// Makes `stream` write and read bytes as they are: on Windows it leaves text mode, which would add
// a CR to every LF; elsewhere streams are so already.
void setBinaryMode(std::FILE* stream);

// The identity of an open file; returns false if the system cannot tell it.
bool identifyFile(std::FILE* file, FileIdentity& identity);

// The identity of the existing file `path` names, following symbolic links; returns false if
// there is no such file or the system cannot tell.
bool identifyPath(const std::string& path, FileIdentity& identity);

// What a path names.
enum class PathKind {
  kMissing,  // nothing, or nothing the system would tell of
  kRegular,
  kFolder,
  kOther,  // a device, a FIFO, a socket
};

// What a path names: its kind, and where the system tells them, its identity, its number of
// names (hard links), and on POSIX its owner, group and permission bits.
struct PathFacts {
  PathKind kind = PathKind::kMissing;
  int error = 0;            // kMissing: the errno value of the question (ENOENT: nothing there)
  bool identified = false;  // `identity` and `links` hold
  FileIdentity identity;
  std::uint64_t links = 0;
  std::uint32_t mode = 0;  // the permission bits (07777); 0 where the system has none
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  bool fifo = false;          // kOther: a FIFO
  bool socket = false;        // kOther: a socket, which no open reaches
  bool reparsePoint = false;  // Windows: a symbolic link, a junction or another reparse point
};

// What `path` names, following symbolic links.
PathFacts describePath(const std::string& path);

// The facts the system tells of an open file, for this layer's own files: of a stat() on POSIX,
// of a file handle (HANDLE) on Windows.
#ifdef _WIN32
PathFacts factsOfHandle(void* handle);
#else
PathFacts factsOfStatus(const struct stat& status);
#endif
PathKind pathKind(const std::string& path);

// Where writing through `path` lands: the end of the chain of symbolic links it starts, as
// opening it for writing follows them (`path` itself on Windows, where outputs are not
// followed). `target` is that end; `facts` tell what stands there, kMissing with the errno value
// of the question when nothing does (ENOENT: a link that leads to no file yet, or no link at
// all). The walk ends on the link itself at a link of /proc (which names a file the process has
// open, as /dev/stdout leads to), a loop, or a link that cannot be read: `onLink` is then set,
// `facts` say nothing, and opening the name tells what it is. A link in a folder that others may
// write (sticky and writable by all) is followed only where this process's user or the folder's
// owner owns it, as the kernel follows links for its own opens (protected_symlinks), whatever the
// system's setting: otherwise the walk stops on it with `refused` set to EACCES (and `facts`
// kMissing with EACCES). A name that is no link costs one question, its folders found by the
// system; followLinks of open_folder.h walks them all itself, and holds the folder of the end.
struct PathEnd {
  std::string target;
  bool onLink = false;
  int refused = 0;
  PathFacts facts;
};
PathEnd followLinks(const std::string& path);

// Where the last name of `path` starts: just after its last separator ('/', and on Windows also
// '\\' and ':'), or 0 when it has none.
std::size_t nameStart(const std::string& path);

// The folder part of `path`, up to and with its last separator; "" for a name alone.
std::string folderPart(const std::string& path);

// `name` as the system compares names: folded to lower case on Windows, where names are the
// same in any case; as it is elsewhere.
std::string comparedName(std::string name);

// `path` made absolute from the current folder and lexically normalised (`.`, `..` and repeated
// separators resolved, '/' between names), in the form comparedName gives; `path` itself,
// normalised, where the current folder cannot be told.
std::string normalPath(const std::string& path);

// 0 when the existing file `path` could be opened for writing, otherwise the errno value with
// which that would fail; nothing is changed.
int writeAccess(const std::string& path);

// 0 when a new file can be made in `folder` ("" for the current one), otherwise the errno value
// that says why not (ENOENT, ENOTDIR, EACCES).
int folderTakesNewFile(const std::string& folder);

// The errno value with which opening a folder for writing fails: EISDIR, or EACCES from the
// Windows C library.
int writingFolderError();

// The errno value with which opening `path`, a name that ends in a separator, for writing fails,
// as it always does: for an existing folder writingFolderError(); otherwise, on POSIX, ENOTDIR
// for a file, EISDIR for a folder that could be made and ENOENT for one that could not, and on
// Windows EINVAL.
int writingFolderNameError(const std::string& path);

// Cuts the file open as `file`, a regular file, to no bytes. Returns 0 or an errno value.
int truncateFile(std::FILE* file);

// The errno value with which a pair is refused when its output is no longer what its plan found
// (output_plan.h): ESTALE ("Stale file handle"), or EAGAIN where the system has no ESTALE.
int outputChangedError();

// The C library's text for an errno value.
std::string reasonText(int error);

// The number of the running process.
std::uint64_t processId();

}  // namespace tessmend
