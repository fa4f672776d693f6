#include "dxf/parse_coordinate.h"

#include <cassert>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "dxf/coordinate_reference.h"
#include "dxf/powers_of_ten.h"

namespace tessmend {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isLeadingSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

const char* skipDigits(const char* p, const char* last) {
  while (p != last && isDigit(*p)) ++p;
  return p;
}

// from_chars reports a value beyond the double range without giving it. The decimal exponent of
// the leading digit tells overflow from underflow: the two lie over 600 decades apart.
double outOfRange(bool negative, const char* mantissa, const char* mantissaEnd,
                  const char* exponent, const char* exponentEnd) {
  long decade = 0;  // the number lies in [10^(decade-1), 10^decade)
  bool seenPoint = false;
  const char* p = mantissa;
  for (; p != mantissaEnd; ++p) {
    if (*p == '.') {
      seenPoint = true;
    } else if (*p != '0') {
      break;
    } else if (seenPoint) {
      --decade;
    }
  }
  if (!seenPoint) {
    for (; p != mantissaEnd && *p != '.'; ++p) ++decade;
  }
  if (exponent != exponentEnd) {
    bool negativeExponent = *exponent == '-';
    if (*exponent == '+' || *exponent == '-') ++exponent;
    long e = 0;
    for (; exponent != exponentEnd && e < 100000000; ++exponent) e = e * 10 + (*exponent - '0');
    decade += negativeExponent ? -e : e;
  }
  const double magnitude = decade > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace

CoordinateScan scanCoordinateReference(const char* first, const char* last) {
  const char* p = first;
  while (p != last && isLeadingSpace(*p)) ++p;

  const char* const number = p;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* const mantissa = p;
  const char* const integerEnd = skipDigits(p, last);
  p = integerEnd;
  bool anyDigit = p != mantissa;
  if (p != last && *p == '.') {
    const char* fractionEnd = skipDigits(p + 1, last);
    anyDigit = anyDigit || fractionEnd != p + 1;
    p = fractionEnd;
  }
  if (!anyDigit) return {0.0, first};
  const char* const mantissaEnd = p;

  const char* exponent = p;
  const char* exponentEnd = p;
  char letter = 0;
  if (p != last && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    const char* digitsEnd = skipDigits(q, last);
    if (digitsEnd != q) {
      letter = *p;
      exponent = p + 1;
      exponentEnd = digitsEnd;
    }
  }
  const char* const end = exponentEnd;

  bool zero = true;
  for (const char* d = mantissa; d != mantissaEnd && zero; ++d) zero = *d == '0' || *d == '.';
  if (zero) return {negative ? -0.0 : 0.0, end};

  // from_chars takes neither a leading '+' nor the Fortran exponent letters d and D.
  const char* text = negative ? number : mantissa;
  std::string copy;
  if (letter == 'd' || letter == 'D') {
    copy.assign(text, end);
    copy[static_cast<std::size_t>(exponent - 1 - text)] = 'e';
    text = copy.data();
  }
  const char* const textEnd = text + (end - (negative ? number : mantissa));

  double value = 0.0;
  const std::from_chars_result result = std::from_chars(text, textEnd, value);
  assert(result.ptr == textEnd);
  if (result.ec == std::errc::result_out_of_range) {
    value = outOfRange(negative, mantissa, mantissaEnd, exponent, exponentEnd);
  }
  return {value, end};
}

namespace {

// Double arithmetic rounds once, to double, only where the compiler does not evaluate in a wider
// format.
constexpr bool kOneRounding = FLT_EVAL_METHOD == 0;

constexpr std::uint64_t kExactIntegerPowers[] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};

// 10^0 .. 10^22, each exactly a double.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

#ifdef __SIZEOF_INT128__
using U128 = unsigned __int128;

// w * 10^q for w != 0 and q within the table. The product's top 128 bits are known to within two
// units of their last place, from below, so the rounding to 53 bits is decided unless the bits
// below them lie within two units of one half; then, and for results that are not normal
// doubles, returns false.
bool convertByTable(std::uint64_t w, int q, double& value) {
  const PowerOfTen& power = powerOfTen(q);
  const int lz = __builtin_clzll(w);
  const std::uint64_t normal = w << lz;
  const U128 low = U128{normal} * power.low;
  const U128 upper = U128{normal} * power.high + static_cast<std::uint64_t>(low >> 64);
  const int shift = (upper >> 127) != 0 ? 75 : 74;
  const U128 below = upper & ((U128{1} << shift) - 1);
  const U128 half = U128{1} << (shift - 1);
  if (below + 2 >= half && below <= half + 2) return false;
  std::uint64_t mantissa = static_cast<std::uint64_t>(upper >> shift) + (below > half ? 1 : 0);
  int exponent = shift + 64 + power.binaryExponent - 127 - lz;  // value = mantissa * 2^exponent
  if (mantissa == std::uint64_t{1} << 53) {
    mantissa >>= 1;
    ++exponent;
  }
  const int biased = exponent + 52 + 1023;
  if (biased <= 0 || biased >= 0x7ff) return false;
  const std::uint64_t bits =
      (static_cast<std::uint64_t>(biased) << 52) | (mantissa & ((std::uint64_t{1} << 52) - 1));
  std::memcpy(&value, &bits, sizeof value);
  return true;
}
#else
bool convertByTable(std::uint64_t, int, double&) {
  return false;
}
#endif

}  // namespace

namespace {

// Appends the run of digits at p to `w` and returns its end; `count` grows by the run's length.
// Eight bytes at a time where the range has them.
#if defined(__GNUC__)
#define TESSMEND_INLINE inline __attribute__((always_inline))
#else
#define TESSMEND_INLINE inline
#endif

#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TESSMEND_WORD_DIGITS 1

// The eight bytes at p with digits turned into 0..9, the first byte lowest.
TESSMEND_INLINE std::uint64_t digitWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word ^ 0x3030303030303030u;
}

// How many of the bytes of a digitWord are digits before the first that is not. A byte's top bit
// ends up set unless it is 0..9: either it was at least 0x80 already, or adding 0x76 to its low
// seven bits reaches 0x80, with no carry into the next byte either way.
TESSMEND_INLINE int leadingDigits(std::uint64_t x) {
  const std::uint64_t nonDigit =
      (((x & 0x7f7f7f7f7f7f7f7fu) + 0x7676767676767676u) | x) & 0x8080808080808080u;
  return nonDigit == 0 ? 8 : __builtin_ctzll(nonDigit) / 8;
}

// The number written by the first `digits` (1..8) digits of a digitWord. Shifting them to the top
// makes an eight-digit number with leading zeros, combined in three multiplications.
TESSMEND_INLINE std::uint64_t wordValue(std::uint64_t x, int digits) {
  std::uint64_t v = x << (8 * (8 - digits));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000ff000000ffu) * 0x000f424000000064u) +
       (((v >> 16) & 0x000000ff000000ffu) * 0x0000271000000001u)) >>
      32;
  return v & 0xffffffffu;
}
#endif

