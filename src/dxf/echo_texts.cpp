#include "dxf/echo_texts.h"

namespace tessmend {

// Out of line: the reader's inline route is unrolled for every corner code, and this is the part
// of it that a repeated line never takes.
CoordinateScan scanCoordinateKeepingText(const char* first, const char* last, EchoTexts& texts) {
  CoordinateDigits told;
  const CoordinateScan scan = scanCoordinate(first, last, told);
  if (scan.ptr != first) {
    texts.remember(first, static_cast<std::size_t>(scan.ptr - first), scan.value, told);
  }
  return scan;
}

}  // namespace tessmend
