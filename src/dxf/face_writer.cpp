#include "dxf/face_writer.h"

#include <cstring>

#include "dxf/format_coordinate.h"

namespace tessmend {
namespace {

// Each code with its line end in front of it; the value that follows is written in place.
constexpr const char* kCodeLines[12] = {"10\r\n", "20\r\n", "30\r\n", "11\r\n", "21\r\n", "31\r\n",
                                        "12\r\n", "22\r\n", "32\r\n", "13\r\n", "23\r\n", "33\r\n"};
constexpr std::size_t kCodeLineSize = 4;
constexpr std::size_t kFaceTextMax = 11 + 12 * (kCodeLineSize + kCoordinateTextMax + 2);

}  // namespace

void writeEntitiesHeader(OutputStream& out) { out.write("0\r\nSECTION\r\n2\r\nENTITIES\r\n"); }

void writeQuad(OutputStream& out, const Face& face) {
  const double values[12] = {face.p0.x, face.p0.y, face.p0.z, face.p1.x, face.p1.y, face.p1.z,
                             face.p2.x, face.p2.y, face.p2.z, face.p3.x, face.p3.y, face.p3.z};
  char* p = out.reserve(kFaceTextMax);
  std::memcpy(p, "0\r\n3DFACE\r\n", 11);
  p += 11;
  for (int i = 0; i < 12; ++i) {
    std::memcpy(p, kCodeLines[i], kCodeLineSize);
    p = formatCoordinateTo(p + kCodeLineSize, values[i]);
    *p++ = '\r';
    *p++ = '\n';
  }
  out.commit(p);
}

void writeExtraFace(OutputStream& out, std::FILE* console) {
  out.write("0\r\n3DFACE\r\n");
  for (const char* code : kCodeLines) {
    out.write(code);
    out.write("0\r\n");
  }
  std::fputs("Writing extra face...\n", console);
  std::fflush(console);
}

void writeEntitiesFooter(OutputStream& out) { out.write("0\r\nENDSEC\r\n0\r\nEOF"); }

}  // namespace tessmend
