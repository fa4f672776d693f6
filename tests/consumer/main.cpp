// quadify IN.dxf OUT.dxf: joins the triangle pairs of one drawing's model space into quads,
// reading the drawing by its group codes, text or binary DXF.
#include <tessmend/convert.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quadify IN.dxf OUT.dxf\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    std::fclose(in);
    return 1;
  }
  tessmend::ConversionOptions options;
  options.reading = tessmend::Reading::codes;
  const tessmend::ConversionResult result = tessmend::convertDrawing(in, out, options);
  std::fclose(in);
  const bool closed = std::fclose(out) == 0;
  if (result.refused()) {
    // Not DXF there, cut short there, or an INSERT there that places too many faces.
    const bool cut = result.endsEarlyAt >= 0;
    const std::int64_t at = cut                          ? result.endsEarlyAt
                            : result.notGroupCodeAt >= 0 ? result.notGroupCodeAt
                                                         : result.placedFacesPastLimitAt;
    std::fprintf(stderr, "quadify: %s is refused at %s %lld\n", argv[1],
                 (cut ? result.endsEarlyInBinary : result.notGroupCodeInBinary) ? "byte" : "line",
                 static_cast<long long>(at));
    std::remove(argv[2]);
    return 1;
  }
  const int error = result.readError != 0 ? result.readError : result.writeError;
  if (error != 0 || !closed) {
    std::fprintf(stderr, "quadify: %s is incomplete: %s\n", argv[2],
                 error != 0 ? std::strerror(error) : "close failed");
    return 1;
  }
  std::printf("%lld triangles, %lld quads\n", static_cast<long long>(result.triangles),
              static_cast<long long>(result.quads));
  return 0;
}
