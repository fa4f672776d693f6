#include "dxf/face_layer.h"

#include <string_view>

#include "dxf/face_groups.h"

namespace tessmend {

void takeLayerGroup(CodeReader& groups, LayerAndColour& kept) {
  const int code = groups.code();
  if (code == 8) {
    const std::string_view name = groups.text();
    // A binary string may hold what a text line cannot.
    kept.hasLayer = name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    if (kept.hasLayer) kept.layer.assign(name);
  } else if (code == 62) {
    double value = 0.0;
    const bool whole = groups.wholeNumber(value);
    // A value out of range, never 0, does not equal the 0 it gives.
    const int colour = int16Value(value, 0);
    kept.hasColour = whole && value == static_cast<double>(colour);
    if (kept.hasColour) kept.colour = static_cast<short>(colour);
  }
}

}  // namespace tessmend
