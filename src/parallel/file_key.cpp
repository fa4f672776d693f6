#include "parallel/file_key.h"

#include "driver/files.h"
#include "driver/named_file.h"

#ifdef _WIN32
#include <windows.h>

#include "driver/windows_path.h"
#else
#include <sys/stat.h>
#endif

namespace tessmend {
namespace {

std::string identityText(char kind, const FileIdentity& identity) {
  return kind + std::to_string(identity.device) + ":" + std::to_string(identity.number);
}

#ifdef _WIN32
// The identity of the file `path` names when a run would write it in place: one with several
// hard links, or one that is not a regular file; "" otherwise or when there is no such file.
std::string inPlaceIdentity(const std::string& path) {
  HANDLE handle = CreateFileW(systemPath(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::string();
  BY_HANDLE_FILE_INFORMATION info;
  std::string key;
  if (GetFileInformationByHandle(handle, &info) &&
      (info.nNumberOfLinks > 1 || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    key = identityText('=', {info.dwVolumeSerialNumber,
                             (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow});
  }
  CloseHandle(handle);
  return key;
}
#else
std::string inPlaceIdentity(const struct stat& status) {
  if (S_ISREG(status.st_mode) && status.st_nlink <= 1) return std::string();
  return identityText(
      '=', {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)});
}
#endif

}  // namespace

const std::string& FileKeys::folderKey(const std::string& folder) {
  const auto found = folders_.find(folder);
  if (found != folders_.end()) return found->second;
  FileIdentity identity;
  std::string key = identifyPath(folder.empty() ? "." : folder, identity)
                        ? identityText('/', identity)
                        : std::string();
  return folders_.emplace(folder, std::move(key)).first->second;
}

PathKeys FileKeys::keysOf(const std::string& path) {
  PathKeys keys;
  MadePath made;
#ifdef _WIN32
  keys.identity = inPlaceIdentity(path);
  made = madePath(path);
#else
  // A name that is no link is the file itself: one lstat tells what stat would, and that
  // madePath has no link to follow.
  struct stat status;
  if (lstat(path.c_str(), &status) == 0 && !S_ISLNK(status.st_mode)) {
    keys.identity = inPlaceIdentity(status);
    std::size_t nameStart = path.size();
    while (nameStart > 0 && path[nameStart - 1] != '/') --nameStart;
    made.folder = path.substr(0, nameStart);
    made.name = path.substr(nameStart);
  } else {
    if (stat(path.c_str(), &status) == 0) keys.identity = inPlaceIdentity(status);
    made = madePath(path);
  }
#endif
  const std::string& folder = folderKey(made.folder);
  keys.place = folder.empty() ? "~" + nameFile(path).normal : folder + "/" + made.name;
  return keys;
}

}  // namespace tessmend
