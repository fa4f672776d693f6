#include "dxf/parse_coordinate.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "dxf/binary64.h"
#include "dxf/decimal_number.h"
#include "dxf/number_chars.h"
#include "dxf/powers_of_ten.h"

namespace tessmend {
namespace {

// Double arithmetic rounds once, to double, only where the compiler does not evaluate in a wider
// format.
constexpr bool kOneRounding = FLT_EVAL_METHOD == 0;

constexpr double kExactPowers[kExactPowerMax + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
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
  // The 53 bits kept and the bits below them, in the halves of `upper`: the mantissa stands in
  // the top half, the top 10 or 11 bits below it too, and the rest is the low half.
  const std::uint64_t high = static_cast<std::uint64_t>(upper >> 64);
  const std::uint64_t rest = static_cast<std::uint64_t>(upper);
  const int shift = 10 + static_cast<int>(high >> 63);  // no branch: either is as likely
  const std::uint64_t below = high & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  // below:rest in [half:0 - 2, half:0 + 2], as one test of below:rest - half:0 + 2, the 128-bit
  // difference taken in its halves, with no branch: random digits put it on either side of
  // half - 2 as often, which a branch for each side would mispredict.
  const std::uint64_t nearLow = rest + 2;
  const std::uint64_t nearHigh = below - half + (nearLow < 2 ? 1 : 0);
  if ((nearHigh == 0) & (nearLow <= 4)) return false;
  // Away from one half, the bits below are above it just where their top bit is set.
  std::uint64_t mantissa = (high >> shift) + ((high >> (shift - 1)) & 1);
  int exponent = shift + 128 + power.binaryExponent - 127 - lz;  // value = mantissa * 2^exponent
  if (mantissa == kExactIntegerMax) {
    mantissa >>= 1;
    ++exponent;
  }
  const int biased = exponent + kFractionBits + kExponentBias;
  if (biased <= 0 || biased >= kSpecialExponent) return false;
  const std::uint64_t bits =
      (static_cast<std::uint64_t>(biased) << kFractionBits) | (mantissa & kFractionMask);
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
    w = w * kWholePowersOfTen[digits] + wordValue(x, digits);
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

namespace {

// The most significant digits an unsigned 64-bit integer always holds.
constexpr long long kIntegerDigitsMax = 19;

// Any text, of any length, exactly: the route for whatever the faster ones cannot settle.
CoordinateScan scanAnyLength(const char* first, const char* last) {
  DecimalNumber number;
  number.scan(first, last);
  return {number.value(), first + number.length()};
}

// w * 10^power when it can be settled exactly without the library: a product or quotient of two
// exact doubles, rounded once, or the table. Returns false otherwise.
TESSMEND_INLINE bool convertDigits(std::uint64_t w, long long power, double& value) {
  if (kOneRounding && w <= kExactIntegerMax && power >= -kExactPowerMax &&
      power <= kExactPowerMax) {
    const double exact = static_cast<double>(w);
    value = power < 0 ? exact / kExactPowers[-power] : exact * kExactPowers[power];
    return true;
  }
  return power >= kFirstPowerOfTen && power <= kLastPowerOfTen &&
         convertByTable(w, static_cast<int>(power), value);
}

#ifdef TESSMEND_WORD_DIGITS
constexpr int kWordSize = 8;
// The usual coordinate text the word route takes: fewer integer digits than a word holds, at
// most two words of fraction digits, and then the character that ends the number. Every byte
// the route reads lies within this many of the number's first digit.
constexpr int kUsualIntegerDigitsMax = kWordSize - 1;
constexpr int kUsualFractionDigitsMax = 2 * kWordSize;
constexpr std::ptrdiff_t kUsualTextReach = kUsualIntegerDigitsMax + 1 + kUsualFractionDigitsMax + 1;

// The fraction digits of the usual coordinate, read word by word from `fraction`, just past the
// point, onto `w`, which holds the `integerDigits` digits before the point, with their count in
// `count`. Returns false for a text the usual route does not take.
TESSMEND_INLINE bool scanUsualFraction(const char* fraction, const char* last, int integerDigits,
                                       std::uint64_t& w, int& count) {
  const std::uint64_t y = digitWord(fraction);
  count = leadingDigits(y);
  if (count < kWordSize) {
    w = w * kWholePowersOfTen[count] + (count == 0 ? 0 : wordValue(y, count));
    return true;
  }
  const std::uint64_t z = digitWord(fraction + kWordSize);
  const int more = leadingDigits(z);
  w = (w * kWholePowersOfTen[kWordSize] + wordValue(y, kWordSize)) * kWholePowersOfTen[more] +
      (more == 0 ? 0 : wordValue(z, more));
  count += more;
  if (more < kWordSize) return true;
  // A third word where the text holds more than 16 fraction digits, as "0." and 17 digits does,
  // and the range has the word and the character after it.
  const char* const third = fraction + kUsualFractionDigitsMax;
  if (last - third <= kWordSize) return false;
  const std::uint64_t t = digitWord(third);
  const int rest = leadingDigits(t);
  if (integerDigits + kUsualFractionDigitsMax + rest > kIntegerDigitsMax) return false;
  w = w * kWholePowersOfTen[rest] + (rest == 0 ? 0 : wordValue(t, rest));
  count += rest;
  return true;
}

// The usual coordinate, [digits][.digits] with no exponent, read word by word from `p`, just
// past the sign; needs kUsualTextReach bytes there, and reads a third word of fraction digits
// only where the range holds it and the character after it. Returns false, leaving `scan` alone,
// for any other text.
TESSMEND_INLINE bool scanUsualText(const char* first, const char* last, const char* p,
                                   bool negative, CoordinateScan& scan, CoordinateDigits& told) {
  const std::uint64_t x = digitWord(p);
  const int integerDigits = leadingDigits(x);
  if (integerDigits > kUsualIntegerDigitsMax) return false;
  std::uint64_t w = integerDigits == 0 ? 0 : wordValue(x, integerDigits);
  int fractionDigits = 0;
  const char* end = p + integerDigits;
  const bool point = *end == '.';
  if (point) {
    if (!scanUsualFraction(end + 1, last, integerDigits, w, fractionDigits)) return false;
    end += 1 + fractionDigits;
  }
  const char c = *end;
  const int digits = integerDigits + fractionDigits;
  // More digits or an exponent: the general route reads it.
  if (digits == 0 || digits > kIntegerDigitsMax || isDigit(c) || isExponentMark(c)) return false;
  told = {w, integerDigits, fractionDigits, point};
  double value = 0.0;
  if (w != 0 && !convertDigits(w, -fractionDigits, value)) {
    scan = scanAnyLength(first, last);
    return true;
  }
  scan = {negative ? -value : value, end};
  return true;
}
#endif

// What one pass over a number gathers: up to kIntegerDigitsMax significant digits as an integer
// (it wraps beyond them, and `significant` says so), the fraction digits among them, the
// exponent, and where the number ended.
struct Digits {
  std::uint64_t w = 0;
  long long significant = 0;
  long long fractionDigits = 0;
  int exponent = 0;
  bool anyDigit = false;
  bool exponentRead = false;
  const char* point = nullptr;  // the point of the mantissa, if it has one
  const char* end = nullptr;
};

// An exponent beyond this many decades sends any text of kIntegerDigitsMax digits out of range.
constexpr int kExponentMax = 100000;

// The mantissa and exponent from `p`, just past the sign.
Digits gatherDigits(const char* p, const char* last) {
  Digits d;
  // Leading zeros are skipped so that every digit counted is significant.
  const char* const mantissa = p;
  p = skipZeros(p, last);
  p = appendDigits(p, last, d.w, d.significant);
  d.anyDigit = p != mantissa;
  if (p != last && *p == '.') {
    d.point = p;
    const char* const fraction = ++p;
    if (d.significant == 0) p = skipZeros(p, last);
    d.fractionDigits = p - fraction;
    long long counted = 0;
    p = appendDigits(p, last, d.w, counted);
    d.significant += counted;
    d.fractionDigits += counted;
    d.anyDigit = d.anyDigit || p != fraction;
  }
  if (p != last && isExponentMark(*p)) {
    const char* q = p + 1;
    bool negativeExponent = false;
    if (q != last && (*q == '+' || *q == '-')) {
      negativeExponent = *q == '-';
      ++q;
    }
    if (q != last && isDigit(*q)) {
      for (; q != last && isDigit(*q); ++q) {
        if (d.exponent < kExponentMax) d.exponent = d.exponent * 10 + (*q - '0');
      }
      if (negativeExponent) d.exponent = -d.exponent;
      d.exponentRead = true;
      p = q;
    }
  }
  d.end = p;
  return d;
}

}  // namespace

namespace {

// The usual coordinate is settled word by word; others gather up to 19 significant digits in one
// pass and convert them exactly; whatever neither can settle, a text of any length, is read in
// full by scanAnyLength.
TESSMEND_INLINE CoordinateScan scanAny(const char* first, const char* last,
                                       CoordinateDigits& told) {
  told.integerDigits = -1;
  const char* p = first;
  while (p != last && isLeadingSpace(*p)) ++p;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
#ifdef TESSMEND_WORD_DIGITS
  CoordinateScan usual;
  if (last - p >= kUsualTextReach && scanUsualText(first, last, p, negative, usual, told)) {
    return usual;
  }
#endif
  const Digits d = gatherDigits(p, last);
  if (!d.anyDigit) return {0.0, first};
  if (!d.exponentRead && d.significant <= kIntegerDigitsMax) {
    const char* const integerEnd = d.point != nullptr ? d.point : d.end;
    told = {d.w, static_cast<int>(integerEnd - p),
            d.point != nullptr ? static_cast<int>(d.end - d.point - 1) : 0, d.point != nullptr};
  }
  if (d.significant == 0) return {negative ? -0.0 : 0.0, d.end};
  double value = 0.0;
  if (d.significant > kIntegerDigitsMax ||
      !convertDigits(d.w, d.exponent - d.fractionDigits, value)) {
    return scanAnyLength(first, last);
  }
  return {negative ? -value : value, d.end};
}

}  // namespace

CoordinateScan scanCoordinate(const char* first, const char* last) {
  CoordinateDigits ignored;
  return scanAny(first, last, ignored);
}

CoordinateScan scanCoordinate(const char* first, const char* last, CoordinateDigits& digits) {
  return scanAny(first, last, digits);
}

double parseCoordinate(const char* text) {
  return scanCoordinate(text, text + std::strlen(text)).value;
}

}  // namespace tessmend
