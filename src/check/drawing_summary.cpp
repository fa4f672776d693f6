#include "check/drawing_summary.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tessmend {

std::int64_t DrawingSummary::reportPair(std::vector<Finding>& found) {
  if (found.empty()) return 0;
  sortInLineOrder(found);
  std::int64_t reported = 0;
  bool hidden = false;
  for (const Finding& f : found) {
    // A finding of no kind tells of the drawing as a whole, and is never summed up.
    if (all_ || f.kind == nullptr || shown_ < kShownMax) {
      sink_.report(f);
      ++reported;
      if (f.kind != nullptr) ++shown_;
      continue;
    }
    if (firstHiddenLine_ == 0) firstHiddenLine_ = f.line;
    hidden = true;
    // Kinds are a few constant texts; told apart by their words, not their addresses.
    auto known = std::find_if(hiddenKinds_.begin(), hiddenKinds_.end(),
                              [&](const auto& k) { return std::strcmp(k.first, f.kind) == 0; });
    if (known == hiddenKinds_.end()) {
      hiddenKinds_.emplace_back(f.kind, 1);
    } else {
      ++known->second;
    }
  }
  if (hidden) ++hiddenPairs_;
  return reported;
}

std::int64_t DrawingSummary::finish() {
  if (hiddenPairs_ == 0) return 0;
  // The first kind found wins a tie: the one met first in the drawing.
  const auto commonest =
      std::max_element(hiddenKinds_.begin(), hiddenKinds_.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  const std::string pairs =
      hiddenPairs_ == 1 ? "1 more pair has" : std::to_string(hiddenPairs_) + " more pairs have";
  sink_.report({firstHiddenLine_, pairs + " findings from here on, most of them " +
                                      commonest->first + " (--all lists every one)"});
  return 1;
}

}  // namespace tessmend
