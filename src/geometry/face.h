// Corner and face values, and the joining of two edge-sharing triangles into one quad.
#pragma once

namespace tessmend {

// A corner of a face. Equality is exact per coordinate, with no tolerance, so +0 and -0 are
// equal and values one bit apart are not.
struct Point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  bool operator==(const Point3& other) const {
    return x == other.x && y == other.y && z == other.z;
  }
  bool operator!=(const Point3& other) const { return !(*this == other); }
};

// Four corners in the order of the DXF group codes 10/20/30 to 13/23/33. A triangle read from a
// drawing normally repeats p2 in p3.
struct Face {
  Point3 p0;
  Point3 p1;
  Point3 p2;
  Point3 p3;

  bool operator==(const Face& other) const {
    return p0 == other.p0 && p1 == other.p1 && p2 == other.p2 && p3 == other.p3;
  }
  bool operator!=(const Face& other) const { return !(*this == other); }

  // Joins this triangle (A) and `other` (B) into one quad: the last corner of A that B lacks, the
  // first corner of B that A has, the first corner of B that A lacks, then B's remaining corner.
  // Only p0..p2 of either triangle are read. Corners that cannot be placed stay at (0, 0, 0), so
  // triangles sharing no edge give a degenerate face; the join never fails.
  Face mergeTriangles(Face other) const;

  // Whether this face is a triangle as exporters write one: its fourth corner is its third.
  bool isTriangle() const { return p3 == p2; }

  // Whether this face and `other` are triangles (isTriangle) with three distinct corners each,
  // exactly two of which are corners of the other, by exact comparison: the pairs whose
  // mergeTriangles places all four corners, tracing the outline of both.
  bool sharesEdgeWith(const Face& other) const;
};

}  // namespace tessmend
