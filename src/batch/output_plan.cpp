#include "batch/output_plan.h"

#include <cerrno>
#include <utility>

namespace tessmend {
namespace {

OutputPlan refuse(OutputPlan plan, int error) {
  plan.way = OutputWay::kRefuse;
  plan.error = error;
  plan.place.close();
  return plan;
}

// 0 when the existing output can be opened for writing, or the errno value with which that fails:
// asked in the folder held, or through the path where only opening it follows its last link.
int writeAccessOf(const OutputPlan& plan, const std::string& path) {
  return plan.onLink ? writeAccess(path) : plan.place.writeAccess(plan.name);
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
  if (path.empty()) return refuse(std::move(plan), ENOENT);
  // A name that ends in a separator is a folder's, existing or to be made.
  if (nameStart(path) == path.size()) {
    return refuse(std::move(plan), writingFolderNameError(path));
  }

  PathEnd end = followLinks(path, plan.place);
  plan.target = std::move(end.target);
  plan.onLink = end.onLink;
  splitTarget(plan);
  if (end.refused != 0) return refuse(std::move(plan), end.refused);
  // The walk stopped on a link (a loop, a link of /proc): the name itself tells.
  plan.existing = end.onLink ? describePath(path) : end.facts;
  switch (plan.existing.kind) {
    case PathKind::kMissing: {
      const int missing = plan.existing.error;
      if (end.onLink || missing != ENOENT || !plan.place.held()) {
        return refuse(std::move(plan), missing);
      }
      if (const int error = plan.place.takesNewFile()) return refuse(std::move(plan), error);
      plan.existing = PathFacts{};
      plan.way = OutputWay::kCreate;
      return plan;
    }
    case PathKind::kFolder:
      return refuse(std::move(plan), writingFolderError());
    case PathKind::kOther:
      // Opening a socket always fails so.
      if (plan.existing.socket) return refuse(std::move(plan), ENXIO);
      if (const int error = writeAccessOf(plan, path)) return refuse(std::move(plan), error);
      plan.way = OutputWay::kInPlace;
      return plan;
    case PathKind::kRegular:
      break;
  }
  // A read-only output must be refused, not replaced by a rename.
  if (const int error = writeAccessOf(plan, path)) return refuse(std::move(plan), error);
  // Renaming would split the links: the others would keep the old bytes. A writable file in a
  // folder that takes no new file can still be written in place, and so can one the walk could
  // not follow to its end.
  const bool renamable =
      !isWrittenInPlace(plan.existing) && !end.onLink && plan.place.takesNewFile() == 0;
  plan.way = renamable ? OutputWay::kReplace : OutputWay::kInPlace;
  return plan;
}

}  // namespace tessmend
