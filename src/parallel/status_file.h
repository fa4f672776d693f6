// The status file of a run: one JSON object a line for each pair as it completes, then a line of
// totals, each line written whole; and its reading back, for a run that resumes from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "batch/pair_run.h"
#include "platform/files.h"
#include "platform/open_folder.h"

namespace tessmend {

// `bytes` as a JSON string, quotes included: `"` and `\` escaped by a backslash, the control
// characters as \b, \f, \n, \r, \t or \u00XX, valid UTF-8 as it is, and each byte that is not part
// of valid UTF-8 (a path in another encoding) as \u00XX, XX its value from 80 to ff. So every
// path gives valid JSON, and decodeJsonString gives its bytes back.
std::string jsonString(std::string_view bytes);

// The bytes of the JSON string that starts at `text[at]` (its opening quote), read as jsonString
// writes them: \u0080 to \u00ff are bytes, other escapes their characters in UTF-8. Sets `at` past
// the closing quote and returns true, or returns false where the string is not valid JSON, `at`
// then where it stopped.
bool decodeJsonString(std::string_view text, std::size_t& at, std::string& bytes);

// What a status file holds of one pair.
struct PairStatus {
  std::size_t pair = 0;         // its number in the batch, from 1
  std::int64_t inputLine = 0;   // the batch line of its input path
  std::int64_t outputLine = 0;  // that of its output path; 0 where the batch ended before it
  std::string input;            // the paths, as the batch gives them
  std::string output;
  PairFacts facts;
  std::string reason;    // the report line that tells why the output was not saved; "" if saved
  bool earlier = false;  // taken from the run a resumed run resumed from
};

// The line of `status`, LF ended: {"pair":N,"input_line":N,"output_line":N or null,"input":S,
// "output":S,"outcome":"saved", "skipped", "failed" or "unchanged","reason":S or null,
// "triangles":N or null,"quads":N or null,"input_digest":S or null,"output_digest":S or null,
// "earlier":true or false}; a digest is null when it is not known or there is none.
std::string statusLine(const PairStatus& status);

// The counts of a status file's last line.
struct StatusTotals {
  std::size_t part = 0;  // for a part, part `part` of `parts`; 0 for a whole run
  std::size_t parts = 0;
  std::int64_t pairs = 0;
  std::int64_t saved = 0;
  std::int64_t skipped = 0;
  std::int64_t failed = 0;
  std::int64_t unchanged = 0;
  std::int64_t earlier = 0;  // of the saved ones, those taken from the earlier run

  // Counts `status` in.
  void add(const PairStatus& status);
};

// The last line, LF ended: {"totals":true,["part":I,"parts":K,]"pairs":N,"saved":N,
// "skipped":N,"failed":N,"unchanged":N,"earlier":N}.
std::string totalsLine(const StatusTotals& totals);

// A status file being written, from any number of threads at once.
class StatusFile {
 public:
  // Creates or truncates `path`; returns 0 or the errno value of a failure. With `staged`, the
  // lines go to a new file beside `path` instead, which takes its name at publish(): so a file
  // that must start with some lines (a resumed run's, with the pairs it takes) stands at `path`
  // only once it holds all of them.
  int open(const std::string& path, bool staged = false);

  // Renames the staged file over `path`, to be written on there; returns 0 or an errno value.
  int publish();

  // Writes `line` whole, in one write, and counts a pair's status into the totals; a line after
  // a failed write is not written, so the file never holds a line after a cut one.
  void write(const PairStatus& status);

  // Whether a write has failed, after which the file takes no more lines.
  bool failed();

  // Writes the totals line and closes the file; returns 0, or the errno value of the first
  // write or the close that failed.
  int finish(std::size_t part, std::size_t parts);

 private:
  void writeWhole(const std::string& line);

  std::mutex mutex_;
  FileHandle file_;
  OpenFolder folder_;  // a staged file's folder, and its names there
  std::string name_;
  std::string stagedName_;
  StatusTotals totals_;
  int error_ = 0;
};

// A status file read back: the pairs of its whole lines, in file order.
struct StatusReading {
  int error = 0;                  // the errno value of a failed open or read; then nothing else
  std::vector<PairStatus> pairs;  // the pairs of its lines, in file order
  std::int64_t badLine = 0;       // the first whole line that is not a status line, or 0
  bool cut = false;               // its last line has no line end: it was cut, and is left out
};

// Reads the status file `path`: every line that ends with LF, a pair's or the totals, the line
// after the last LF, if any, being left out as one cut by a crash.
StatusReading readStatusFile(const std::string& path);

// The statuses of the text `text` of a status file, as readStatusFile reads them.
StatusReading readStatusText(std::string_view text);

}  // namespace tessmend
