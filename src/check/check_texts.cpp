/*
 * Compares corners and faces by the text the output would give them, not by their numeric values,
 * and builds the words that findings quote. The comparisons of faces, of corners and of the digits
 * to show all rest on sameValueText, so they agree on what counts as different.
 */
#include "check/check_texts.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "dxf/corner_codes.h"
#include "dxf/format_coordinate.h"

namespace tessmend {
namespace {

std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The bits decide at once nearly always; only values that differ in them are written out to be
// compared.
bool sameValueText(double a, double b) {
  return bitsOf(a) == bitsOf(b) || formatCoordinate(a) == formatCoordinate(b);
}

}  // namespace

bool sameText(const Point3& a, const Point3& b) {
  return sameValueText(a.x, b.x) && sameValueText(a.y, b.y) && sameValueText(a.z, b.z);
}

bool sameText(const Face& a, const Face& b) {
  return sameText(a.p0, b.p0) && sameText(a.p1, b.p1) && sameText(a.p2, b.p2) &&
         sameText(a.p3, b.p3);
}

// The result refers into `face`, so it must not outlive it.
const Point3& cornerOf(const Face& face, int n) {
  assert(n >= 0 && n < 4);
  const Point3 Face::*const corners[4] = {&Face::p0, &Face::p1, &Face::p2, &Face::p3};
  return face.*corners[n];
}

int firstDifferentCorner(const Face& quad, const Face& meant) {
  int n = 0;
  while (n < 4 && sameText(cornerOf(quad, n), cornerOf(meant, n))) ++n;
  // 4 means no corner differs, and cornerOf does not accept it.
  return n;
}

std::string cornerText(const Point3& p) {
  return "(" + formatCoordinate(p.x) + " " + formatCoordinate(p.y) + " " + formatCoordinate(p.z) +
         ")";
}

namespace {

constexpr int kFewestDigits = 6;
constexpr int kMostDigits = 17;

std::string cornerText(const Point3& p, int digits) {
  return "(" + formatCoordinateDigits(p.x, digits) + " " + formatCoordinateDigits(p.y, digits) +
         " " + formatCoordinateDigits(p.z, digits) + ")";
}

}  // namespace

CornerTexts cornerTexts(const Point3& a, const Point3& b) {
  const double as[3] = {a.x, a.y, a.z};
  const double bs[3] = {b.x, b.y, b.z};
  int digits = kFewestDigits;
  for (int i = 0; i < 3; ++i) {
    // Coordinates written alike would never part and would push the count to 17 for nothing.
    if (sameValueText(as[i], bs[i])) continue;
    // The count carries over to the next coordinate: x of 1.0000001 against 1.0000002 raises it
    // from 6 to 8, and y starts at 8.
    while (digits < kMostDigits &&
           formatCoordinateDigits(as[i], digits) == formatCoordinateDigits(bs[i], digits)) {
      ++digits;
    }
  }
  if (digits == kMostDigits) return {cornerText(a), cornerText(b)};
  return {cornerText(a, digits), cornerText(b, digits)};
}

std::string codeText(std::size_t k) {
  // With NDEBUG the assert is gone, and a larger `k` would read past the table.
  assert(k < kCornerCodeCount);
  return std::string(kCornerCodes[k].code);
}

std::string lineText(std::int64_t line) {
  return std::to_string(line);
}

std::string strayText(std::int64_t line) {
  return "a 3DFACE text at line " + lineText(line) + " is not an entity type, and shifts the pairs";
}

}  // namespace tessmend
