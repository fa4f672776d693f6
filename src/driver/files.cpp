/*
 * Opens files for binary reading or writing and tells which file a path or stream refers to, with
 * one half for Windows and one for POSIX. Both halves supply the same helpers, so the opening and
 * closing code after them is shared. Failures come back as errno values, which reasonText turns
 * into words for a report. Identities are comparable only within one platform's scheme, volume
 * serial and file index or st_dev and st_ino.
 */
#include "driver/files.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "driver/windows_path.h"
#endif

namespace tessmend {

#ifdef _WIN32

namespace {

// The file index comes as two 32-bit halves, joined with the high one on top: high 1 and low 2
// give 0x100000002. On false, identity is left as it was.
bool identifyHandle(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.number = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

// Opening for no access still reaches what the questions ask, and the share flags keep them from
// disturbing anyone else who has the file open. A folder opens too.
HANDLE openForQuestions(const std::string& path) {
  // OPEN_EXISTING keeps a question about a missing path from creating it, and without
  // FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
  return CreateFileW(systemPath(path).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::FILE* openStream(const std::string& path, bool writing) {
  return _wfopen(systemPath(path).c_str(), writing ? L"wb" : L"rb");
}

}  // namespace

bool identifyFile(std::FILE* file, FileIdentity& identity) {
  return identifyHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), identity);
}

bool identifyPath(const std::string& path, FileIdentity& identity) {
  HANDLE handle = openForQuestions(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = identifyHandle(handle, identity);
  CloseHandle(handle);
  return known;
}

// Any failure to open counts as missing, a refusal included.
PathKind pathKind(const std::string& path) {
  HANDLE handle = openForQuestions(path);
  if (handle == INVALID_HANDLE_VALUE) return PathKind::kMissing;
  PathKind kind = PathKind::kOther;
  BY_HANDLE_FILE_INFORMATION info;
  // Asked first, since a device or pipe has no file attributes to read.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    kind = PathKind::kOther;
  } else if (!GetFileInformationByHandle(handle, &info)) {
    kind = PathKind::kMissing;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    kind = PathKind::kFolder;
  } else {
    kind = PathKind::kRegular;
  }
  CloseHandle(handle);
  return kind;
}

static bool isDirectory(std::FILE* file) {
  struct _stat64 status;
  return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}

#else

bool identifyFile(std::FILE* file, FileIdentity& identity) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0) return false;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.number = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

bool identifyPath(const std::string& path, FileIdentity& identity) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.number = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

PathKind pathKind(const std::string& path) {
  struct stat status;
  // Any stat failure counts as missing, such as a folder on the way that may not be searched.
  if (stat(path.c_str(), &status) != 0) return PathKind::kMissing;
  if (S_ISREG(status.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(status.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

static bool isDirectory(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
}

static std::FILE* openStream(const std::string& path, bool writing) {
  return std::fopen(path.c_str(), writing ? "wb" : "rb");
}

#endif

int FileHandle::close() {
  if (file_ == nullptr) return 0;
  errno = 0;
  const int status = std::fclose(file_);
  // Cleared even when fclose fails, because the stream is gone either way; a second close then
  // returns 0.
  file_ = nullptr;
  return status == 0 ? 0 : (errno != 0 ? errno : EIO);
}

FileHandle openForReading(const std::string& path, int& error) {
  // Cleared so that a stale value from an earlier call is not taken for this failure's reason;
  // ENOENT stands in when the open sets none.
  errno = 0;
  std::FILE* file = openStream(path, false);
  if (file == nullptr) {
    error = errno != 0 ? errno : ENOENT;
    return FileHandle();
  }
  // A directory opens for reading on some systems and then fails at the first read.
  if (isDirectory(file)) {
    std::fclose(file);
    error = EISDIR;
    return FileHandle();
  }
  // Reads come in large blocks into the stream's own buffer, so stdio's would only copy twice.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return FileHandle(file);
}

// An existing file is emptied by the open itself, so checks on the path must come before this
// call.
FileHandle openForWriting(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = openStream(path, true);
  if (file == nullptr) {
    error = errno != 0 ? errno : EACCES;
    return FileHandle();
  }
  // Must precede any other operation on the stream.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return FileHandle(file);
}

std::string reasonText(int error) {
  return std::strerror(error);
}

}  // namespace tessmend
