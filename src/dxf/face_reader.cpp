#include "dxf/face_reader.h"

#include <cstddef>
#include <string>

#include "dxf/corner_codes.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"
#include "dxf/tag.h"
#include "dxf/value_line_in_place.h"

namespace tessmend {
namespace {

// What readValueLine and parseCoordinate give for the next line: in place where the line lies
// whole in the input window, otherwise by the stored route.
double readCoordinate(InputStream& in, std::string& value) {
  double number = 0.0;
  if (readValueLineInPlace(in, number, &in.echoTexts())) return number;
  readValueLine(in, value);
  return parseCoordinate(value.c_str());
}

void readCorners(InputStream& in, std::string& value, Face& face) {
  // A code that is not found leaves the stream at its end, so the value reads as empty and 0:
  // neither result is needed. Unrolled, each code's characters are constants in the inline
  // part of seekTag.
#if defined(__clang__)
#pragma clang loop unroll(full)
#elif defined(__GNUC__)
#pragma GCC unroll 12
#endif
  for (const CornerCode& code : kCornerCodes) {
    seekTag(in, code.code);
    coordinateOf(face, code) = readCoordinate(in, value);
  }
}

}  // namespace

int readFacePair(InputStream& in, Face& quad) {
  std::string value;  // only lines that cannot be read in place are stored
  Face first;
  Face second;
  if (seekTag(in, "3DFACE") == 0) return 0;
  readCorners(in, value, first);
  if (seekTag(in, "3DFACE") == 0) return 0;
  readCorners(in, value, second);
  quad = first.mergeTriangles(second);
  return 1;
}

int readFace(InputStream& in, Face& face) {
  std::string value;
  if (seekTag(in, "3DFACE") == 0) return 0;
  readCorners(in, value, face);
  return 1;
}

}  // namespace tessmend
