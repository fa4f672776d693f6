#include "batch/file_key.h"

#include "platform/files.h"
#include "batch/named_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tessmend {
namespace {

std::string identityText(char kind, const FileIdentity& identity) {
  return kind + std::to_string(identity.device) + ":" + std::to_string(identity.number);
}

// The identity of a file that a run writes in place, one with several hard links or that is not
// a regular file; "" for any other file, and where the system does not tell.
std::string inPlaceIdentity(const PathFacts& facts) {
  if (!facts.identified || (facts.kind == PathKind::kRegular && facts.links <= 1)) return "";
  return identityText('=', facts.identity);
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
  keys.identity = inPlaceIdentity(describePath(path));
  made = madePath(path);
#else
  // A name that is no link is the file itself: one lstat tells what stat would, and that
  // madePath has no link to follow.
  struct stat status;
  if (lstat(path.c_str(), &status) == 0 && !S_ISLNK(status.st_mode)) {
    keys.identity = inPlaceIdentity(factsOf(status));
    const std::size_t start = nameStart(path);
    made.folder = path.substr(0, start);
    made.name = path.substr(start);
  } else {
    keys.identity = inPlaceIdentity(describePath(path));
    made = madePath(path);
  }
#endif
  const std::string& folder = folderKey(made.folder);
  keys.place = folder.empty() ? "~" + nameFile(path).normal : folder + "/" + made.name;
  return keys;
}

}  // namespace tessmend
