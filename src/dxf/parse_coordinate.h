// Coordinate text to double.
#pragma once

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

// scanCoordinate over the NUL-terminated `text`; never fails.
double parseCoordinate(const char* text);

}  // namespace tessmend
