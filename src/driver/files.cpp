#include "driver/files.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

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

}  // namespace

bool identifyFile(std::FILE* file, FileIdentity& identity) {
  return identifyHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), identity);
}

bool identifyPath(const std::string& path, FileIdentity& identity) {
  // Opening for no access still reaches the file's identity, and the share flags keep the
  // question from disturbing anyone else who has it open.
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = identifyHandle(handle, identity);
  CloseHandle(handle);
  return known;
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

static bool isDirectory(std::FILE* file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
}

#endif

int FileHandle::close() {
  if (file_ == nullptr) return 0;
  errno = 0;
  const int status = std::fclose(file_);
  file_ = nullptr;
  return status == 0 ? 0 : (errno != 0 ? errno : EIO);
}

FileHandle openForReading(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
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

FileHandle openForWriting(const std::string& path, int& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = errno != 0 ? errno : EACCES;
    return FileHandle();
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  return FileHandle(file);
}

std::string reasonText(int error) {
  return std::strerror(error);
}

}  // namespace tessmend
