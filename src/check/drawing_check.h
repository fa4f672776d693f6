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
};

// Reads the same drawing from `scanned`, with tessmend's own face reader, and from `grouped`, by
// group code and value lines, in one pass, pair by pair; reports to `sink` every finding, each at
// its line of the drawing. Memory is bounded whatever the drawing.
DrawingCheck checkDrawing(InputStream& scanned, InputStream& grouped, FindingSink& sink);

}  // namespace tessmend