TESSMEND_INLINE const char* appendDigits(const char* p, const char* last, std::uint64_t& w,
                                         long long& count) {
#ifdef TESSMEND_WORD_DIGITS
  while (last - p >= 8) {
    const std::uint64_t x = digitWord(p);
    const int digits = leadingDigits(x);
    if (digits == 0) return p;
    w = w * kExactIntegerPowers[digits] + wordValue(x, digits);
    count += digits;
    p += digits;
    if (digits < 8) return p;
  }
#endif
  for (; p != last && isDigit(*p); ++p) {
    w = w * 10 + static_cast<unsigned>(*p - '0');
    ++count;
  }
  return p;
}

const char* skipZeros(const char* p, const char* last) {
  while (p != last && *p == '0') ++p;
  return p;
}

}  // namespace

// One pass gathers up to 19 significant digits as an integer and the power of ten; a product or
// quotient of two exact doubles, or the table, then gives the nearest double. Whatever neither
// can settle goes to the library through the reference scan.
CoordinateScan scanCoordinate(const char* first, const char* last) {
  const char* p = first;
  while (p != last && isLeadingSpace(*p)) ++p;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
#ifdef TESSMEND_WORD_DIGITS
  // The usual coordinate, [digits][.digits] with fewer than eight before the point and at most
  // sixteen after it, no exponent and room to read whole words, is settled word by word.
  if (last - p >= 32) {
    const std::uint64_t x = digitWord(p);
    const int integerDigits = leadingDigits(x);
    if (integerDigits < 8) {
      const std::uint64_t integer = integerDigits == 0 ? 0 : wordValue(x, integerDigits);
      std::uint64_t w = integer;
      int fractionDigits = 0;
      const char* end = p + integerDigits;
      if (*end == '.') {
        const char* const fraction = end + 1;
        const std::uint64_t y = digitWord(fraction);
        fractionDigits = leadingDigits(y);
        if (fractionDigits < 8) {
          w = integer * kExactIntegerPowers[fractionDigits] +
              (fractionDigits == 0 ? 0 : wordValue(y, fractionDigits));
        } else {
          const std::uint64_t z = digitWord(fraction + 8);
          const int more = leadingDigits(z);
          w = (integer * kExactIntegerPowers[8] + wordValue(y, 8)) * kExactIntegerPowers[more] +
              (more == 0 ? 0 : wordValue(z, more));
          fractionDigits += more;
        }
        end = fraction + fractionDigits;
      }
      const char c = *end;
      const int digits = integerDigits + fractionDigits;
      if (digits != 0 && digits <= 19 && !isDigit(c) && c != 'e' && c != 'E' && c != 'd' &&
          c != 'D') {
        double value;
        if (w == 0) {
          value = 0.0;
        } else if (kOneRounding && w <= (std::uint64_t{1} << 53)) {
          // Both operands are exact, so the one rounding of the division is the only one.
          value = static_cast<double>(w) / kExactPowers[fractionDigits];
        } else if (!convertByTable(w, -fractionDigits, value)) {
          return scanCoordinateReference(first, last);
        }
        return {negative ? -value : value, end};
      }
    }
  }
#endif

  // Leading zeros are skipped so that every digit counted is significant, and w (which wraps
  // beyond 19 of them, sending the text to the library) holds their value.
  std::uint64_t w = 0;
  long long significant = 0;
  const char* const mantissa = p;
  p = skipZeros(p, last);
  p = appendDigits(p, last, w, significant);
  bool anyDigit = p != mantissa;
  long long fractionDigits = 0;
  if (p != last && *p == '.') {
    const char* const fraction = ++p;
    if (significant == 0) p = skipZeros(p, last);
    fractionDigits = p - fraction;
    long long counted = 0;
    p = appendDigits(p, last, w, counted);
    significant += counted;
    fractionDigits += counted;
    anyDigit = anyDigit || p != fraction;
  }
  if (!anyDigit) return {0.0, first};

  int exponent = 0;
  if (p != last && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
    const char* q = p + 1;
    bool negativeExponent = false;
    if (q != last && (*q == '+' || *q == '-')) {
      negativeExponent = *q == '-';
      ++q;
    }
    if (q != last && isDigit(*q)) {
      for (; q != last && isDigit(*q); ++q) {
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
      }
      if (negativeExponent) exponent = -exponent;
      p = q;
    }
  }
  if (significant == 0) return {negative ? -0.0 : 0.0, p};
  if (significant > 19) return scanCoordinateReference(first, last);

  const long long power = exponent - fractionDigits;
  double value;
  if (kOneRounding && w <= (std::uint64_t{1} << 53) && power >= -22 && power <= 22) {
    // Both operands are exact, so the one rounding of the operation is the only one.
    const double exact = static_cast<double>(w);
    value = power < 0 ? exact / kExactPowers[-power] : exact * kExactPowers[power];
  } else if (power < kFirstPowerOfTen || power > kLastPowerOfTen ||
             !convertByTable(w, static_cast<int>(power), value)) {
    return scanCoordinateReference(first, last);
  }
  return {negative ? -value : value, p};
}

double parseCoordinate(const char* text) {
  return scanCoordinate(text, text + std::strlen(text)).value;
}

}  // namespace tessmend
