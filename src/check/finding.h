// What the checker reports: one finding a line, compiler style.
#pragma once

#include <cstdint>
#include <string>

namespace tessmend {

// A finding about a line of a file: the batch file, or an input drawing as the batch names it.
struct Finding {
  std::int64_t line = 0;  // 1-based
  std::string text;
};

// Receives findings in the order of their files' lines.
class FindingSink {
 public:
  virtual void report(const Finding& finding) = 0;

 protected:
  ~FindingSink() = default;
};

}  // namespace tessmend
