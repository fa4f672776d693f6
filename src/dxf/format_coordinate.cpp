#include "dxf/format_coordinate.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "dxf/binary64.h"
#include "dxf/powers_of_ten.h"

namespace tessmend {
namespace {

char* put(char* out, const char* text) {
  const std::size_t size = std::strlen(text);
  std::memcpy(out, text, size);
  return out + size;
}

constexpr std::uint64_t kTen16 = 10000000000000000u;
constexpr int kDigits = 17;  // significant digits of a coordinate text
constexpr std::uint64_t kTen17 = 100000000000000000u;
constexpr std::uint64_t kTen18 = 1000000000000000000u;

// A magnitude rounded to 17 significant digits: digits * 10^(exponent - 16), with digits in
// [10^16, 10^17).
struct Rounded {
  std::uint64_t digits;
  int exponent;
};

// Scientific form with 16 digits after the point is the value correctly rounded to 17
// significant digits: "d.dddddddddddddddde±XX[X]".
Rounded roundByLibrary(double magnitude) {
  char scientific[32];
  const std::to_chars_result result = std::to_chars(scientific, scientific + sizeof scientific,
                                                    magnitude, std::chars_format::scientific, 16);
  assert(result.ec == std::errc());
  Rounded rounded{static_cast<std::uint64_t>(scientific[0] - '0'), 0};
  for (int i = 2; i < 18; ++i)
    rounded.digits = rounded.digits * 10 + static_cast<std::uint64_t>(scientific[i] - '0');
  const char* e = scientific + 18;
  assert(*e == 'e');
  const bool negativeExponent = e[1] == '-';
  for (const char* p = e + 2; p != result.ptr; ++p)
    rounded.exponent = rounded.exponent * 10 + (*p - '0');
  if (negativeExponent) rounded.exponent = -rounded.exponent;
  return rounded;
}

// The library rounds an exact tie at the 18th digit to even; tessmend raises the 17th digit, as
// it does for every 18th digit of 5 or more. A tie needs a decimal expansion of exactly 18
// digits, ending in 5. The expansion of m * 2^-k with m odd is m * 5^k over 10^k, so only
// k = 1..25 can give 18 digits (5^26 alone has 19) and the product then fits in 64 bits.
// Returns true, with the raised digits, for a tie; false otherwise, changing nothing.
bool roundTieUp(double magnitude, Rounded& rounded) {
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> kFractionBits);
  std::uint64_t m = bits & kFractionMask;
  int e = 1 - kExponentBias - kFractionBits;  // a subnormal's
  if (biased != 0) {
    m |= kHiddenBit;
    e = biased - kExponentBias - kFractionBits;
  }
  if (m == 0) return false;
  while ((m & 1) == 0 && e < 0) {
    m >>= 1;
    ++e;
  }
  constexpr int kMostFifths = 25;
  if (e >= 0 || -e > kMostFifths) return false;
  const int k = -e;
  std::uint64_t fifths = 1;
  for (int i = 0; i < k; ++i) fifths *= 5;
  if (m > (kTen18 - 1) / fifths) return false;
  const std::uint64_t expansion = m * fifths;  // the digits of magnitude * 10^k
  if (expansion < kTen17) return false;        // 17 digits or fewer: nothing to round
  rounded = {expansion / 10 + 1, 17 - k};
  if (rounded.digits == kTen17) rounded = {kTen16, 18 - k};
  return true;
}

#ifdef __SIZEOF_INT128__
using U128 = unsigned __int128;

// Rounds a positive normal double to 17 digits from the 128-bit power of ten table. The scaled
// value m * 2^e * 10^(16 - E) is known to within 1/16 of a unit in the 64th bit after its point,
// from below, so the rounding is decided unless those 64 bits lie next to one half; then, and
// in every case the bounds below do not cover, the library decides. Returns false then.
bool roundByTable(double magnitude, Rounded& rounded) {
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> kFractionBits);
  if (biased == 0 || biased == kSpecialExponent) return false;
  const std::uint64_t m = (bits & kFractionMask) | kHiddenBit;
  const int e = biased - kExponentBias - kFractionBits;  // magnitude = m * 2^e
  // floor(log10(2^(e + 52))), from log10(2) in 18-bit fixed point: the magnitude's decade, or
  // one below it.
  constexpr int kLog10Of2Fixed18 = 78913;
  int exponent = ((e + kFractionBits) * kLog10Of2Fixed18) >> 18;
  for (int attempt = 0; attempt < 2; ++attempt, ++exponent) {
    const int q = 16 - exponent;
    if (q < kFirstPowerOfTen || q > kLastPowerOfTen) return false;
    const PowerOfTen& power = powerOfTen(q);
    const U128 low = U128{m} * power.low;
    const U128 high = U128{m} * power.high;
    const std::uint64_t w0 = static_cast<std::uint64_t>(low);
    const U128 upper = high + static_cast<std::uint64_t>(low >> 64);  // the product >> 64
    // The product times 2^(e + b - 127) is the scaled value; `shift` bits of it are fraction.
    const int shift = 127 - power.binaryExponent - e;
    const int u = shift - 64;
    if (u < 1 || u > 64) return false;
    const U128 scaled = (upper << (64 - u)) | (u < 64 ? w0 >> u : 0);  // 64 fraction bits
    const std::uint64_t integer = static_cast<std::uint64_t>(scaled >> 64);
    const std::uint64_t fraction = static_cast<std::uint64_t>(scaled);
    if (integer >= kTen17) continue;  // the decade guess was one too low
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    if (fraction >= kHalf - 64 && fraction <= kHalf + 64) return false;
    std::uint64_t digits = integer + (fraction > kHalf ? 1 : 0);
    int decade = exponent;
    if (digits == kTen17) {
      digits = kTen16;
      ++decade;
    }
    if (digits < kTen16) return false;
    rounded = {digits, decade};
    return true;
  }
  return false;
}
#else
bool roundByTable(double, Rounded&) {
  return false;
}
#endif

