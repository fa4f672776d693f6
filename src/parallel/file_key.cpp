#include "parallel/file_key.h"

#include "driver/files.h"
#include "driver/named_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tessmend {
namespace {

std::string identityText(char kind, const FileIdentity& identity) {
  return kind + std::to_string(identity.device) + ":" + std::to_string(identity.number);
}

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
  FileIdentity identity;
  if (identifyPath(path, identity)) keys.identity = identityText('=', identity);
  made = madePath(path);
#else
  // A name that is no link is the file itself: one lstat tells what identifyPath's stat
  // would, and that madePath has no link to follow.
  struct stat status;
  if (lstat(path.c_str(), &status) == 0 && !S_ISLNK(status.st_mode)) {
    keys.identity = identityText('=', {static_cast<std::uint64_t>(status.st_dev),
                                       static_cast<std::uint64_t>(status.st_ino)});
    std::size_t nameStart = path.size();
    while (nameStart > 0 && path[nameStart - 1] != '/') --nameStart;
    made.folder = path.substr(0, nameStart);
    made.name = path.substr(nameStart);
  } else {
    FileIdentity identity;
    if (identifyPath(path, identity)) keys.identity = identityText('=', identity);
    made = madePath(path);
  }
#endif
  const std::string& folder = folderKey(made.folder);
  keys.place = folder.empty() ? "~" + nameFile(path).normal : folder + "/" + made.name;
  return keys;
}

}  // namespace tessmend
