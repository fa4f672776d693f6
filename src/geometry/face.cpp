#include "geometry/face.h"

namespace tessmend {
namespace {

bool isCornerOf(const Point3& point, const Face& triangle) {
  return point == triangle.p0 || point == triangle.p1 || point == triangle.p2;
}

bool hasDistinctCorners(const Face& triangle) {
  return triangle.p0 != triangle.p1 && triangle.p0 != triangle.p2 && triangle.p1 != triangle.p2;
}

}  // namespace

bool Face::sharesEdgeWith(const Face& other) const {
  if (!isTriangle() || !other.isTriangle() || !hasDistinctCorners(*this) ||
      !hasDistinctCorners(other)) {
    return false;
  }
  // With distinct corners on both sides the count is the same either way round.
  const int shared = (isCornerOf(p0, other) ? 1 : 0) + (isCornerOf(p1, other) ? 1 : 0) +
                     (isCornerOf(p2, other) ? 1 : 0);
  return shared == 2;
}

Face Face::mergeTriangles(Face other) const {
  Face result;
  const Point3* const mine[3] = {&p0, &p1, &p2};
  const Point3* const theirs[3] = {&other.p0, &other.p1, &other.p2};

  // The last of our corners that the other triangle lacks wins, not the first.
  for (const Point3* corner : mine) {
    if (!isCornerOf(*corner, other)) result.p0 = *corner;
  }

  int placed = 0;
  for (int i = 0; i < 3; ++i) {
    if (isCornerOf(*theirs[i], *this)) {
      result.p1 = *theirs[i];
      placed |= 1 << i;
      break;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (!isCornerOf(*theirs[i], *this)) {
      result.p2 = *theirs[i];
      placed |= 1 << i;
      break;
    }
  }

  // B.p0 always lands in p1 or p2, so only B.p1 or B.p2 can be the corner still missing; any
  // other mask (nothing or everything shared) leaves p3 at the origin.
  switch (7 - placed) {
    case 2:
      result.p3 = other.p1;
      break;
    case 4:
      result.p3 = other.p2;
      break;
    default:
      break;
  }
  return result;
}

}  // namespace tessmend