// The eight decimal digits of value < 10^8 as one little-endian word of digit values 0..9, the
// first digit in the lowest byte: split into halves of four digits, each into pairs, each pair
// into digits, every lane at once with multiply-shift divisions exact in these ranges.
std::uint64_t eightDigits(std::uint32_t value) {
  std::uint64_t x = value / 10000 | static_cast<std::uint64_t>(value % 10000) << 32;
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007f0000007fu;
  x = hundreds | (x - hundreds * 100) << 16;
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000f000f000f000fu;
  return tens | (x - tens * 10) << 8;
}

// Every form of the text from its digits and P - 1; the plain form with its point among the 17
// digits, the usual one for coordinates, has a faster route in layout.
char* layoutOther(char* out, bool negative, const char* digits, int count, int exponent) {
  const int decade = exponent + 1;  // P
  if (negative) *out++ = '-';
  if (decade == 0) {
    *out++ = '0';
    *out++ = '.';
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    return out + count;
  }
  if (decade >= 1 && decade <= 20) {
    const int shown = count < decade ? count : decade;  // digits before the point
    std::memcpy(out, digits, static_cast<std::size_t>(shown));
    std::memset(out + shown, '0', static_cast<std::size_t>(decade - shown));
    out += decade;
    if (decade == 20) return out;
    *out++ = '.';
    std::memcpy(out, digits + shown, static_cast<std::size_t>(count - shown));
    return out + (count - shown);
  }
  *out++ = digits[0];
  *out++ = '.';
  std::memcpy(out, digits + 1, static_cast<std::size_t>(count - 1));
  out += count - 1;
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

char* layout(char* out, bool negative, Rounded rounded) {
  const char first = static_cast<char>('0' + rounded.digits / kTen16);
  const std::uint64_t rest = rounded.digits % kTen16;
  const std::uint64_t high = eightDigits(static_cast<std::uint32_t>(rest / 100000000));
  const std::uint64_t low = eightDigits(static_cast<std::uint32_t>(rest % 100000000));
  const int decade = rounded.exponent + 1;  // P
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__SIZEOF_INT128__)
  if (decade >= 1 && decade <= 17) {
    // Trailing zero digits are the zero bytes at the top of the words; the first is never 0.
    int count = 17;
    if (low != 0) {
      count -= __builtin_clzll(low) / 8;
    } else {
      count = high != 0 ? 9 - __builtin_clzll(high) / 8 : 1;
    }
    // The text is put together in registers, bytes 0..15 and 16..23, and stored whole: built in
    // memory, its bytes would be read back across several smaller stores, which stalls.
    constexpr std::uint64_t kZeros = 0x3030303030303030u;
    const std::uint64_t lowText = low + kZeros;
    const U128 digits =
        static_cast<unsigned char>(first) | U128{high + kZeros} << 8 | U128{lowText} << 72;
    const std::uint64_t digitsTop = lowText >> 56;
    // Bytes below the point stay, the point goes in at `decade`, the rest moves up one byte.
    U128 text;
    std::uint64_t textTop;
    const U128 shifted = digits << 8;
    const std::uint64_t shiftedTop = digitsTop << 8 | static_cast<std::uint64_t>(digits >> 120);
    if (decade < 16) {
      const U128 below = (U128{1} << (8 * decade)) - 1;
      text = (digits & below) | U128{'.'} << (8 * decade) | (shifted & ~(below << 8 | 0xff));
      textTop = shiftedTop;
    } else {
      const int top = decade - 16;  // 0 or 1 bytes of the top word below the point
      const std::uint64_t below = (std::uint64_t{1} << (8 * top)) - 1;
      text = digits;
      textTop = (digitsTop & below) | std::uint64_t{'.'} << (8 * top) |
                (shiftedTop & ~(below << 8 | 0xff));
    }
    if (negative) {
      textTop = textTop << 8 | static_cast<std::uint64_t>(text >> 120);
      text = text << 8 | '-';
    }
    std::memcpy(out, &text, 16);
    std::memcpy(out + 16, &textTop, 8);
    static_assert(kCoordinateTextMax >= 24, "the text is stored as 24 bytes");
    return out + (negative ? 1 : 0) + decade + 1 + (count > decade ? count - decade : 0);
  }
#endif
  char digits[20];  // 17 digits; the spare bytes only quiet the compiler's bounds guesses
  digits[0] = first;
  for (int i = 0; i < 8; ++i) {
    digits[1 + i] = static_cast<char>('0' + (high >> 8 * i & 0xff));
    digits[9 + i] = static_cast<char>('0' + (low >> 8 * i & 0xff));
  }
  int count = 17;
  while (count > 1 && digits[count - 1] == '0') --count;
  return layoutOther(out, negative, digits, count, rounded.exponent);
}

