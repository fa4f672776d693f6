#include "support/coordinate_reference.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace tessmend_test {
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

char* put(char* out, const char* text) {
  const std::size_t size = std::strlen(text);
  std::memcpy(out, text, size);
  return out + size;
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

tessmend::CoordinateScan scanCoordinateReference(const char* first, const char* last) {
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

// The whole decimal expansion of a positive finite double, by schoolbook arithmetic on base 10^9
// limbs: magnitude = m * 2^e is m * 2^e when e >= 0, else m * 5^-e over 10^-e. Returns the
// digits with no leading zero and sets `point` to the power of ten of the first digit plus one.
std::string exactDigits(double magnitude, int& point) {
  int binaryExponent = 0;
  const double fraction = std::frexp(magnitude, &binaryExponent);
  std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));  // exact: 53 bits
  int e = binaryExponent - 53;
  constexpr std::uint64_t kBase = 1000000000;
  std::vector<std::uint64_t> limbs;  // least significant first
  for (; m != 0; m /= kBase) limbs.push_back(m % kBase);
  const auto multiply = [&](std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (std::uint64_t& limb : limbs) {
      const std::uint64_t product = limb * factor + carry;
      limb = product % kBase;
      carry = product / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs.push_back(carry % kBase);
  };
  const int shift = e < 0 ? -e : 0;  // decimal places of the expansion
  for (; e > 0; --e) multiply(2);
  for (; e < 0; ++e) multiply(5);
  std::string digits = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(limbs[i]);
    digits += std::string(9 - limb.size(), '0') + limb;
  }
  point = static_cast<int>(digits.size()) - shift;
  return digits;
}

// The rule of the written text followed word by word, from the exact expansion: 17 significant
// digits, the 18th deciding (5 or more raises the 17th, carrying through nines), trailing zeros
// dropped. The yardstick for the route above.
char* formatCoordinateReferenceTo(char* out, double value) {
  if (value == 0.0) return put(out, "0.");
  if (std::isnan(value)) return put(out, "1.#QNAN");
  if (std::isinf(value)) return put(out, value < 0 ? "-1.#INF" : "1.#INF");

  int point = 0;
  std::string expansion = exactDigits(std::fabs(value), point);
  expansion.resize(std::max<std::size_t>(expansion.size(), 18), '0');
  char digits[17];
  std::memcpy(digits, expansion.data(), 17);
  if (expansion[17] >= '5') {
    int i = 16;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';  // a carry out of the first digit: one decade higher
      ++point;
    }
  }
  int count = 17;
  while (count > 1 && digits[count - 1] == '0') --count;
  const int exponent = point - 1;   // P - 1
  const int decade = exponent + 1;  // P

  if (value < 0) *out++ = '-';
  if (decade == 0) {
    *out++ = '0';
    *out++ = '.';
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    return out + count;
  }
  if (decade >= 1 && decade <= 20) {
    for (int i = 0; i < decade; ++i) *out++ = i < count ? digits[i] : '0';
    if (decade == 20) return out;
    *out++ = '.';
    for (int i = decade; i < count; ++i) *out++ = digits[i];
    return out;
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

}  // namespace tessmend_test
