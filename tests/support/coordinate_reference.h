// The plain library conversions behind the coordinate texts. formatCoordinateTo and
// scanCoordinate take faster routes where they can prove the result equal; these stay as the
// definition that tests, fuzzers and the randomized comparison hold the fast routes to. They
// copy the whole text and are not part of the shipped library.
#pragma once

#include "dxf/parse_coordinate.h"

namespace tessmend_test {

// formatCoordinateTo with the digits taken from std::to_chars (scientific, precision 16).
char* formatCoordinateReferenceTo(char* out, double value);

// scanCoordinate with the value taken from std::from_chars over a copy of the whole number.
tessmend::CoordinateScan scanCoordinateReference(const char* first, const char* last);

}  // namespace tessmend_test
