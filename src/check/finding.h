// What the checker reports: one finding a line, compiler style.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tessmend {

// A finding about a line of a file: the batch file, or an input drawing as the batch names it.
struct Finding {
  std::int64_t line = 0;  // 1-based
  std::string text;
  // What kind of fault the finding tells, in a few words, for a line that sums up findings
  // not shown; null for a finding that is always shown.
  const char* kind = nullptr;
  // Whether the reading by group codes meets it too: a fault of the drawing's own groups, not of
  // tessmend's scan, which tessmend-parallel --read=codes would not mend.
  bool byCodesToo = false;
};

// How much a check tells.
struct CheckSettings {
  bool all = false;  // every finding of a drawing, not the first few and a line for the rest
  std::int64_t placedFacesLimit = 0;  // ConversionOptions::placedFacesLimit of the run checked
};

// Receives findings in the order of their files' lines.
class FindingSink {
 public:
  virtual void report(const Finding& finding) = 0;

 protected:
  ~FindingSink() = default;
};

// Whether `a` stands on an earlier line than `b`: the order findings are reported in.
inline bool isEarlierLine(const Finding& a, const Finding& b) {
  return a.line < b.line;
}

// Sorts `found` in line order, keeping the order of findings on one line.
inline void sortInLineOrder(std::vector<Finding>& found) {
  std::stable_sort(found.begin(), found.end(), isEarlierLine);
}

}  // namespace tessmend
