#include "platform/files.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "platform/windows_path.h"
#else
#include <unistd.h>
#endif

#include "dxf/error_number.h"

namespace tessmend {

#ifdef _WIN32

namespace {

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

PathFacts describePath(const std::string& path) {
  PathFacts facts;
  HANDLE handle = openForQuestions(path);
  if (handle == INVALID_HANDLE_VALUE) return facts;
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
  }
  CloseHandle(handle);
  return facts;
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

PathFacts factsOf(const struct stat& status) {
  PathFacts facts;
  facts.kind = S_ISREG(status.st_mode)   ? PathKind::kRegular
               : S_ISDIR(status.st_mode) ? PathKind::kFolder
                                         : PathKind::kOther;
  facts.identified = true;
  facts.identity.device = static_cast<std::uint64_t>(status.st_dev);
  facts.identity.number = static_cast<std::uint64_t>(status.st_ino);
  facts.links = static_cast<std::uint64_t>(status.st_nlink);
  return facts;
}

PathFacts describePath(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return PathFacts{};
  return factsOf(status);
}

static bool isDirectory(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
}

static std::FILE* openStream(const std::string& path, bool writing) {
  return std::fopen(path.c_str(), writing ? "wb" : "rb");
}

namespace {

// How many symbolic links may lead from an output to the file it finally names, as the kernel
// allows.
constexpr int kLinkHops = 40;
constexpr const char* kProcessFiles = "/proc/";

bool isProcessLink(const std::string& link) {
  const std::string folder = link.substr(0, nameStart(link));
  char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (real == nullptr) return false;
  const bool process = std::strncmp(real, kProcessFiles, std::strlen(kProcessFiles)) == 0;
  std::free(real);
  return process;
}

}  // namespace

bool followLinks(const std::string& path, std::string& target, struct stat& status) {
  target = path;
  for (int hop = 0; hop < kLinkHops; ++hop) {
    if (lstat(target.c_str(), &status) != 0) return false;
    if (!S_ISLNK(status.st_mode) || isProcessLink(target)) return true;
    std::string link(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t size = readlink(target.c_str(), link.data(), link.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= link.size()) return true;
    link.resize(static_cast<std::size_t>(size));
    target = link[0] == '/' ? link : target.substr(0, nameStart(target)) + link;
  }
  // Past the kernel's limit the walk stops on a link, and opening the name reports the loop.
  return true;
}

#endif

std::size_t nameStart(const std::string& path) {
  std::size_t start = path.size();
#ifdef _WIN32
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\' && path[start - 1] != ':') {
    --start;
  }
#else
  while (start > 0 && path[start - 1] != '/') --start;
#endif
  return start;
}

PathKind pathKind(const std::string& path) {
  return describePath(path).kind;
}

int FileHandle::close() {
  if (file_ == nullptr) return 0;
  errno = 0;
  const int status = std::fclose(file_);
  file_ = nullptr;
  return status == 0 ? 0 : errnoOr(EIO);
}

FileHandle openForReading(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = openStream(path, false);
  if (file == nullptr) {
    error = errnoOr(ENOENT);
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

FileHandle openForWriting(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = openStream(path, true);
  if (file == nullptr) {
    error = errnoOr(EACCES);
    return FileHandle();
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  return FileHandle(file);
}

std::string reasonText(int error) {
  return std::strerror(error);
}

}  // namespace tessmend
