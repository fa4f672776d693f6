// What both group-code fuzz targets hold the pairings and the keeping of layers to, on any
// drawing: the pairing by shared edges keeps every face the reading gives, refuses what the
// pairing in twos refuses, and writes faces that are merged pairs or faces as they stand; the
// layers and colours kept add their lines after "3DFACE" and change nothing else of the output.
#pragma once

#include <string>
#include <string_view>

#include "code_reader_check.h"
#include "dxf/conversion.h"

namespace tessmend_fuzz {

// `output` without the layer and colour lines that keeping them puts after each "3DFACE": "8"
// and its name, then "62" and its number, each where present.
inline std::string withoutLayers(std::string_view output) {
  constexpr std::string_view kStart = "0\r\n3DFACE\r\n";
  std::string plain;
  for (std::size_t at = 0;;) {
    const std::size_t face = output.find(kStart, at);
    plain.append(output.substr(at, face == std::string_view::npos ? face : face - at));
    if (face == std::string_view::npos) return plain;
    plain.append(kStart);
    at = face + kStart.size();
    for (const std::string_view code : {std::string_view("8\r\n"), std::string_view("62\r\n")}) {
      if (output.substr(at, code.size()) != code) continue;
      const std::size_t end = output.find("\r\n", at + code.size());
      require(end != std::string_view::npos, "a layer or colour line without its end");
      at = end + 2;
    }
  }
}

inline void checkPairingsAndLayers(std::string_view data) {
  tessmend::ConversionOptions options;
  options.reading = tessmend::Reading::codes;
  std::string inTwos;
  const tessmend::ConversionResult twos = tessmend::convertDrawing(data, inTwos, options);
  options.pairing = tessmend::Pairing::sharedEdge;
  std::string byEdges;
  const tessmend::ConversionResult edges = tessmend::convertDrawing(data, byEdges, options);
  require(edges.refused() == twos.refused(), "the pairings refuse otherwise");
  if (!twos.refused()) {
    // In twos an odd last face is not counted; by shared edges every face is.
    require(twos.triangles == edges.triangles / 2 * 2, "the pairings read other faces");
    require(edges.quads <= edges.triangles && 2 * edges.quads >= edges.triangles,
            "faces written are neither merged pairs nor faces as they stand");
  }
  for (const tessmend::Pairing pairing : tessmend::kPairings) {
    options.pairing = pairing;
    options.keepLayers = false;
    std::string plain;
    const tessmend::ConversionResult without = tessmend::convertDrawing(data, plain, options);
    options.keepLayers = true;
    std::string layered;
    const tessmend::ConversionResult with = tessmend::convertDrawing(data, layered, options);
    require(with.quads == without.quads && with.triangles == without.triangles &&
                with.refused() == without.refused(),
            "keeping layers reads other faces");
    require(withoutLayers(layered) == plain, "keeping layers changes more than its lines");
  }
}

}  // namespace tessmend_fuzz
