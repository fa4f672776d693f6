#include "batch/output_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/windows_path.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "dxf/error_number.h"

namespace tessmend {
namespace {

// Names already taken are tried again with other letters this many times.
constexpr int kNameAttempts = 100;
// The output's name is cut to this many bytes in the temporary name, which must stay within
// the file system's limit on a name (255 bytes nearly everywhere).
constexpr std::size_t kNameKept = 200;
constexpr const char* kTemporaryMark = ".tessmend-";
constexpr int kSuffixSize = 6;
// The folder part of `path` with its separator, or "" for a name in the current folder.
std::string folderOf(const std::string& path) {
  return path.substr(0, nameStart(path));
}

std::string nameOf(const std::string& path) {
  return path.substr(nameStart(path));
}

// Six letters and digits that differ from call to call and from process to process; the
// exclusive creation, not the letters, is what makes the name safe.
std::string randomSuffix(std::uint64_t seed) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // splitmix64's finaliser spreads every bit of the seed over the whole word.
  std::uint64_t x = seed + 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  x ^= x >> 31;
  std::string suffix;
  for (int i = 0; i < kSuffixSize; ++i) {
    suffix += kAlphabet[x % (sizeof kAlphabet - 1)];
    x /= sizeof kAlphabet - 1;
  }
  return suffix;
}

std::uint64_t seedFor(const void* object, int attempt) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
  const std::uint64_t process = GetCurrentProcessId();
#else
  const std::uint64_t process = static_cast<std::uint64_t>(getpid());
#endif
  return static_cast<std::uint64_t>(now) ^ (process << 32) ^
         static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object)) ^
         static_cast<std::uint64_t>(attempt);
}

enum class Kind {
  kMissing,  // nothing of that name
  kRegular,
  kFolder,
  kOther,    // a device, a FIFO, a socket: written in place
  kUnknown,  // the system would not say: opening it will tell
};

struct Existing {
  Kind kind = Kind::kUnknown;
  bool manyLinks = false;
#ifndef _WIN32
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
#endif
};

#ifdef _WIN32

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// A folder opened as a file is refused with EACCES by the Windows C library.
constexpr int kFolderError = EACCES;
// A rename over a file another process holds open is refused until it lets go; a virus scanner
// or an indexer often holds a new file for a moment.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenamePauseMs = 50;

// Symbolic links on Windows need a privilege few users hold; a path names its file itself.
Existing inspect(const std::string& path);

Existing locate(const std::string& path, std::string& target) {
  target = path;
  return inspect(path);
}

Existing inspect(const std::string& path) {
  Existing existing;
  HANDLE handle = CreateFileW(systemPath(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    existing.kind = error == ERROR_FILE_NOT_FOUND ? Kind::kMissing : Kind::kUnknown;
    return existing;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    existing.kind = Kind::kOther;
  } else if (!GetFileInformationByHandle(handle, &info)) {
    existing.kind = Kind::kUnknown;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    existing.kind = Kind::kFolder;
  } else {
    existing.kind = Kind::kRegular;
    existing.manyLinks = info.nNumberOfLinks > 1;
  }
  CloseHandle(handle);
  return existing;
}

int probeWritable(const std::string& path) {
  const int fd = _wopen(systemPath(path).c_str(), _O_WRONLY | _O_BINARY);
  if (fd < 0) return errnoOr(EACCES);
  _close(fd);
  return 0;
}

// Creates `path` exclusively and opens it for binary writing; returns 0 or an errno value.
// Others may delete it while it is open, so that an interrupted run can remove it.
int createExclusive(const std::string& path, bool replacing, FileHandle& file) {
  static_cast<void>(replacing);
  const std::wstring name = systemPath(path);
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return errnoOf(GetLastError());
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    DeleteFileW(name.c_str());
    return EIO;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    _close(fd);
    DeleteFileW(name.c_str());
    return EIO;
  }
  file = FileHandle(stream);
  return 0;
}

void takeOver(FileHandle&, const Existing&) {}

int replaceFile(const std::string& temporary, const std::string& target) {
  const std::wstring from = systemPath(temporary);
  const std::wstring to = systemPath(target);
  DWORD error = 0;
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    if (attempt > 0) Sleep(kRenamePauseMs);
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
        error != ERROR_ACCESS_DENIED) {
      break;
    }
  }
  return errnoOf(error);
}

void removeFile(const std::string& path) {
  DeleteFileW(systemPath(path).c_str());
}

#else

constexpr int kFolderError = EISDIR;

Existing describe(const struct stat& status) {
  Existing existing;
  if (S_ISDIR(status.st_mode)) {
    existing.kind = Kind::kFolder;
  } else if (S_ISREG(status.st_mode)) {
    existing.kind = Kind::kRegular;
    existing.manyLinks = status.st_nlink > 1;
    existing.mode = status.st_mode & 07777;
    existing.owner = status.st_uid;
    existing.group = status.st_gid;
  } else {
    existing.kind = Kind::kOther;
  }
  return existing;
}

// What `path` finally names, following symbolic links, and that file's path in `target`; the
// end need not exist. Where the walk stops on a link (a loop, an unreadable link, a link of
// /proc), nothing is known, and opening that name tells.
Existing locate(const std::string& path, std::string& target) {
  struct stat status;
  if (!followLinks(path, target, status)) {
    Existing missing;
    missing.kind = errno == ENOENT ? Kind::kMissing : Kind::kUnknown;
    return missing;
  }
  if (S_ISLNK(status.st_mode)) return Existing{};
  return describe(status);
}

