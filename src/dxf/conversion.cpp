#include "dxf/conversion.h"

#include <cassert>
#include <cerrno>
#include <utility>

#include "dxf/code_reader.h"
#include "dxf/face_reader.h"
#include "dxf/face_writer.h"
#include "dxf/model_space.h"
#include "geometry/face.h"

namespace tessmend {
namespace {

// Ends the output of a scanned drawing and takes both streams' errors into `result`.
void endScannedOutput(InputStream& in, OutputStream& out, bool extraFace,
                      ConversionResult& result) {
  if (extraFace) writeExtraFace(out);
  // The footer goes out even after a failure, so that what did get written ends like a drawing;
  // the caller learns from the errors that it is incomplete.
  writeEntitiesFooter(out);
  out.flush();
  result.readError = in.error();
  result.writeError = out.error();
}

// The faces that `next(face, tag)` gives, each with what the output keeps of it (`Tag`), joined
// as `pairing` joins them and handed to `write(face, tag)` with the tag of the first face read
// of each. Counts the faces read that count as read, and returns the count of faces written.
template <typename Tag, typename Next, typename Write>
std::int64_t pairFaces(Pairing pairing, Next next, Write write, std::int64_t& read) {
  std::int64_t written = 0;
  Face held;
  Tag heldTag{};
  bool holding = false;
  Face face;
  Tag tag{};
  while (next(face, tag)) {
    ++read;
    if (!holding) {
      held = face;
      heldTag = std::move(tag);
      holding = true;
      continue;
    }
    ++written;
    if (pairing == Pairing::inTwos || held.sharesEdgeWith(face)) {
      write(held.mergeTriangles(face), heldTag);
      holding = false;
      continue;
    }
    write(held, heldTag);
    held = face;
    heldTag = std::move(tag);
  }
  if (holding && pairing == Pairing::sharedEdge) {
    write(held, heldTag);
    ++written;
  } else if (holding) {
    --read;  // the odd last face is dropped, and not counted
  }
  return written;
}

// Nothing kept of a face beyond its corners.
struct NoTag {};

// The scan with a pairing other than in twos.
ConversionResult convertScannedFaces(InputStream& in, OutputStream& out,
                                     const ConversionOptions& options) {
  ConversionResult result;
  writeEntitiesHeader(out);
  result.quads = pairFaces<NoTag>(
      options.pairing, [&](Face& face, NoTag&) { return readFace(in, face) == 1; },
      [&](const Face& face, NoTag&) { writeQuad(out, face, in.echoTexts()); }, result.triangles);
  endScannedOutput(in, out, options.extraFace, result);
  return result;
}

// The faces of model space joined and written as `options` asks where that is not the plain
// pairing in twos; returns the count of faces written.
std::int64_t writeModelSpaceFaces(ModelSpaceFaces& faces, OutputStream& out,
                                  const ConversionOptions& options, std::int64_t& read) {
  if (options.keepLayers) faces.keepLayers();
  const auto next = [&](Face& face, LayerAndColour& layer) {
    if (faces.next(face) != NextFace::kFace) return false;
    if (options.keepLayers) layer = faces.layerAndColour();
    return true;
  };
  const auto write = [&](const Face& face, const LayerAndColour& layer) {
    if (options.keepLayers) {
      writeQuad(out, face, layer);
    } else {
      writeQuad(out, face);
    }
  };
  return pairFaces<LayerAndColour>(options.pairing, next, write, read);
}

}  // namespace

ConversionResult convertDrawing(InputStream& in, OutputStream& out, bool extraFace) {
  ConversionResult result;
  writeEntitiesHeader(out);
  Face quad;
  while (readFacePair(in, quad) == 1) {
    result.triangles += 2;
    writeQuad(out, quad, in.echoTexts());
  }
  result.quads = result.triangles / 2;
  endScannedOutput(in, out, extraFace, result);
  return result;
}

ConversionResult convertDrawing(InputStream& in, OutputStream& out,
                                const ConversionOptions& options) {
  if (options.reading == Reading::scan) {
    return options.pairing == Pairing::inTwos ? convertDrawing(in, out, options.extraFace)
                                              : convertScannedFaces(in, out, options);
  }
  ConversionResult result;
  writeEntitiesHeader(out);
  CodeReader groups(in);
  ModelSpaceFaces faces(groups, options.placedFacesLimit);
  std::int64_t written = -1;  // counted where the faces are not merely taken in twos
  if (options.pairing == Pairing::inTwos && !options.keepLayers) {
    Face first;
    Face second;
    while (faces.next(first) == NextFace::kFace && faces.next(second) == NextFace::kFace) {
      result.triangles += 2;
      writeQuad(out, first.mergeTriangles(second), in.echoTexts());
    }
  } else {
    written = writeModelSpaceFaces(faces, out, options, result.triangles);
  }
  if (groups.notGroupCodeAt() >= 0) {
    // Not DXF: nothing of it counts as converted, and the caller keeps no part of the output.
    // A file may have had quads written before the reading stopped; no more follow.
    result.triangles = 0;
    result.notGroupCodeAt = groups.notGroupCodeAt();
    result.notGroupCodeInBinary = groups.binary();
  } else if (faces.pastLimit().at >= 0) {
    // Refused as a drawing that is not DXF is.
    result.triangles = 0;
    result.placedFacesPastLimitAt = faces.pastLimit().at;
    result.placedFacesLimit = faces.pastLimit().limit;
    result.notGroupCodeInBinary = groups.binary();
  } else if (faces.endsEarlyAt() >= 0) {
    // Cut short: refused as a drawing that is not DXF is.
    result.triangles = 0;
    result.endsEarlyAt = faces.endsEarlyAt();
    result.endsEarlyInBinary = groups.binary();
  } else if (options.extraFace) {
    writeExtraFace(out);
  }
  result.quads = written < 0 || result.refused() ? result.triangles / 2 : written;
  writeEntitiesFooter(out);
  out.flush();
  result.readError = in.error();
  result.writeError = out.error();
  return result;
}

ConversionResult convertDrawing(std::FILE* in, std::FILE* out, const ConversionOptions& options) {
  if (in == nullptr || out == nullptr) return convertDrawing(in, out, options.extraFace);
  InputStream input(in);
  OutputStream output(out);
  return convertDrawing(input, output, options);
}

ConversionResult convertDrawing(std::string_view in, std::string& out,
                                const ConversionOptions& options) {
  out.clear();
  ConversionResult result;
  {
    InputStream input(in.data(), in.size());
    OutputStream output(&out);
    result = convertDrawing(input, output, options);
  }
  // In memory the output of a drawing that is not DXF, or not whole, can be only the header and
  // the footer.
  if (result.refused()) {
    out.assign(kEntitiesHeaderText);
    out.append(kEntitiesFooterText);
  }
  return result;
}

ConversionResult convertDrawing(std::FILE* in, std::FILE* out, bool extraFace) {
  // A missing file is the caller's mistake, but an embedding program must not crash on it.
  if (in == nullptr || out == nullptr) {
    ConversionResult missing;
    missing.readError = in == nullptr ? EINVAL : 0;
    missing.writeError = out == nullptr ? EINVAL : 0;
    return missing;
  }
  InputStream input(in);
  OutputStream output(out);
  return convertDrawing(input, output, extraFace);
}

ConversionResult convertDrawing(std::string_view in, std::string& out, bool extraFace) {
  out.clear();
  InputStream input(in.data(), in.size());
  OutputStream output(&out);
  return convertDrawing(input, output, extraFace);
}

const char* readingName(Reading reading) {
  switch (reading) {
    case Reading::scan:
      return "scan";
    case Reading::codes:
      return "codes";
  }
  assert(false && "a reading without a name");
  return "scan";
}

NamedReading readingNamed(std::string_view name) {
  for (const Reading reading : kReadings) {
    if (name == readingName(reading)) return {true, reading};
  }
  return {};
}

const char* pairingName(Pairing pairing) {
  switch (pairing) {
    case Pairing::inTwos:
      return "in-twos";
    case Pairing::sharedEdge:
      return "shared-edge";
  }
  assert(false && "a pairing without a name");
  return "in-twos";
}

NamedPairing pairingNamed(std::string_view name) {
  for (const Pairing pairing : kPairings) {
    if (name == pairingName(pairing)) return {true, pairing};
  }
  return {};
}

}  // namespace tessmend