#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__SIZEOF_INT128__)

// The text of 1 <= |value| < 10^7, or nullptr for every other value and for the few it leaves to
// the general route. The integer part holds the P leading digits, and the fraction bits times
// 10^(17 - P), below 2^106, are exact in 128 bits, so the bits left below the point decide the
// rounding for certain; an exact tie and a carry out of the fraction's digits are left to the
// general route. The integer and the fraction digits go into the text as they are, never joined
// into one 17-digit number to be split again.
char* formatShortInteger(char* out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  // 2^23 < 10^7 < 2^24: the binades of 1 up to 2^24, with the integer part checked below.
  const int binade = static_cast<int>(bits >> kFractionBits & 0x7ff) - kExponentBias;
  if (binade < 0 || binade > 23) return nullptr;
  const std::uint64_t m = (bits & kFractionMask) | kHiddenBit;
  const std::uint64_t integer = m >> (kFractionBits - binade);
  if (integer >= 10000000u) return nullptr;
  // The fraction bits moved up to be 52 whatever the binade, so that every later shift is a
  // constant one; the integer bits shifted out at the top are not needed.
  const std::uint64_t fractionBits = (m << binade) & kFractionMask;
  // P, the digits of the integer part, from its bit length times log10(2) in 12-bit fixed
  // point, one too low or exact: no branch for the mixed magnitudes of a drawing to mispredict.
  const int estimate = ((64 - __builtin_clzll(integer)) * 1233) >> 12;
  const int decade = estimate + (integer >= kWholePowersOfTen[estimate] ? 1 : 0);
  const std::uint64_t scale = kWholePowersOfTen[17 - decade];
  const U128 product = U128{fractionBits} * scale;
  std::uint64_t fraction = static_cast<std::uint64_t>(product >> kFractionBits);
  const std::uint64_t rest = static_cast<std::uint64_t>(product) & kFractionMask;
  constexpr std::uint64_t kHalf = std::uint64_t{1} << (kFractionBits - 1);
  if (rest == kHalf) return nullptr;
  fraction += rest > kHalf ? 1 : 0;  // as likely as not: better no branch
  if (fraction == scale) return nullptr;

  // The fraction as 16 digits, `high` the first eight, has P - 1 leading zeros before its
  // 17 - P digits. Put two bytes up, its digits start after the integer's P digits and the
  // point, and its padding lies under them: the text is three words with constant shifts.
  constexpr std::uint64_t kZeros = 0x3030303030303030u;
  const std::uint64_t integerText =
      (eightDigits(static_cast<std::uint32_t>(integer)) + kZeros) >> (8 * (8 - decade));
  const std::uint64_t high = eightDigits(static_cast<std::uint32_t>(fraction / 100000000));
  const std::uint64_t low = eightDigits(static_cast<std::uint32_t>(fraction % 100000000));
  const std::uint64_t underInteger = ~std::uint64_t{0} >> (56 - 8 * decade);  // P + 1 bytes
  std::uint64_t word0 =
      ((high + kZeros) << 16 & ~underInteger) | integerText | std::uint64_t{'.'} << (8 * decade);
  std::uint64_t word1 = (high + kZeros) >> 48 | (low + kZeros) << 16;
  std::uint64_t word2 = (low + kZeros) >> 48;
  // Trailing zero digits are the zero bytes at the top of the digit words.
  const int trailingZeros = low != 0 ? __builtin_clzll(low) / 8 : 8 + __builtin_clzll(high | 1) / 8;
  const int shown = fraction == 0 ? 0 : 17 - decade - trailingZeros;
  if (negative) {
    word2 = word2 << 8 | word1 >> 56;
    word1 = word1 << 8 | word0 >> 56;
    word0 = word0 << 8 | '-';
  }
  std::memcpy(out, &word0, 8);
  std::memcpy(out + 8, &word1, 8);
  std::memcpy(out + 16, &word2, 8);
  return out + (negative ? 1 : 0) + decade + 1 + shown;
}
#else
char* formatShortInteger(char*, double) {
  return nullptr;
}
#endif

