#include "dxf/face_reader.h"

#include <string>

#include "dxf/face_writer.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"
#include "dxf/tag.h"

namespace tessmend {
namespace {

void readCorners(InputStream& in, std::string& value, Face& face) {
  struct Field {
    const char* code;
    double Point3::*axis;
    Point3 Face::*corner;
  };
  static constexpr Field kFields[12] = {
      {"10", &Point3::x, &Face::p0}, {"20", &Point3::y, &Face::p0}, {"30", &Point3::z, &Face::p0},
      {"11", &Point3::x, &Face::p1}, {"21", &Point3::y, &Face::p1}, {"31", &Point3::z, &Face::p1},
      {"12", &Point3::x, &Face::p2}, {"22", &Point3::y, &Face::p2}, {"32", &Point3::z, &Face::p2},
      {"13", &Point3::x, &Face::p3}, {"23", &Point3::y, &Face::p3}, {"33", &Point3::z, &Face::p3},
  };
  // A code that is not found leaves the stream at its end, so the value reads as empty and 0:
  // neither result is needed.
  for (const Field& field : kFields) {
    seekTag(in, field.code);
    readValueLine(in, value);
    face.*field.corner.*field.axis = parseCoordinate(value.c_str());
  }
}

}  // namespace

int readFacePair(InputStream& in, Face& quad) {
  std::string value;
  value.reserve(64);
  Face first;
  Face second;
  if (seekTag(in, "3DFACE") == 0) return 0;
  readCorners(in, value, first);
  if (seekTag(in, "3DFACE") == 0) return 0;
  readCorners(in, value, second);
  quad = first.mergeTriangles(second);
  return 1;
}

std::int64_t rebuildQuads(InputStream& in, OutputStream& out) {
  std::int64_t triangles = 0;
  Face quad;
  while (readFacePair(in, quad) == 1) {
    triangles += 2;
    writeQuad(out, quad);
  }
  return triangles;
}

}  // namespace tessmend
