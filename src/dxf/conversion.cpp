#include "dxf/conversion.h"

#include <cerrno>

#include "dxf/face_reader.h"
#include "dxf/face_writer.h"
#include "geometry/face.h"

namespace tessmend {

ConversionResult convertDrawing(InputStream& in, OutputStream& out, bool extraFace) {
  ConversionResult result;
  writeEntitiesHeader(out);
  Face quad;
  while (readFacePair(in, quad) == 1) {
    result.triangles += 2;
    writeQuad(out, quad);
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
  // STAND-IN until the group-code reading lands: every reading scans.
  return convertDrawing(in, out, options.extraFace);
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
  InputStream input(in.data(), in.size());
  OutputStream output(&out);
  return convertDrawing(input, output, options);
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

}  // namespace tessmend
