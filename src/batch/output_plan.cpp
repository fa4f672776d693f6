#include "batch/output_plan.h"

#include <cerrno>

namespace tessmend {
namespace {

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

}  // namespace

bool isWrittenInPlace(const PathFacts& facts) {
  return facts.kind == PathKind::kOther || (facts.kind == PathKind::kRegular && facts.links > 1);
}

OutputPlan planOutput(const std::string& path) {
  OutputPlan plan;
  plan.target = path;
  // Opening the empty path fails with ENOENT, and says nothing about the current folder.
  if (path.empty()) return refuse(plan, ENOENT);
  // A name that ends in a separator is a folder's, existing or to be made.
  if (nameStart(path) == path.size()) return refuse(plan, writingFolderNameError(path));

  PathEnd end = followLinks(path);
  plan.target = std::move(end.target);
  splitTarget(plan);
  // The walk stopped on a link (a loop, a link of /proc): the name itself tells.
  plan.existing = end.onLink ? describePath(path) : end.facts;
  switch (plan.existing.kind) {
    case PathKind::kMissing: {
      if (end.onLink || plan.existing.error != ENOENT) return refuse(plan, plan.existing.error);
      if (const int error = folderTakesNewFile(plan.folder)) return refuse(plan, error);
      plan.existing = PathFacts{};
      plan.way = OutputWay::kCreate;
      return plan;
    }
    case PathKind::kFolder:
      return refuse(plan, writingFolderError());
    case PathKind::kOther:
      if (const int error = writeAccess(path)) return refuse(plan, error);
      plan.way = OutputWay::kInPlace;
      return plan;
    case PathKind::kRegular:
      break;
  }
  // A read-only output must be refused, not replaced by a rename.
  if (const int error = writeAccess(plan.target)) return refuse(plan, error);
  // Renaming would split the links: the others would keep the old bytes. A writable file in a
  // folder that takes no new file can still be written in place, and so can one the walk could
  // not follow to its end.
  const bool renamable =
      !isWrittenInPlace(plan.existing) && !end.onLink && folderTakesNewFile(plan.folder) == 0;
  plan.way = renamable ? OutputWay::kReplace : OutputWay::kInPlace;
  return plan;
}

}  // namespace tessmend
