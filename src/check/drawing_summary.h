// The findings of one drawing as a person reads them: the first few, then one line for the rest.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "check/finding.h"

namespace tessmend {

// Passes the findings of a drawing's pairs on to a sink: all of them with settings.all, otherwise
// the first kShownMax, and, at finish(), one line at the first finding not shown that tells how
// many more pairs have findings and the kind of fault most of those findings tell.
class DrawingSummary {
 public:
  static constexpr std::int64_t kShownMax = 10;

  DrawingSummary(FindingSink& sink, const CheckSettings& settings)
      : sink_(sink), all_(settings.all) {}

  // Takes the findings of one pair, put in line order first; returns how many were reported.
  std::int64_t reportPair(std::vector<Finding>& found);

  // Whether no more finding of a kind will be shown: what is found from now on is only counted,
  // so that its text need not be made.
  bool full() const { return !all_ && shown_ >= kShownMax; }

  // Reports the line on the findings not shown, if any; returns how many lines it reported.
  std::int64_t finish();

 private:
  FindingSink& sink_;
  bool all_;
  std::int64_t shown_ = 0;
  std::int64_t hiddenPairs_ = 0;
  std::int64_t firstHiddenLine_ = 0;
  std::vector<std::pair<const char*, std::int64_t>> hiddenKinds_;
};

}  // namespace tessmend
