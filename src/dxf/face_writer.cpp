#include "dxf/face_writer.h"

#include <cstring>
#include <string>
#include <string_view>

#include "dxf/corner_codes.h"
#include "dxf/format_coordinate.h"

namespace tessmend {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFaceStart = "0\r\n3DFACE\r\n";
// A whole quad is laid out in place: the entity's start, then each code and value line.
constexpr std::size_t kQuadTextMax =
    kFaceStart.size() +
    kCornerCodeCount * (kCornerCodeSize + kLineEnd.size() + kCoordinateTextMax + kLineEnd.size());
// Nothing checks the room while a quad is laid out, so this bound must cover the longest text of
// all its values.
static_assert(kQuadTextMax <= OutputStream::kMinimumCapacity,
              "a quad fits the room every output stream can reserve");

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

void writeEntitiesHeader(OutputStream& out) {
  out.write(kEntitiesHeaderText);
}

namespace {

// Lays out a quad in one reserved run: the entity's start, unless `withStart` is false for a
// caller that wrote it with lines of its own after it, then each code and value line.
template <bool withStart>
void putQuad(OutputStream& out, const Face& face, EchoTexts* read) {
  RecentTexts& recent = out.recentTexts();
  // The table's slots lie mostly outside the nearest caches: all twelve are asked for at once.
  for (const CornerCode& code : kCornerCodes) recent.prefetch(coordinateOf(face, code), read);
  char* p = out.reserve(kQuadTextMax);
  if (withStart) p = put(p, kFaceStart);
  for (const CornerCode& code : kCornerCodes) {
    // Every code has kCornerCodeSize characters: a copy of known size stays inline.
    std::memcpy(p, code.code.data(), kCornerCodeSize);
    p = put(p + kCornerCodeSize, kLineEnd);
    p = put(recent.put(p, coordinateOf(face, code), read), kLineEnd);
  }
  out.commit(p);
}

}  // namespace

void writeQuad(OutputStream& out, const Face& face) {
  putQuad<true>(out, face, nullptr);
}

void writeQuad(OutputStream& out, const Face& face, EchoTexts& read) {
  putQuad<true>(out, face, &read);
}

void writeQuad(OutputStream& out, const Face& face, const LayerAndColour& layer) {
  out.write(kFaceStart);
  if (layer.hasLayer) {
    out.write("8\r\n");
    out.write(layer.layer);
    out.write(kLineEnd);
  }
  if (layer.hasColour) {
    out.write("62\r\n");
    out.write(std::to_string(layer.colour));
    out.write(kLineEnd);
  }
  putQuad<false>(out, face, nullptr);
}

// Not writeQuad with a zero face: formatCoordinate gives "0." for zero, while these value lines
// hold "0".
void writeExtraFace(OutputStream& out) {
  out.write(kFaceStart);
  for (const CornerCode& code : kCornerCodes) {
    out.write(code.code);
    out.write(kLineEnd);
    out.write("0\r\n");
  }
}

void writeEntitiesFooter(OutputStream& out) {
  out.write(kEntitiesFooterText);
}

}  // namespace tessmend
