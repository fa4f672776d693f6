// libFuzzer target: the whole conversion of one input held in memory, as the batch driver runs
// it, checked for what must hold of every output whatever the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dxf/conversion.h"
#include "dxf/face_writer.h"
#include "dxf/format_coordinate.h"
#include "dxf/input_stream.h"
#include "dxf/output_stream.h"
#include "dxf/parse_coordinate.h"

namespace {

constexpr std::string_view kHeader = tessmend::kEntitiesHeaderText;
constexpr std::string_view kFooter = tessmend::kEntitiesFooterText;
constexpr std::string_view kFaceStart = "0\r\n3DFACE\r\n";
constexpr std::string_view kCodes[12] = {"10", "20", "30", "11", "21", "31",
                                         "12", "22", "32", "13", "23", "33"};

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "conversion fuzzer: %s\n", what);
  std::abort();
}

struct Conversion {
  std::string output;
  std::int64_t triangles = 0;
};

Conversion convert(const char* data, std::size_t size, std::size_t inputBlock,
                   std::size_t outputBlock, bool extraFace) {
  Conversion result;
  tessmend::InputStream in(data, size, inputBlock);
  tessmend::OutputStream out(&result.output, outputBlock);
  const tessmend::ConversionResult converted = tessmend::convertDrawing(in, out, extraFace);
  result.triangles = converted.triangles;
  require(converted.quads * 2 == converted.triangles, "quads are not half the triangles");
  require(converted.writeError == 0, "writing to memory failed");
  require(converted.readError == 0, "reading from memory failed");
  return result;
}

bool take(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

std::string_view takeLine(std::string_view& text) {
  const std::size_t end = text.find("\r\n");
  require(end != std::string_view::npos, "value line without its line end");
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 2);
  return line;
}

// Infinities are written in a form no coordinate text reads back as; every other value must
// survive being read again by the same program.
void requireReadsBack(std::string_view value) {
  require(value.size() <= tessmend::kCoordinateTextMax, "value text too long");
  if (value == "1.#INF" || value == "-1.#INF") return;
  const std::string text(value);
  const tessmend::CoordinateScan scan =
      tessmend::scanCoordinate(text.data(), text.data() + text.size());
  require(scan.ptr == text.data() + text.size(), "value text is not one whole number");
  require(tessmend::formatCoordinate(tessmend::parseCoordinate(text.c_str())) == text,
          "value text does not read back as itself");
}

void requireWellFormed(const Conversion& conversion, bool extraFace) {
  require(conversion.triangles >= 0 && conversion.triangles % 2 == 0, "odd triangle count");
  std::string_view body = conversion.output;
  require(take(body, kHeader), "output does not start with the header");
  require(body.size() >= kFooter.size() && body.substr(body.size() - kFooter.size()) == kFooter,
          "output does not end with the footer");
  body.remove_suffix(kFooter.size());
  const std::int64_t quads = conversion.triangles / 2;
  std::int64_t faces = 0;
  while (!body.empty()) {
    require(take(body, kFaceStart), "face does not start with 0 / 3DFACE");
    const bool extra = extraFace && faces == quads;
    for (std::string_view code : kCodes) {
      require(take(body, code) && take(body, "\r\n"), "group code line out of order");
      const std::string_view value = takeLine(body);
      if (extra) {
        require(value == "0", "extra face value is not 0");
      } else {
        requireReadsBack(value);
      }
    }
    ++faces;
  }
  require(faces == quads + (extraFace ? 1 : 0), "face count differs from the pairs read");
}

// Every triangle read was introduced by a "3DFACE" before the first Ctrl-Z.
std::int64_t faceNames(std::string_view input) {
  input = input.substr(0, input.find('\x1a'));
  std::int64_t count = 0;
  for (std::size_t at = input.find("3DFACE"); at != std::string_view::npos;
       at = input.find("3DFACE", at + 6)) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const char* data = reinterpret_cast<const char*>(bytes);
  const Conversion whole = convert(data, size, tessmend::InputStream::kDefaultCapacity,
                                   tessmend::OutputStream::kDefaultCapacity, false);
  requireWellFormed(whole, false);
  require(whole.triangles <= faceNames(std::string_view(data, size)),
          "more triangles than 3DFACE names");

  // Tiny input blocks put every block boundary the scanners handle (a CR LF split across two
  // blocks, a tag or a value line cut in two) somewhere in the input; the result must not move.
  const std::size_t block = size == 0 ? 1 : 1 + bytes[0] % 13;
  const Conversion pieces =
      convert(data, size, block, tessmend::OutputStream::kMinimumCapacity, true);
  requireWellFormed(pieces, true);
  require(pieces.triangles == whole.triangles, "block size changed the triangle count");
  const std::size_t quadsEnd = whole.output.size() - kFooter.size();
  require(pieces.output.compare(0, quadsEnd, whole.output, 0, quadsEnd) == 0,
          "block size changed the quads");

  // The public call on the same text writes the same bytes.
  std::string output = "stale";
  const tessmend::ConversionResult api =
      tessmend::convertDrawing(std::string_view(data, size), output, false);
  require(output == whole.output && api.triangles == whole.triangles,
          "the public call converts differently");
  return 0;
}
