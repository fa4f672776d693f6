#include "dxf/conversion.h"

#include <cassert>
#include <cerrno>

#include "dxf/code_reader.h"
#include "dxf/face_reader.h"
#include "dxf/face_writer.h"
#include "dxf/model_space.h"
#include "geometry/face.h"

namespace tessmend {

ConversionResult convertDrawing(InputStream& in, OutputStream& out, bool extraFace) {
  ConversionResult result;
  writeEntitiesHeader(out);
  Face quad;
  while (readFacePair(in, quad) == 1) {
    result.triangles += 2;
    writeQuad(out, quad, in.echoTexts());
  }
  result.quads = result.triangles / 2;
  if (extraFace) writeExtraFace(out);
  // The footer goes out even after a failure, so that what did get written ends like a drawing;
  // the caller learns from the errors that it is incomplete.
  writeEntitiesFooter(out);
  out.flush();
  result.readError = in.error();
  result.writeError = out.error();
  return result;
}

ConversionResult convertDrawing(InputStream& in, OutputStream& out,
                                const ConversionOptions& options) {
  if (options.reading == Reading::scan) return convertDrawing(in, out, options.extraFace);
  ConversionResult result;
  writeEntitiesHeader(out);
  CodeReader groups(in);
  ModelSpaceFaces faces(groups, options.placedFacesLimit);
  Face first;
  Face second;
  while (faces.next(first) == NextFace::kFace && faces.next(second) == NextFace::kFace) {
    result.triangles += 2;
    writeQuad(out, first.mergeTriangles(second), in.echoTexts());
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
  result.quads = result.triangles / 2;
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

}  // namespace tessmend
