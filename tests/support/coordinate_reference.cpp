#include "support/coordinate_reference.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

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

// The library's digits with no shortcut, laid out step by step: the yardstick for the route above.
char* formatCoordinateReferenceTo(char* out, double value) {
  if (value == 0.0) return put(out, "0.");
  if (std::isnan(value)) return put(out, "1.#QNAN");
  if (std::isinf(value)) return put(out, value < 0 ? "-1.#INF" : "1.#INF");

  // Scientific form with 16 digits after the point is the value correctly rounded to 17
  // significant digits: "d.dddddddddddddddde±XX[X]".
  char scientific[32];
  const std::to_chars_result result =
      std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                    std::chars_format::scientific, 16);
  assert(result.ec == std::errc());
  char digits[17];
  digits[0] = scientific[0];
  std::memcpy(digits + 1, scientific + 2, 16);
  int count = 17;
  while (count > 1 && digits[count - 1] == '0') --count;
  int exponent = 0;                 // P - 1
  const char* e = scientific + 18;  // after "d." and 16 digits
  assert(*e == 'e');
  const bool negativeExponent = e[1] == '-';
  for (const char* p = e + 2; p != result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  if (negativeExponent) exponent = -exponent;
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
