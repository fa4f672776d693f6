// Double to coordinate text.
#pragma once

#include <cstddef>
#include <string>

namespace tessmend {

// The longest text formatCoordinateTo writes, "-1.2345678901234567e-308".
constexpr std::size_t kCoordinateTextMax = 24;

// Writes `value` at `out`, which has room for kCoordinateTextMax characters, and returns the end
// of the text (no terminator). The value is rounded to 17 significant digits and trailing zeros
// are dropped, leaving digits D; with the rounded magnitude equal to 0.D times 10^P, P = 0 gives
// "0.D", P = 1..19 gives D with a point after its P-th digit (zeros fill up to it, the point is
// always there), P = 20 gives D filled to 20 digits with no point, and any other P gives
// "d.ddd" with "e", the sign of P-1 and three digits of |P-1|. Zeros of either sign are "0.",
// infinities "1.#INF" and "-1.#INF"; a NaN, which no coordinate text can produce, is "1.#QNAN".
char* formatCoordinateTo(char* out, double value);

// formatCoordinateTo without its shortcut for 17 digits of 1 <= |value| < 10^7: every value
// rounded through the power-of-ten table or the library, the same text for every double. The
// tests and the soak hold the shortcut to it.
char* formatCoordinateGeneralTo(char* out, double value);

// formatCoordinateTo as a string.
std::string formatCoordinate(double value);

// The text formatCoordinateTo lays out for `value` rounded to `digits` (1 to 17) significant
// digits, a tie to even as the library rounds: for people to read, never for an output. With 17
// digits it is formatCoordinate's text, but for a value at a tie.
std::string formatCoordinateDigits(double value, int digits);

}  // namespace tessmend
