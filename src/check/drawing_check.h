// Reading one drawing both as tessmend reads it and as a DXF reader does, and telling where the
// two disagree or the drawing will not come out as it means.
#pragma once

#include <cstdint>

#include "check/finding.h"
#include "dxf/input_stream.h"

namespace tessmend {

struct DrawingCheck {
  std::int64_t pairs = 0;     // face pairs tessmend reads, as "Total N tris." counts them halved
  std::int64_t findings = 0;  // findings reported
  int readError = 0;          // the errno of the first failed read of either stream, or 0
  // Whether tessmend's scan alone spoils the drawing: it has findings, and none that the
  // reading by group codes meets too (Finding::byCodesToo), so that tessmend-parallel
  // --read=codes converts every face of it as meant.
  bool scanAlone = false;
};

// Reads the same drawing from `scanned`, with tessmend's own face reader, and from `grouped`, by
// group code and value lines, in one pass, pair by pair; reports to `sink` every finding, each at
// its line of the drawing: of a drawing's pairs the first DrawingSummary::kShownMax findings
// and one line for the rest, or every finding with `settings.all`. The cause of a pair that
// tessmend reads otherwise than its group codes say is traced: its stretch is read again as
// tessmend's scanner reads it, which only such pairs pay for. Memory is bounded whatever the
// drawing, but for the bytes a trace reads again or ahead (at most KeptBytes::kAheadMax ahead).
DrawingCheck checkDrawing(InputStream& scanned, InputStream& grouped, FindingSink& sink,
                          const CheckSettings& settings);

}  // namespace tessmend
