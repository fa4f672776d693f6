// The number texts of value lines read, kept so that a value written again can be written as the
// text it was read from, when that text is exactly what formatting would write.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "dxf/binary64.h"
#include "dxf/format_coordinate.h"
#include "dxf/number_chars.h"
#include "dxf/parse_coordinate.h"
#include "dxf/powers_of_ten.h"

namespace tessmend {

// The longest text isFormattedText can accept: a sign, "0." and 17 digits.
constexpr std::size_t kEchoTextMax = 20;
// The most significant digits a text of the plain form may have.
constexpr int kEchoDigitsMax = 17;


// Whether formatCoordinate(value) writes the plain form of `digits` (in [10^16, 10^17)) times
// 10^(decade - 17), decade in 0..17: whether the 17-digit rounding of the exact binary value
// is these digits, decided without a tie. The sign is not looked at.
inline bool isFormattedDigits(std::uint64_t digits, int decade, double value) {
#ifdef __SIZEOF_INT128__
  using U128 = unsigned __int128;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> kFractionBits & 0x7ff);
  if (biased == 0 || biased == kSpecialExponent) return false;
  const std::uint64_t m = (bits & kFractionMask) | kHiddenBit;
  const int e = biased - kExponentBias - kFractionBits;  // |value| = m * 2^e
  // |value| * 10^(17 - P) = m * 10^(17 - P) * 2^e, exactly: m < 2^53 and 10^17 < 2^57.
  const U128 scaled = U128{m} * kWholePowersOfTen[kEchoDigitsMax - decade];
  if (e >= 0) {
    // An integer: it rounds to itself.
    return e <= 8 && (scaled << e) == digits;
  }
  const int s = -e;  // fraction bits of the scaled value
  if (s > 64) return false;
  // Rounded to 17 digits the value gives these digits only when it lies less than half a unit
  // of the 17th digit from them: scaled + half then lies strictly between digits and digits + 1
  // in units of 2^s. An exact tie is left to formatting. Just below 10^(P-1) the value belongs
  // to the decade below, with its finer digits.
  const U128 up = scaled + (U128{1} << (s - 1));
  const U128 fraction = up & ((U128{1} << s) - 1);
  // The whole of up >> s: a value whose product reaches 2^64 there is not the value of these
  // digits, whatever its low bits.
  if ((up >> s) != digits || fraction == 0) return false;
  return digits != kWholePowersOfTen[kEchoDigitsMax - 1] || (scaled >> s) == digits;
#else
  (void)digits;
  (void)decade;
  (void)value;
  return false;
#endif
}

// The plain form of a number text as isFormattedDigits takes it. `integerDigits` digits, then a
// point and `fractionDigits` digits, at `text` after any "-", all of them `w`; false when the
// text is not the plain form: no digit before the point, a leading zero other than the one of
// "0.D", a fraction with a trailing zero or, after "0.", a leading one, or more than 17
// significant digits.
inline bool plainForm(const char* integer, int integerDigits, int fractionDigits, std::uint64_t w,
                      std::uint64_t& digits, int& decade) {
  int significant = 0;
  if (integerDigits == 0) return false;
  const char* const fraction = integer + integerDigits + 1;
  if (fractionDigits > 0 && fraction[fractionDigits - 1] == '0') return false;
  if (integerDigits == 1 && *integer == '0') {
    if (fractionDigits == 0 || *fraction == '0') return false;  // zero, or below 0.1
    decade = 0;
    significant = fractionDigits;
  } else {
    if (*integer == '0') return false;
    decade = integerDigits;
    significant = integerDigits + fractionDigits;
  }
  if (decade > kEchoDigitsMax || significant > kEchoDigitsMax) return false;
  digits = w * kWholePowersOfTen[kEchoDigitsMax - significant];
  return true;
}

// Whether the `size` characters at `text` are exactly formatCoordinate(value). True only for
// the plain forms of 17 significant digits or fewer, from 0.1 up to 10^17 in magnitude
// ("0.D" and D with its point after the first 1..17 digits), and only when the 17-digit
// rounding of the exact binary value is decided without a tie; false for every other text, so
// false may also mean that the text would have been right.
inline bool isFormattedText(const char* text, std::size_t size, double value) {
  if (size == 0 || size > kEchoTextMax) return false;
  const char* p = text;
  const char* const end = text + size;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (negative != std::signbit(value)) return false;
  const char* const integer = p;
  std::uint64_t w = 0;  // every digit of the text; a text of more than 17 is refused
  for (; p != end && isDigit(*p); ++p) w = w * 10 + static_cast<unsigned>(*p - '0');
  const int integerDigits = static_cast<int>(p - integer);
  if (p == end || *p != '.') return false;
  const char* const fraction = ++p;
  for (; p != end && isDigit(*p); ++p) w = w * 10 + static_cast<unsigned>(*p - '0');
  if (p != end) return false;
  std::uint64_t digits = 0;
  int decade = 0;
  return plainForm(integer, integerDigits, static_cast<int>(end - fraction), w, digits, decade) &&
         isFormattedDigits(digits, decade, value);
}

