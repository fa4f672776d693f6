// The character classes of the coordinate grammar, shared by its scanners.
#pragma once

namespace tessmend {

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The white space a coordinate text may start with: blank, tab, LF, VT, FF and CR.
inline bool isLeadingSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The white space a value line may start with and a coordinate skips: blank, tab, VT, FF and CR
// (an LF ends the line).
inline bool isValueLineSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// The letters that start an exponent, the Fortran d and D among them.
inline bool isExponentMark(char c) {
  return c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

}  // namespace tessmend
