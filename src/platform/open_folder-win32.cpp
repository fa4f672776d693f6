#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/open_folder.h"
#include "platform/windows_error.h"
#include "platform/windows_path.h"

namespace tessmend {
namespace {

// A rename over a file another process holds open is refused until it lets go; a virus scanner
// or an indexer often holds a new file for a moment.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenamePauseMs = 50;

}  // namespace

// Windows has no calls relative to a folder; the wide calls take paths of any length. The
// descriptor only tells whether a folder is held.
int OpenFolder::open(const std::string& folder) {
  path_ = folder;
  descriptor_ = 0;
  return 0;
}

int OpenFolder::enter(const std::string& folder) {
  const bool absolute = !folder.empty() && (folder[0] == '/' || folder[0] == '\\' ||
                                            (folder.size() > 1 && folder[1] == ':'));
  path_ = absolute ? folder : path_ + folder;
  descriptor_ = 0;
  return 0;
}

void OpenFolder::close() {
  descriptor_ = -1;
}

bool OpenFolder::held() const {
  return descriptor_ >= 0;
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : descriptor_(other.descriptor_), path_(std::move(other.path_)) {
  other.descriptor_ = -1;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    descriptor_ = other.descriptor_;
    path_ = std::move(other.path_);
    other.descriptor_ = -1;
  }
  return *this;
}

PathFacts OpenFolder::describe(const std::string& name, bool& link) const {
  link = false;
  return describePath(path_ + name);
}

int OpenFolder::writeAccess(const std::string& name) const {
  return tessmend::writeAccess(path_ + name);
}

int OpenFolder::takesNewFile() const {
  return folderTakesNewFile(path_);
}

int OpenFolder::openExisting(const std::string& name, Access access, bool, FileHandle& file,
                             PathFacts& facts) const {
  const bool writing = access == Access::kWrite;
  // The name itself is opened, never the file a reparse point (a symbolic link, a junction)
  // leads to: a reparse point there now is not the file the plan found. No share is denied, as
  // the C library's own open denies none.
  const std::wstring path = systemPath(path_ + name);
  HANDLE handle = CreateFileW(path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return errnoOfWindowsError(GetLastError());
  facts = factsOfHandle(handle);
  if (facts.reparsePoint) {
    CloseHandle(handle);
    return ELOOP;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                 (writing ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return EIO;
  }
  std::FILE* stream = _fdopen(fd, writing ? "wb" : "rb");
  if (stream == nullptr) {
    _close(fd);
    return EIO;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  file = FileHandle(stream);
  return 0;
}

PathEnd followLinks(const std::string& path, OpenFolder& folder) {
  folder.open(folderPart(path));
  return followLinks(path);
}

int OpenFolder::createFile(const std::string& name, bool, FileHandle& file) const {
  const std::wstring path = systemPath(path_ + name);
  // FILE_SHARE_DELETE lets an interrupted run remove the file while it is still open.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return errnoOfWindowsError(GetLastError());
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    DeleteFileW(path.c_str());
    return EIO;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    _close(fd);
    DeleteFileW(path.c_str());
    return EIO;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  file = FileHandle(stream);
  return 0;
}

void UnnamedFile::close() {}

// Windows makes no file without a name: every new file is made under a temporary one.
int OpenFolder::createUnnamedFile(FileHandle&, UnnamedFile&) const {
  return EOPNOTSUPP;
}

int OpenFolder::linkFile(const UnnamedFile&, const std::string&) const {
  return EOPNOTSUPP;
}

int OpenFolder::renameFile(const std::string& from, const std::string& to) const {
  const std::wstring source = systemPath(path_ + from);
  const std::wstring target = systemPath(path_ + to);
  DWORD error = 0;
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    if (attempt > 0) Sleep(kRenamePauseMs);
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
        error != ERROR_ACCESS_DENIED) {
      break;
    }
  }
  return errnoOfWindowsError(error);
}

void OpenFolder::removeFile(const std::string& name) const {
  DeleteFileW(systemPath(path_ + name).c_str());
}

int carryOverOwnerAndMode(std::FILE*, const PathFacts&) {
  return 0;
}

}  // namespace tessmend
