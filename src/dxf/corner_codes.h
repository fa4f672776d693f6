// The corner table: which group code holds which coordinate of a face.
#pragma once

#include <cstddef>
#include <string_view>

#include "geometry/face.h"

namespace tessmend {

// A corner coordinate's group code: its first digit names the axis (1 x, 2 y, 3 z), its second
// the corner (0 to 3).
struct CornerCode {
  std::string_view code;
  double Point3::*axis;
  Point3 Face::*corner;
};

constexpr std::size_t kCornerCodeCount = 12;
constexpr std::size_t kCornerCodeSize = 2;

// The twelve codes in the order the reader seeks them and the writer writes them: corner by
// corner, x, y, z.
inline constexpr CornerCode kCornerCodes[kCornerCodeCount] = {
    {"10", &Point3::x, &Face::p0}, {"20", &Point3::y, &Face::p0}, {"30", &Point3::z, &Face::p0},
    {"11", &Point3::x, &Face::p1}, {"21", &Point3::y, &Face::p1}, {"31", &Point3::z, &Face::p1},
    {"12", &Point3::x, &Face::p2}, {"22", &Point3::y, &Face::p2}, {"32", &Point3::z, &Face::p2},
    {"13", &Point3::x, &Face::p3}, {"23", &Point3::y, &Face::p3}, {"33", &Point3::z, &Face::p3},
};

constexpr bool everyCodeHasItsSize() {
  for (const CornerCode& c : kCornerCodes) {
    if (c.code.size() != kCornerCodeSize) return false;
  }
  return true;
}
static_assert(everyCodeHasItsSize(), "the writer copies codes of kCornerCodeSize characters");

// The coordinate of `face` that `code` names.
// The index in kCornerCodes of a corner group code (10..13, 20..23, 30..33), which is also its
// place among a face's twelve coordinates p0.x, p0.y, p0.z, p1.x, ...; -1 for any other code.
constexpr int cornerIndexOfCode(int code) {
  if (code < 10 || code > 33 || code % 10 > 3) return -1;
  return code % 10 * 3 + code / 10 - 1;
}

inline double& coordinateOf(Face& face, const CornerCode& code) {
  return face.*code.corner.*code.axis;
}
inline double coordinateOf(const Face& face, const CornerCode& code) {
  return face.*code.corner.*code.axis;
}

}  // namespace tessmend
