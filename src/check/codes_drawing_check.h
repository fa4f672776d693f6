// Reading one drawing by group codes, as tessmend-parallel --read=codes converts it, and telling
// what will not come out as the drawing means.
#pragma once

#include <cstdint>

#include "check/finding.h"
#include "dxf/input_stream.h"

namespace tessmend {

struct CodesDrawingCheck {
  std::int64_t faces = 0;     // faces of model space read
  std::int64_t findings = 0;  // findings reported
  int readError = 0;          // the errno of the first failed read, or 0
};

// Reads the faces of model space of `in` by group codes, pair by pair as the conversion pairs
// them, and reports to `sink`, in the order of the drawing: a corner code a face lacks or whose
// value is not a whole finite number, two faces that do not share two corners, a face with a
// fourth corner of its own, a last face left over, an INSERT of a block defined after it or
// never, an entity whose owner puts it in the other space than its group 67 does, where the
// file stops being DXF, and a drawing without two faces. A finding stands at its line of the
// drawing; one about a face that an INSERT places stands at the INSERT's line and names the face,
// and what such a face says of itself is told at its first placement only; in a binary drawing
// every finding stands at line 1 and names byte offsets. After a failed read only readError tells.
// Memory is bounded as the reading's, with one flag for each face that block definitions hold. Of
// the findings on pairs, the first DrawingSummary::kShownMax are reported and one line for the
// rest, or every one with `settings.all`.
CodesDrawingCheck checkDrawingByCodes(InputStream& in, FindingSink& sink,
                                      const CheckSettings& settings);

}  // namespace tessmend