// What opening for writing would say of an existing file, without opening it.
int probeWritable(const std::string& path) {
  if (access(path.c_str(), W_OK) != 0) return errnoOr(EACCES);
  return 0;
}

// Creates `path` exclusively and opens it for binary writing; returns 0 or an errno value. A new
// output gets what opening it for writing gives, 0666 less the umask; a file that will replace
// another starts readable by the owner alone, until it takes over the other's bits, so that it
// is never open to more than the file it replaces.
int createExclusive(const std::string& path, bool replacing, FileHandle& file) {
  const mode_t mode = replacing ? S_IRUSR | S_IWUSR : 0666;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errnoOr(EIO);
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    const int error = errnoOr(EIO);
    close(fd);
    unlink(path.c_str());
    return error;
  }
  file = FileHandle(stream);
  return 0;
}

// The new file takes the owner, group and permission bits of the one it replaces, as far as the
// process may set them; the owner first, since changing it clears the set-ID bits. Most often
// they are the new file's already, and nothing needs changing.
void takeOver(FileHandle& file, const Existing& existing) {
  const int fd = fileno(file.get());
  struct stat made;
  if (fstat(fd, &made) != 0) return;
  if (made.st_uid != existing.owner || made.st_gid != existing.group) {
    // Where the owner is not ours to give, the group may still be; where neither is, the new
    // file stays the process's, which is no reason to fail the output.
    const bool taken = fchown(fd, existing.owner, existing.group) == 0 ||
                       fchown(fd, static_cast<uid_t>(-1), existing.group) == 0;
    static_cast<void>(taken);
  }
  if ((made.st_mode & 07777) != existing.mode) fchmod(fd, existing.mode);
}

int replaceFile(const std::string& temporary, const std::string& target) {
  if (std::rename(temporary.c_str(), target.c_str()) != 0) return errnoOr(EIO);
  return 0;
}

void removeFile(const std::string& path) {
  unlink(path.c_str());
}

#endif

// Whether a failure to create a file says that the folder takes no new one.
bool isFolderClosed(int error) {
  return error == EACCES || error == EPERM;
}

bool endsInSeparator(const std::string& path) {
  return !path.empty() && nameStart(path) == path.size();
}

}  // namespace

OutputFile::~OutputFile() {
  discard();
}

bool OutputFile::open(const std::string& path, InterruptionGuard* guard, int& error) {
  guard_ = guard;
  // Opening the empty path fails with ENOENT, and says nothing about the current folder.
  if (path.empty()) {
    error = ENOENT;
    return false;
  }
  // A name ending in a separator is a folder's, and opening it for writing tells how it fails.
  const Existing existing = endsInSeparator(path) ? Existing{} : locate(path, target_);
  switch (existing.kind) {
    case Kind::kFolder:
      error = kFolderError;
      return false;
    case Kind::kOther:
    case Kind::kUnknown:
      file_ = openForWriting(path, error);
      return static_cast<bool>(file_);
    case Kind::kRegular:
      // A read-only output must be refused, not replaced by a rename.
      if ((error = probeWritable(target_)) != 0) return false;
      // Renaming would split the links: the others would keep the old bytes.
      if (existing.manyLinks) {
        file_ = openForWriting(path, error);
        return static_cast<bool>(file_);
      }
      break;
    case Kind::kMissing:
      break;
  }
  if (!createTemporary(folderOf(target_), nameOf(target_), existing.kind == Kind::kRegular,
                       error)) {
    // A writable file in a folder that takes no new file can still be written in place. Any
    // other failure would do the same to the output: it is refused with that reason, and a new
    // output cannot be made where its temporary file cannot, for the same reason.
    if (existing.kind != Kind::kRegular || !isFolderClosed(error)) return false;
    file_ = openForWriting(path, error);
    return static_cast<bool>(file_);
  }
  if (existing.kind == Kind::kRegular) takeOver(file_, existing);
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  return true;
}

bool OutputFile::createTemporary(const std::string& folder, const std::string& name, bool replacing,
                                 int& error) {
  const std::string prefix = folder + "." + name.substr(0, kNameKept) + kTemporaryMark;
  if (guard_ != nullptr) guard_->enter();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = prefix + randomSuffix(seedFor(this, attempt));
    error = createExclusive(candidate, replacing, file_);
    if (error == 0) {
      temporary_ = candidate;
      break;
    }
    if (error != EEXIST) break;
  }
  if (guard_ != nullptr) guard_->leave(temporary_.empty() ? nullptr : temporary_.c_str());
  return !temporary_.empty();
}

void OutputFile::forgetTemporary() {
  if (guard_ != nullptr) guard_->enter();
  removeFile(temporary_);
  temporary_.clear();
  if (guard_ != nullptr) guard_->leave(nullptr);
}

int OutputFile::commit() {
  int error = file_.close();
  if (temporary_.empty()) return error;
  if (error == 0) {
    if (guard_ != nullptr) guard_->enter();
    error = replaceFile(temporary_, target_);
    if (error == 0) temporary_.clear();
    if (guard_ != nullptr) guard_->leave(nullptr);
  }
  if (error != 0) forgetTemporary();
  return error;
}

void OutputFile::discard() {
  file_.close();
  if (!temporary_.empty()) forgetTemporary();
}

}  // namespace tessmend
