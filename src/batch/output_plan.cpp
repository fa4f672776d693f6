#include "batch/output_plan.h"

#include <cerrno>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessmend {
namespace {

#ifdef _WIN32
// A folder opened as a file is refused with EACCES by the Windows C library.
constexpr int kFolderError = EACCES;
#else
constexpr int kFolderError = EISDIR;
#endif

OutputPlan refuse(OutputPlan plan, int error) {
  plan.way = OutputWay::kRefuse;
  plan.error = error;
  return plan;
}

void splitTarget(OutputPlan& plan) {
  const std::size_t start = nameStart(plan.target);
  plan.folder = plan.target.substr(0, start);
  plan.name = plan.target.substr(start);
}

#ifndef _WIN32

// Whether a new file can be made in `folder` ("" for the current one); errno tells why not.
int folderTakesNewFile(const std::string& folder) {
  const std::string name = folder.empty() ? "." : folder;
  struct stat status;
  if (stat(name.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  if (access(name.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

int writable(const std::string& path) {
  return access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

#endif

}  // namespace

OutputPlan planOutput(const std::string& path) {
  OutputPlan plan;
  plan.target = path;
  // Opening the empty path fails with ENOENT, and says nothing about the current folder.
  if (path.empty()) return refuse(plan, ENOENT);
#ifdef _WIN32
  splitTarget(plan);
  plan.existing = describePath(path);
  switch (plan.existing.kind) {
    case PathKind::kFolder:
      return refuse(plan, kFolderError);
    case PathKind::kOther:
      plan.way = OutputWay::kInPlace;
      return plan;
    case PathKind::kRegular:
      plan.way = plan.existing.links > 1 ? OutputWay::kInPlace : OutputWay::kReplace;
      return plan;
    case PathKind::kMissing:
      break;
  }
  if (nameStart(path) == path.size()) return refuse(plan, ENOENT);
  if (!plan.folder.empty() && pathKind(plan.folder) != PathKind::kFolder) {
    return refuse(plan, ENOENT);
  }
  plan.way = OutputWay::kCreate;
  return plan;
#else
  if (nameStart(path) == path.size()) {
    // A name that ends in a separator is a folder's, existing or to be made.
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
      return refuse(plan, S_ISDIR(status.st_mode) ? EISDIR : ENOTDIR);
    }
    if (errno != ENOENT) return refuse(plan, errno);
    const std::string bare = path.substr(0, path.find_last_not_of('/') + 1);
    return refuse(plan, folderTakesNewFile(bare.substr(0, nameStart(bare))) == 0 ? EISDIR
                                                                              : ENOENT);
  }
  struct stat status;
  if (!followLinks(path, plan.target, status)) {
    const int error = errno;
    splitTarget(plan);
    if (error != ENOENT) return refuse(plan, error);
    const int folderError = folderTakesNewFile(plan.folder);
    if (folderError != 0) return refuse(plan, folderError);
    plan.way = OutputWay::kCreate;
    return plan;
  }
  splitTarget(plan);
  if (S_ISLNK(status.st_mode)) {
    // The walk stopped on a link (a loop, a link of /proc): the name itself tells.
    if (stat(path.c_str(), &status) != 0) return refuse(plan, errno);
  }
  plan.existing = factsOf(status);
  switch (plan.existing.kind) {
    case PathKind::kFolder:
      return refuse(plan, kFolderError);
    case PathKind::kOther:
      if (const int error = writable(path)) return refuse(plan, error);
      plan.way = OutputWay::kInPlace;
      return plan;
    case PathKind::kRegular:
    case PathKind::kMissing:
      break;
  }
  // A read-only output must be refused, not replaced by a rename.
  if (const int error = writable(plan.target)) return refuse(plan, error);
  // Renaming would split the links: the others would keep the old bytes. A writable file in a
  // folder that takes no new file can still be written in place.
  const bool renamable = plan.existing.links <= 1 && folderTakesNewFile(plan.folder) == 0 &&
                         !S_ISLNK(status.st_mode);
  plan.way = renamable ? OutputWay::kReplace : OutputWay::kInPlace;
  return plan;
#endif
}

}  // namespace tessmend
