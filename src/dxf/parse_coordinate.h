// Coordinate text to double.
#pragma once

#include <cstdint>

namespace tessmend {

struct CoordinateScan {
  double value;
  const char* ptr;  // just past the number read, or the start of the range if none was found
};

// Skips leading blanks, tabs, LF, VT, FF and CR, then reads the longest prefix of the form
// [+-] digits-with-at-most-one-point [eEdD [+-] digits] and converts it to the nearest double
// (overflow gives signed infinity, underflow signed zero). A range with no mantissa digit gives
// +0 and ptr == first. There are no words for infinity or NaN and no hexadecimal form.
CoordinateScan scanCoordinate(const char* first, const char* last);

// What scanCoordinate learnt of the digits of a number of the plain form, [+-]digits[.digits] with
// no exponent and at most 19 significant digits: all its digits as one integer, how many stood
// before the point and after it, and whether it had a point. integerDigits is -1 for a number of
// any other form, or none.
struct CoordinateDigits {
  std::uint64_t digits;
  int integerDigits;
  int fractionDigits;
  bool point;
};

// scanCoordinate, also telling the digits of a number of the usual form.
CoordinateScan scanCoordinate(const char* first, const char* last, CoordinateDigits& digits);

// scanCoordinate over the NUL-terminated `text`; never fails.
double parseCoordinate(const char* text);

}  // namespace tessmend
