// The texts of coordinates written moments before, so that a repeated value is not formatted
// again.
#pragma once

#include <cstdint>
#include <cstring>

#include "dxf/echo_texts.h"
#include "dxf/format_coordinate.h"

namespace tessmend {

// Neighbouring faces of a mesh share corners, so most values of a quad were written moments
// before. This small table of recent texts, keyed by a value's exact bits, saves formatting them
// again; the text is a function of the bits alone, so a hit writes exactly what formatting
// would. Each output stream owns one, so that conversions share nothing.
class RecentTexts {
 public:
  // formatCoordinateTo at `out`, which has room for kCoordinateTextMax characters. A value not
  // written moments before is taken from `read` when it holds the value's formatted text.
  char* put(char* out, double value, EchoTexts* read = nullptr) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Slot& slot = slots_[(bits * kHashMultiplier) >> (64 - kSlotBits)];
    if (slot.bits == bits && slot.size != 0) {
      std::memcpy(out, slot.text, kCoordinateTextMax);
      return out + slot.size;
    }
    char* end = read != nullptr ? read->echo(out, value) : nullptr;
    if (end == nullptr) end = formatCoordinateTo(out, value);
    slot.bits = bits;
    slot.size = static_cast<std::uint8_t>(end - out);
    std::memcpy(slot.text, out, kCoordinateTextMax);
    return end;
  }

 private:
  static constexpr int kSlotBits = 10;
  // Fibonacci hashing: the golden-ratio multiplier spreads the bits over the top ones, which
  // pick the slot.
  static constexpr std::uint64_t kHashMultiplier = 0x9e3779b97f4a7c15u;
  static_assert(kCoordinateTextMax < 256, "a text's size fits a byte");

  struct Slot {
    std::uint64_t bits = 0;
    std::uint8_t size = 0;  // 0 for an empty slot: no coordinate text is empty
    char text[kCoordinateTextMax] = {};
  };
  Slot slots_[std::size_t{1} << kSlotBits];
};

}  // namespace tessmend
