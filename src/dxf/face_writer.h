// The output DXF: an ENTITIES section of 3DFACE entities, then the end-of-file marker. The four
// pieces are used in the order header, any number of quads, at most one extra face, footer.
#pragma once

#include <string_view>

#include "dxf/echo_texts.h"
#include "dxf/face_layer.h"
#include "dxf/output_stream.h"
#include "geometry/face.h"

namespace tessmend {

// The text writeEntitiesHeader writes, with which every output starts, and the text
// writeEntitiesFooter writes, with which it ends.
constexpr std::string_view kEntitiesHeaderText = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
constexpr std::string_view kEntitiesFooterText = "0\r\nENDSEC\r\n0\r\nEOF";

// Writes the lines "0", "SECTION", "2", "ENTITIES".
void writeEntitiesHeader(OutputStream& out);

// Writes "0", "3DFACE", then for each code 10, 20, 30, 11, ... 33 the code line and the
// formatCoordinate text of the matching coordinate of `face`.
void writeQuad(OutputStream& out, const Face& face);
// writeQuad, writing a coordinate as the text it was read from when `read` holds that text and
// it is exactly its formatCoordinate text: the same bytes, without formatting them.
void writeQuad(OutputStream& out, const Face& face, EchoTexts& read);
// writeQuad with the layer and colour number of `layer` after "3DFACE", each that it has: "8"
// and the name, "62" and the number in decimal.
void writeQuad(OutputStream& out, const Face& face, const LayerAndColour& layer);

// Writes a 3DFACE like writeQuad whose twelve value lines are the single character "0". The
// report line that announces it is the driver's.
void writeExtraFace(OutputStream& out);

// Writes "0", "ENDSEC", "0" and "EOF" with no line end after "EOF".
void writeEntitiesFooter(OutputStream& out);

}  // namespace tessmend
