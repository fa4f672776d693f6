// A plain reading of drawings, written apart from the program's reader so that tests can hold the
// converter to quads it did not work out itself. It reads one character at a time exactly as the
// converter is meant to, quirks included, and prefers being obviously right to being fast.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tessmend_test {

// A corner's x, y and z; a face's four corners in the order of the group codes 10/20/30 to
// 13/23/33. Comparing corners with == is exact per coordinate, +0 equal to -0.
using PlainCorner = std::array<double, 3>;
using PlainQuad = std::array<PlainCorner, 4>;

// The coordinate a value line gives (the line without its LF, already cut at its first NUL):
// after leading characters 9 to 13 and 32, the longest text of the form [+-] digits with at most
// one point [eEdD [+-] digits], as the nearest double (signed infinity or zero beyond the range),
// or +0 when it has no mantissa digit.
double plainCoordinate(std::string_view line);

// Joins triangle `a` with triangle `b`, reading corners 0..2 of each: the last corner of `a` that
// `b` lacks, the first of `b` that `a` has, the first of `b` that `a` lacks, then b[1] or b[2]
// when exactly that one is left over; corners not placed stay at the origin.
PlainQuad plainMerge(const PlainQuad& a, const PlainQuad& b);

// The quads the converter makes of `drawing`, the bytes of an input file: faces found by the text
// "3DFACE", corners by the group codes searched in turn, two faces a quad, an odd last face
// dropped, corners missing at the end of the input read as 0.
std::vector<PlainQuad> plainQuads(std::string_view drawing);

// The bytes of the output file for `drawing`, with the extra all-zero face when `extraFace`.
std::string plainOutput(std::string_view drawing, bool extraFace);

// The twelve coordinates of `quad` as shortest round-trip texts ("-0" for a negative zero), so
// that quads compared as texts are compared bit for bit and print readably.
std::string exactText(const PlainQuad& quad);

}  // namespace tessmend_test
