// The number texts of value lines read, kept so that a value written again can be written as the
// text it was read from, when that text is exactly what formatting would write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dxf/binary64.h"
#include "dxf/format_coordinate.h"
#include "dxf/number_chars.h"

namespace tessmend {

// The longest text isFormattedText can accept: a sign, "0." and 17 digits.
constexpr std::size_t kEchoTextMax = 20;

// Whether the `size` characters at `text` are exactly formatCoordinate(value). True only for
// the plain forms of 17 significant digits or fewer, from 0.1 up to 10^17 in magnitude
// ("0.D" and D with its point after the first 1..17 digits), and only when the 17-digit
// rounding of the exact binary value is decided without a tie; false for every other text, so
// false may also mean that the text would have been right.
inline bool isFormattedText(const char* text, std::size_t size, double value) {
#ifdef __SIZEOF_INT128__
  using U128 = unsigned __int128;
  constexpr std::uint64_t kPowers[18] = {1u,
                                         10u,
                                         100u,
                                         1000u,
                                         10000u,
                                         100000u,
                                         1000000u,
                                         10000000u,
                                         100000000u,
                                         1000000000u,
                                         10000000000u,
                                         100000000000u,
                                         1000000000000u,
                                         10000000000000u,
                                         100000000000000u,
                                         1000000000000000u,
                                         10000000000000000u,
                                         100000000000000000u};
  constexpr int kDigitsMax = 17;
  if (size == 0 || size > kEchoTextMax) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const char* p = text;
  const char* const end = text + size;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (negative != (bits >> 63 != 0)) return false;

  const char* const integer = p;
  std::uint64_t w = 0;  // every digit of the text; a text of more than 17 is refused below
  for (; p != end && isDigit(*p); ++p) w = w * 10 + static_cast<unsigned>(*p - '0');
  const int integerDigits = static_cast<int>(p - integer);
  if (integerDigits == 0 || p == end || *p != '.') return false;
  const char* const fraction = ++p;
  for (; p != end && isDigit(*p); ++p) w = w * 10 + static_cast<unsigned>(*p - '0');
  if (p != end) return false;
  const int fractionDigits = static_cast<int>(end - fraction);
  if (fractionDigits > 0 && end[-1] == '0') return false;  // formatting drops trailing zeros

  // P: the rounded magnitude is 0.D times 10^P.
  int decade = 0;
  int significant = 0;
  if (integerDigits == 1 && *integer == '0') {
    if (fractionDigits == 0 || *fraction == '0') return false;  // zero, or below 0.1
    significant = fractionDigits;
  } else {
    if (*integer == '0') return false;
    decade = integerDigits;
    significant = integerDigits + fractionDigits;
  }
  if (decade > kDigitsMax || significant > kDigitsMax) return false;
  // The text's 17-digit form: its digits, then zeros, in [10^16, 10^17).
  const std::uint64_t digits = w * kPowers[kDigitsMax - significant];

  const int biased = static_cast<int>(bits >> kFractionBits & 0x7ff);
  if (biased == 0 || biased == kSpecialExponent) return false;
  const std::uint64_t m = (bits & kFractionMask) | kHiddenBit;
  const int e = biased - kExponentBias - kFractionBits;  // |value| = m * 2^e
  // |value| * 10^(17 - P) = m * 10^(17 - P) * 2^e, exactly: m < 2^53 and 10^17 < 2^57.
  const U128 scaled = U128{m} * kPowers[kDigitsMax - decade];
  if (e >= 0) {
    // An integer: it rounds to itself.
    return e <= 8 && (scaled << e) == digits;
  }
  const int s = -e;  // fraction bits of the scaled value
  if (s > 64) return false;
  const U128 target = U128{digits} << s;
  const U128 half = U128{1} << (s - 1);
  // Rounded to 17 digits the value gives these digits only when it lies less than half a unit of
  // the 17th digit from them: an exact tie is left to formatting. Just below 10^(P-1) the
  // value belongs to the decade below, with its finer digits.
  if (scaled >= target) return scaled - target < half;
  return digits != kPowers[kDigitsMax - 1] && target - scaled < half;
#else
  (void)text;
  (void)size;
  (void)value;
  return false;
#endif
}

// A small table of the number texts read moments before, keyed by the exact bits of their value.
// A value texts of many lines share keeps the latest; what a hit gives is a text that read as
// that value, which isFormattedText then decides on. Each input stream owns one, so that
// conversions share nothing.
class EchoTexts {
 public:
  // How many bytes remember() copies: at least this many must be readable at `text`.
  static constexpr std::size_t kCopySize = 24;
  static_assert(kCopySize >= kEchoTextMax, "a slot holds every text that can be echoed");

  // Remembers that the `size` characters at `text` read as `value`; texts longer than
  // kEchoTextMax are not kept. kCopySize bytes must be readable at `text`.
  void remember(const char* text, std::size_t size, double value) {
    if (size > kEchoTextMax) return;
    const std::uint64_t bits = bitsOf(value);
    Slot& slot = slots_[slotOf(bits)];
    slot.bits = bits;
    slot.size = static_cast<std::uint8_t>(size);
    std::memcpy(slot.text, text, kCopySize);
  }

  // Writes at `out` (room for kCoordinateTextMax characters) a text remembered for `value`
  // when it is exactly formatCoordinate(value), and returns its end; returns nullptr, writing
  // nothing, otherwise.
  char* echo(char* out, double value) const {
    const std::uint64_t bits = bitsOf(value);
    const Slot& slot = slots_[slotOf(bits)];
    if (slot.bits != bits || slot.size == 0 || !isFormattedText(slot.text, slot.size, value)) {
      return nullptr;
    }
    static_assert(kCopySize <= kCoordinateTextMax, "a whole slot fits the room of a text");
    std::memcpy(out, slot.text, kCopySize);
    return out + slot.size;
  }

 private:
  static constexpr int kSlotBits = 10;
  // Fibonacci hashing: the golden-ratio multiplier spreads the bits over the top ones, which
  // pick the slot.
  static constexpr std::uint64_t kHashMultiplier = 0x9e3779b97f4a7c15u;

  static std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }
  static std::size_t slotOf(std::uint64_t bits) {
    return static_cast<std::size_t>((bits * kHashMultiplier) >> (64 - kSlotBits));
  }

  struct Slot {
    std::uint64_t bits = 0;
    std::uint8_t size = 0;  // 0 for an empty slot
    char text[kCopySize] = {};
  };
  Slot slots_[std::size_t{1} << kSlotBits];
};

}  // namespace tessmend