char* special(char* out, double value) {
  if (value == 0.0) return put(out, "0.");
  if (std::isnan(value)) return put(out, "1.#QNAN");
  return put(out, value < 0 ? "-1.#INF" : "1.#INF");
}

}  // namespace

char* formatCoordinateTo(char* out, double value) {
  if (char* end = formatShortInteger(out, value)) return end;
  return formatCoordinateGeneralTo(out, value);
}

char* formatCoordinateGeneralTo(char* out, double value) {
  if (value == 0.0 || !std::isfinite(value)) return special(out, value);
  const double magnitude = std::fabs(value);
  Rounded rounded;
  // The table declines every value next to a tie, so only the library's cases can be one.
  if (!roundByTable(magnitude, rounded) && !roundTieUp(magnitude, rounded)) {
    rounded = roundByLibrary(magnitude);
  }
  return layout(out, value < 0, rounded);
}

std::string formatCoordinate(double value) {
  char text[kCoordinateTextMax];
  return std::string(text, formatCoordinateTo(text, value));
}

std::string formatCoordinateDigits(double value, int digits) {
  assert(digits >= 1 && digits <= kDigits);
  if (value == 0.0 || !std::isfinite(value)) return formatCoordinate(value);
  char scientific[32];
  const std::to_chars_result result =
      std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                    std::chars_format::scientific, digits - 1);
  assert(result.ec == std::errc());
  Rounded rounded{0, 0};
  const char* p = scientific;
  for (; *p != 'e'; ++p) {
    if (*p != '.') rounded.digits = rounded.digits * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  // The layout takes 17 digits; the zeros added are dropped again as trailing ones.
  for (int k = digits; k < kDigits; ++k) rounded.digits *= 10;
  const bool negativeExponent = p[1] == '-';
  for (p += 2; p != result.ptr; ++p) rounded.exponent = rounded.exponent * 10 + (*p - '0');
  if (negativeExponent) rounded.exponent = -rounded.exponent;
  char text[kCoordinateTextMax];
  return std::string(text, layout(text, value < 0, rounded));
}

}  // namespace tessmend