// A small table of the number texts read moments before, each in the slot that the exact bits
// of its value pick: the text in a value's slot is taken only when isFormattedDigits decides that
// it is the value's formatted text. Each input stream owns one, so that conversions share nothing.
// The table itself is made only once the input's first kLook texts of the plain form show that at
// least half of them could be echoed, so an input written with fewer digits, or a stream that never
// reads a number, costs none of its memory.
class EchoTexts {
 public:
  // How many bytes remember() copies: at least this many must be readable at `text`.
  static constexpr std::size_t kCopySize = 24;
  static_assert(kCopySize >= kEchoTextMax, "a slot holds every text that can be echoed");

  // Remembers that the `size` characters at `text`, which scanCoordinate told `told` of, read
  // as `value`: only texts of the plain form, which alone can be echoed. kCopySize bytes must
  // be readable at `text`.
  void remember(const char* text, std::size_t size, double value, const CoordinateDigits& told) {
    if (!on_ || told.integerDigits < 0 || !told.point || size > kEchoTextMax) return;
    std::uint64_t digits = 0;
    int decade = 0;
    const char* const integer = text + (*text == '-' || *text == '+' ? 1 : 0);
    if (*text == '+' ||
        !plainForm(integer, told.integerDigits, told.fractionDigits, told.digits, digits, decade)) {
      return;
    }
    if (!slots_ && !look(digits, decade, value)) return;
    Slot& slot = slots_[slotOf(bitsOf(value))];
    slot.digits = digits;
    std::memcpy(slot.text, text, kCopySize);
    slot.text[kSizeAt] = static_cast<char>(size);
    slot.text[kDecadeAt] = static_cast<char>(decade);
  }

  // Writes at `out` (room for kCoordinateTextMax characters) a text remembered for `value`
  // when it is exactly formatCoordinate(value), and returns its end; returns nullptr, writing
  // nothing, otherwise. The first kTrial calls once the table is made decide whether echoing
  // pays for this input: when fewer than half of them echo, every later call returns nullptr and
  // nothing more is kept.
  char* echo(char* out, double value) {
    if (!on_ || !slots_) return nullptr;
    const Slot& slot = slots_[slotOf(bitsOf(value))];
    const std::size_t size = static_cast<unsigned char>(slot.text[kSizeAt]);
    // A slot that holds another value's text fails the check of its digits: no two doubles
    // round to the same 17 digits.
    const bool found = size != 0 && (slot.text[0] == '-') == std::signbit(value) &&
                       isFormattedDigits(slot.digits, slot.text[kDecadeAt], value);
    if (tried_ < kTrial) {
      ++tried_;
      echoed_ += found ? 1 : 0;
      if (tried_ == kTrial && 2 * echoed_ < kTrial) on_ = false;
    }
    if (!found) return nullptr;
    static_assert(kCopySize <= kCoordinateTextMax, "a whole slot fits the room of a text");
    std::memcpy(out, slot.text, kCopySize);
    return out + size;
  }

  // Whether texts are still kept and echoed.
  bool on() const { return on_; }

  // Whether the table is made: texts kept now can be echoed.
  bool holdsTable() const { return slots_ != nullptr; }

  // How many of the first calls of echo() decide whether it goes on.
  static constexpr unsigned kTrial = 1024;
  // How many texts of the plain form, the first read, decide whether the table is made.
  static constexpr unsigned kLook = 32;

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

  // A slot holds the text, then in the bytes of its copy that no text reaches its size (0 for
  // an empty slot) and its decade: 32 bytes in all.
  static constexpr std::size_t kSizeAt = kCopySize - 2;
  static constexpr std::size_t kDecadeAt = kCopySize - 1;
  static_assert(kEchoTextMax <= kSizeAt, "the size and decade follow every text");
  struct Slot {
    std::uint64_t digits = 0;  // the plain form of the text, as isFormattedDigits takes it
    char text[kCopySize] = {};
  };

  // Counts one more of the first plain texts, and makes the table when the kLook-th of them
  // finds that at least half would be echoed; true once the table is there.
  bool look(std::uint64_t digits, int decade, double value) {
    ++looked_;
    formatted_ += isFormattedDigits(digits, decade, value) ? 1 : 0;
    if (looked_ < kLook) return false;
    if (2 * formatted_ >= kLook) {
      // Without the memory the input is merely written as formatting writes it.
      slots_.reset(new (std::nothrow) Slot[std::size_t{1} << kSlotBits]());
    }
    if (!slots_) on_ = false;
    return slots_ != nullptr;
  }

  std::unique_ptr<Slot[]> slots_;
  bool on_ = true;
  unsigned looked_ = 0;
  unsigned formatted_ = 0;
  unsigned tried_ = 0;
  unsigned echoed_ = 0;
};

// scanCoordinate over [first, last), keeping the number's text in `texts`; at least
// EchoTexts::kCopySize bytes must lie in the range.
CoordinateScan scanCoordinateKeepingText(const char* first, const char* last, EchoTexts& texts);

}  // namespace tessmend
