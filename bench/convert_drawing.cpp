// Converts one drawing through the library with the reading the first argument names, so that
// bench/whole_file.py can time the two readings of the same drawing in the same run:
//
//     tessmend_convert_drawing scan|codes IN OUT
#include <tessmend/convert.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "scan") != 0 && std::strcmp(argv[1], "codes") != 0)) {
    std::fputs("usage: tessmend_convert_drawing scan|codes IN OUT\n", stderr);
    return 2;
  }
  std::FILE* in = std::fopen(argv[2], "rb");
  std::FILE* out = std::fopen(argv[3], "wb");
  if (in == nullptr || out == nullptr) {
    std::perror("tessmend_convert_drawing");
    return 1;
  }
  tessmend::ConversionOptions options;
  options.reading =
      std::strcmp(argv[1], "codes") == 0 ? tessmend::Reading::codes : tessmend::Reading::scan;
  const tessmend::ConversionResult result = tessmend::convertDrawing(in, out, options);
  std::fclose(in);
  const bool closed = std::fclose(out) == 0;
  std::printf("%lld quads\n", static_cast<long long>(result.quads));
  return result.readError == 0 && result.writeError == 0 && !result.refused() && closed ? 0 : 1;
}
