#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "dxf/error_number.h"
#include "platform/files.h"
#include "platform/windows_error.h"
#include "platform/windows_path.h"
#include "platform/windows_text.h"

namespace tessmend {
namespace {

// Opening for no access still reaches what the questions ask, and the share flags keep them from
// disturbing anyone else who has the file open. A folder opens too.
HANDLE openForQuestions(const std::string& path) {
  return CreateFileW(systemPath(path).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identifyHandle(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.number = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

bool isDirectory(std::FILE* file) {
  struct _stat64 status;
  return _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}

}  // namespace

int errnoOfWindowsError(unsigned long error) {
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

FileHandle openForReading(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = _wfopen(systemPath(path).c_str(), L"rb");
  if (file == nullptr) {
    error = errnoOr(ENOENT);
    // The C library refuses to open a folder at all, with EACCES; the report says what Linux
    // says of it.
    if (error == EACCES && pathKind(path) == PathKind::kFolder) error = EISDIR;
    return FileHandle();
  }
  if (isDirectory(file)) {
    std::fclose(file);
    error = EISDIR;
    return FileHandle();
  }
  // Reads come in large blocks into the stream's own buffer, so stdio's would only copy twice.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return FileHandle(file);
}

FileHandle openForWriting(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = _wfopen(systemPath(path).c_str(), L"wb");
  if (file == nullptr) {
    error = errnoOr(EACCES);
    return FileHandle();
  }
  // A line given whole reaches the file whole, whatever stdio's buffer would have cut.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return FileHandle(file);
}

void setBinaryMode(std::FILE* stream) {
  _setmode(_fileno(stream), _O_BINARY);
}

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

PathFacts factsOfHandle(void* handle) {
  PathFacts facts;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    facts.kind = PathKind::kOther;
  } else if (GetFileInformationByHandle(handle, &info)) {
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder
                                                                         : PathKind::kRegular;
    facts.identified = true;
    facts.identity.device = info.dwVolumeSerialNumber;
    facts.identity.number = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    facts.links = info.nNumberOfLinks;
    facts.reparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  return facts;
}

PathFacts describePath(const std::string& path) {
  HANDLE handle = openForQuestions(path);
  if (handle == INVALID_HANDLE_VALUE) {
    PathFacts facts;
    facts.error = errnoOfWindowsError(GetLastError());
    return facts;
  }
  const PathFacts facts = factsOfHandle(handle);
  CloseHandle(handle);
  return facts;
}

PathEnd followLinks(const std::string& path) {
  // Symbolic links on Windows need a privilege few users hold; a path names its file itself.
  PathEnd end;
  end.target = path;
  end.facts = describePath(path);
  return end;
}

std::size_t nameStart(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\' && path[start - 1] != ':') {
    --start;
  }
  return start;
}

std::string comparedName(std::string name) {
  // Windows names are the same in any case.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::string normalPath(const std::string& path) {
  // A narrow std::filesystem::path is read in a code page; the wide form is the one every open
  // reads.
  std::error_code error;
  const std::filesystem::path given(wideText(path));
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  return comparedName(utf8Text((error ? given : absolute).lexically_normal().generic_wstring()));
}

int writeAccess(const std::string& path) {
  const int fd = _wopen(systemPath(path).c_str(), _O_WRONLY | _O_BINARY);
  if (fd < 0) return errnoOr(EACCES);
  _close(fd);
  return 0;
}

int folderTakesNewFile(const std::string& folder) {
  if (folder.empty()) return 0;
  return pathKind(folder) == PathKind::kFolder ? 0 : ENOENT;
}

int writingFolderError() {
  // A folder opened as a file is refused with EACCES by the Windows C library.
  return EACCES;
}

int writingFolderNameError(const std::string& path) {
  // The C library takes no name that ends in a separator as a file's.
  return pathKind(path) == PathKind::kFolder ? writingFolderError() : EINVAL;
}

int truncateFile(std::FILE* file) {
  return _chsize_s(_fileno(file), 0);
}

int outputChangedError() {
  // The Windows C library has no ESTALE.
  return EAGAIN;
}

std::uint64_t processId() {
  return GetCurrentProcessId();
}

}  // namespace tessmend
