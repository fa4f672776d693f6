#include "dxf/face_writer.h"

#include <cstdint>
#include <cstring>

#include "dxf/format_coordinate.h"

namespace tessmend {
namespace {

// Each code with its line end in front of it; the value that follows is written in place.
constexpr const char* kCodeLines[12] = {"10\r\n", "20\r\n", "30\r\n", "11\r\n", "21\r\n", "31\r\n",
                                        "12\r\n", "22\r\n", "32\r\n", "13\r\n", "23\r\n", "33\r\n"};
constexpr std::size_t kCodeLineSize = 4;
constexpr std::size_t kFaceTextMax = 11 + 12 * (kCodeLineSize + kCoordinateTextMax + 2);

// Neighbouring faces of a mesh share corners, so most values of a quad were written moments
// before; a small table of recent texts, keyed by the exact bits, saves formatting them again.
// The text is a function of the bits alone, so a hit writes exactly what formatting would.
struct RecentText {
  std::uint64_t bits;
  std::uint8_t size;  // 0 for an empty slot: no coordinate text is empty
  char text[kCoordinateTextMax];
};
constexpr int kRecentBits = 10;
RecentText recentTexts[1 << kRecentBits];

// formatCoordinateTo at `out`, which has room for kCoordinateTextMax characters.
char* putCoordinate(char* out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  RecentText& recent = recentTexts[(bits * 0x9e3779b97f4a7c15u) >> (64 - kRecentBits)];
  if (recent.bits == bits && recent.size != 0) {
    std::memcpy(out, recent.text, kCoordinateTextMax);
    return out + recent.size;
  }
  char* const end = formatCoordinateTo(out, value);
  recent.bits = bits;
  recent.size = static_cast<std::uint8_t>(end - out);
  std::memcpy(recent.text, out, kCoordinateTextMax);
  return end;
}

}  // namespace

void writeEntitiesHeader(OutputStream& out) {
  out.write("0\r\nSECTION\r\n2\r\nENTITIES\r\n");
}

void writeQuad(OutputStream& out, const Face& face) {
  const double values[12] = {face.p0.x, face.p0.y, face.p0.z, face.p1.x, face.p1.y, face.p1.z,
                             face.p2.x, face.p2.y, face.p2.z, face.p3.x, face.p3.y, face.p3.z};
  char* p = out.reserve(kFaceTextMax);
  std::memcpy(p, "0\r\n3DFACE\r\n", 11);
  p += 11;
  for (int i = 0; i < 12; ++i) {
    std::memcpy(p, kCodeLines[i], kCodeLineSize);
    p = putCoordinate(p + kCodeLineSize, values[i]);
    *p++ = '\r';
    *p++ = '\n';
  }
  out.commit(p);
}

void writeExtraFace(OutputStream& out) {
  out.write("0\r\n3DFACE\r\n");
  for (const char* code : kCodeLines) {
    out.write(code);
    out.write("0\r\n");
  }
}

void writeEntitiesFooter(OutputStream& out) {
  out.write("0\r\nENDSEC\r\n0\r\nEOF");
}

}  // namespace tessmend
