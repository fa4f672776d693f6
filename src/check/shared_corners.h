// How two faces of a pair meet, as both of tessmend-check's readings judge a pair.
#pragma once

#include "geometry/face.h"

namespace tessmend {

// The distinct corners among a's p0, p1, p2 that b's p0, p1, p2 also hold, by exact
// comparison: 2 for two triangles that share an edge, as mergeTriangles expects.
inline int sharedCorners(const Face& a, const Face& b) {
  const Point3 as[3] = {a.p0, a.p1, a.p2};
  const Point3 bs[3] = {b.p0, b.p1, b.p2};
  int shared = 0;
  for (int i = 0; i < 3; ++i) {
    bool repeated = false;
    for (int j = 0; j < i; ++j) repeated = repeated || as[j] == as[i];
    if (repeated) continue;
    bool inB = false;
    for (const Point3& p : bs) inB = inB || p == as[i];
    if (inB) ++shared;
  }
  return shared;
}

}  // namespace tessmend
