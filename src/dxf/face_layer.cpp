#include "dxf/face_layer.h"

#include <string_view>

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
    kept.hasColour = whole && value >= -32768.0 && value <= 32767.0 &&
                     value == static_cast<double>(static_cast<short>(value));
    if (kept.hasColour) kept.colour = static_cast<short>(value);
  }
}

}  // namespace tessmend
