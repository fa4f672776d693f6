/*
 * Reduces a path to facts that can be compared: it follows the links, splits the target into
 * folder and name, then identifies the folder. FileNamer remembers the answer for each folder, and
 * sameFile compares two results, by identity first and by place otherwise.
 */
#include "batch/named_file.h"

#include <utility>

#include "batch/output_plan.h"

namespace tessmend {
namespace {

MadePath splitMade(const std::string& target) {
  MadePath made;
  const std::size_t start = nameStart(target);
  made.folder = target.substr(0, start);
  made.name = comparedName(target.substr(start));
  return made;
}

}  // namespace

MadePath madePath(const std::string& path) {
  return splitMade(followLinks(path).target);
}

NamedFile FileNamer::name(const std::string& path) {
  NamedFile file;
  const PathEnd end = followLinks(path);
  // Where the walk stopped on a link, the name itself tells what it leads to.
  const PathFacts facts = end.onLink ? describePath(path) : end.facts;
  file.known = facts.identified;
  file.identity = facts.identity;
  file.inPlace = facts.identified && isWrittenInPlace(facts);
  MadePath made = splitMade(end.target);
  auto found = folders_.find(made.folder);
  if (found == folders_.end()) {
    Folder folder;
    // An empty folder is the current one, asked as ".". A failed answer is remembered too, so this
    // namer goes on treating a folder made later as unknown.
    folder.known = identifyPath(made.folder.empty() ? "." : made.folder, folder.identity);
    found = folders_.emplace(made.folder, folder).first;
  }
  file.placed = found->second.known;
  file.folder = found->second.identity;
  file.name = std::move(made.name);
  if (!file.placed) file.normal = normalPath(path);
  return file;
}

NamedFile nameFile(const std::string& path) {
  return FileNamer().name(path);
}

NamedFile nameOpenFile(std::FILE* file) {
  NamedFile named;
  // The folder, name and normalised path stay unset, so sameFile can match this only by identity.
  named.known = identifyFile(file, named.identity);
  return named;
}

NamedFile nameIdentity(const FileIdentity& identity) {
  NamedFile named;
  named.known = true;
  named.identity = identity;
  return named;
}

bool sameFile(const NamedFile& a, const NamedFile& b) {
  if (a.known && b.known && a.identity == b.identity) return true;
  // One place is a folder's identity and the other a path, so there is nothing to compare.
  if (a.placed != b.placed) return false;
  if (a.placed) return a.folder == b.folder && a.name == b.name;
  // Files known by identity alone have no place to share.
  return !a.normal.empty() && a.normal == b.normal;
}

}  // namespace tessmend
