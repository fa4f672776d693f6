// quadify IN.dxf OUT.dxf: joins the triangle pairs of one drawing into quads.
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
  const tessmend::ConversionResult result = tessmend::convertDrawing(in, out, false);
  std::fclose(in);
  const bool closed = std::fclose(out) == 0;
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
