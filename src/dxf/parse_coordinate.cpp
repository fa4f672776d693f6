#include "dxf/parse_coordinate.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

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

CoordinateScan scanCoordinate(const char* first, const char* last) {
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

double parseCoordinate(const char* text) {
  return scanCoordinate(text, text + std::strlen(text)).value;
}

}  // namespace tessmend
