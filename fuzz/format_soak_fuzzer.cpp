// libFuzzer target: formatCoordinateTo, shortcut and all, against formatCoordinateGeneralTo, the
// route without the shortcut, byte for byte. Every eight input bytes are a double as they stand
// and, with their top bits taken for a binade from 1 up to 2^24, a magnitude inside the
// shortcut's range; each is tried with its two neighbours and with either sign.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dxf/format_coordinate.h"

namespace {

// Exactly the room the contract promises, so that ASan sees any byte written beyond it.
std::string formatted(char* (*format)(char*, double), double value) {
  const std::unique_ptr<char[]> room(new char[tessmend::kCoordinateTextMax]);
  const char* end = format(room.get(), value);
  return std::string(room.get(), static_cast<std::size_t>(end - room.get()));
}

void compare(double value) {
  const std::string text = formatted(tessmend::formatCoordinateTo, value);
  const std::string general = formatted(tessmend::formatCoordinateGeneralTo, value);
  if (text == general) return;
  std::fprintf(stderr, "format soak: %a is \"%s\" by the shortcut, \"%s\" by the general route\n",
               value, text.c_str(), general.c_str());
  std::abort();
}

void compareAround(double value) {
  for (const double near : {value, std::nextafter(value, 0.0), std::nextafter(value, HUGE_VAL)}) {
    compare(near);
    compare(-near);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t at = 0; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
    std::uint64_t bits;
    std::memcpy(&bits, bytes + at, sizeof bits);
    double raw;
    std::memcpy(&raw, &bits, sizeof raw);
    compareAround(raw);
    // Fraction bits as they came, the binade from the top bits: 1 <= magnitude < 2^24.
    const std::uint64_t binade = (bits >> 58) % 24;
    const std::uint64_t inRangeBits =
        (std::uint64_t{1023} + binade) << 52 | (bits & ((std::uint64_t{1} << 52) - 1));
    double inRange;
    std::memcpy(&inRange, &inRangeBits, sizeof inRange);
    compareAround(inRange);
  }
  return 0;
}
