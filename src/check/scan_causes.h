// Why tessmend's scanner reads a pair otherwise than its group codes say: the causes a trace
// of the scan shows (scan_trace.h), or, where nothing was traced, the likeliest one.
#pragma once

#include <cstdint>
#include <string>

#include "check/check_texts.h"
#include "check/group_reader.h"
#include "check/scan_trace.h"

namespace tessmend {

// A cause as a finding tells it, with its kind; an empty text when nothing is told.
struct Cause {
  std::string text;
  const char* kind = kKindUntold;
};

// Where the scanner's next pair starts: a place in the kept bytes and its line; `inFace` when a
// face's "3DFACE" was taken just before it.
struct ScanPlace {
  std::int64_t at = 0;
  std::int64_t line = 1;
  bool inFace = false;
  bool known = true;
};

// What the tracing of a drawing's pairs carries from pair to pair.
struct TraceState {
  ScanPlace next;     // where the scanner's next pair starts, as far as known
  std::string shift;  // what put the scanner's pairs out of step, once traced
  std::string root;   // the first cause of the last pair read in step
  TracedPair traced;  // the last trace, kept so that each trace reuses its texts
};

// The most causes one finding names.
constexpr std::size_t kCausesMax = 3;

// Why tessmend reads the `got` faces of a pair otherwise than their group codes say, when
// nothing was traced: the first cause that applies, in the order a user fixes them; a
// "3DFACE" text at `strayLine` (0 for none) that is not an entity type comes last.
Cause guessedCause(const CheckedFace (&faces)[2], int got, std::int64_t strayLine);

// Reads the pair tessmend made `quad` of again from where its scanner stands (state.next), and
// tells what the trace shows of the `got` faces `faces`: the causes from where the scanner
// really took each text, in each face it reads in step, every search that took another line
// than the group codes mean after one that took the meant line (what follows from a cause is
// not a cause again). Moves state.next past the pair and keeps state.shift and state.root up to
// date. An empty text when the trace tells nothing; state.traced.complete tells whether the
// trace holds.
Cause tracePairCause(const Face& quad, const CheckedFace (&faces)[2], int got, KeptBytes& kept,
                     TraceState& state);

}  // namespace tessmend
