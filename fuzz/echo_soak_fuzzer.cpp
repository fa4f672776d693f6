// libFuzzer target, and the long randomized comparison: each fast route of the value read and
// write against the plain one. The input is read as a number text of its own, and its first
// bytes seed many generated values, whose formatted, shortest, 15- to 17-digit, six-decimal and
// nearly-right texts are each
//   - scanned by scanCoordinate with and without the digits it tells, and by the library
//     (the same value bits and stopping point, and digits that describe the text);
//   - kept by the reader's table of texts and echoed: an echoed text is exactly the text the
//     plain library formatting writes, and so is a text isFormattedText accepts;
//   - and written into a drawing that the whole conversion must turn into the bytes the plain
//     reading and the plain formatting give.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "dxf/conversion.h"
#include "dxf/echo_texts.h"
#include "dxf/face_writer.h"
#include "dxf/format_coordinate.h"
#include "dxf/parse_coordinate.h"
#include "support/bits.h"
#include "support/coordinate_reference.h"
#include "support/plain_reader.h"

namespace {

void require(bool holds, const char* what, std::string_view subject) {
  if (holds) return;
  std::fprintf(stderr, "echo soak: %s: \"%.*s\"\n", what,
               static_cast<int>(subject.size() < 200 ? subject.size() : 200), subject.data());
  std::abort();
}

using tessmend_test::bitsOf;

std::string plainText(double value) {
  char text[tessmend::kCoordinateTextMax];
  return std::string(text, tessmend_test::formatCoordinateReferenceTo(text, value));
}

// What a CoordinateDigits says of the number at [number, end) (after any sign), worked out from
// the characters themselves.
void requireDigitsDescribe(const tessmend::CoordinateDigits& told, const char* number,
                           const char* end, std::string_view text) {
  if (told.integerDigits < 0) return;
  const int length = static_cast<int>(end - number);
  require(told.integerDigits + (told.point ? 1 : 0) + told.fractionDigits == length,
          "digit counts do not add up to the number", text);
  std::uint64_t w = 0;
  for (const char* p = number; p != end; ++p) {
    if (*p == '.') {
      require(told.point && p - number == told.integerDigits, "point misplaced", text);
      continue;
    }
    require(*p >= '0' && *p <= '9', "told digits of a number with an exponent", text);
    w = w * 10 + static_cast<unsigned>(*p - '0');
  }
  require(w == told.digits, "told digits differ from the text", text);
}

// A fresh table now and then: a table that mostly cannot echo stops trying, and the comparison
// must go on. Most of a value's texts below are not the formatted one, which alone would keep a
// fresh table from being made at all, so each starts with formatted texts.
std::unique_ptr<tessmend::EchoTexts> madeTable() {
  auto texts = std::make_unique<tessmend::EchoTexts>();
  const std::string line = "0.5\r\n 20\r\n" + std::string(tessmend::EchoTexts::kCopySize, '0');
  for (unsigned i = 0; i < tessmend::EchoTexts::kLook; ++i) {
    tessmend::scanCoordinateKeepingText(line.data(), line.data() + line.size(), *texts);
  }
  require(texts->holdsTable(), "formatted texts did not make the table", line);
  return texts;
}

struct Table {
  std::unique_ptr<tessmend::EchoTexts> texts = madeTable();
  unsigned calls = 0;
  tessmend::EchoTexts& get() {
    if (++calls == tessmend::EchoTexts::kTrial / 2) {
      texts = madeTable();
      calls = 0;
    }
    return *texts;
  }
};

// One text through every route; `echoed` counts the texts echoed.
void checkText(std::string_view text, Table& table, std::uint64_t& echoed) {
  // As the reader sees it: the line end and the next group code after the number, so that the
  // scanners read whole words and the table can copy its fixed size.
  std::string line(text);
  line += "\r\n 20\r\n123.25\r\n 30\r\n-4.5\r\n";
  const char* const first = line.data();
  const char* const last = first + line.size();
  const tessmend::CoordinateScan plain = tessmend::scanCoordinate(first, last);
  tessmend::CoordinateDigits told{};
  const tessmend::CoordinateScan telling = tessmend::scanCoordinate(first, last, told);
  const tessmend::CoordinateScan library = tessmend_test::scanCoordinateReference(first, last);
  require(bitsOf(plain.value) == bitsOf(library.value) && plain.ptr == library.ptr,
          "scan differs from the library", text);
  require(bitsOf(telling.value) == bitsOf(plain.value) && telling.ptr == plain.ptr,
          "scan telling digits differs from the scan", text);
  const char* number = first;
  while (number != plain.ptr && (*number == ' ' || (*number >= '\t' && *number <= '\r'))) {
    ++number;
  }
  const char* const start = number;  // the number's first character, its sign included
  if (number != plain.ptr && (*number == '+' || *number == '-')) ++number;
  requireDigitsDescribe(told, number, plain.ptr, text);

  if (plain.ptr == first) return;
  const std::string_view numberText(start, static_cast<std::size_t>(plain.ptr - start));
  const std::string expected = plainText(plain.value);
  if (tessmend::isFormattedText(numberText.data(), numberText.size(), plain.value)) {
    require(numberText == expected, "a text taken as formatted is not", text);
  }
  if (last - start < static_cast<std::ptrdiff_t>(tessmend::EchoTexts::kCopySize)) return;
  tessmend::EchoTexts& texts = table.get();
  const tessmend::CoordinateScan kept = tessmend::scanCoordinateKeepingText(start, last, texts);
  require(bitsOf(kept.value) == bitsOf(plain.value) && kept.ptr == plain.ptr,
          "scan keeping the text differs from the scan", text);
  char out[tessmend::kCoordinateTextMax];
  if (const char* end = texts.echo(out, plain.value)) {
    require(std::string_view(out, static_cast<std::size_t>(end - out)) == expected,
            "an echoed text is not the formatted one", text);
    ++echoed;
  }
}

// The texts a value may be written as in a drawing: the formatted one, the library's shortest,
// 15 to 17 digits, six decimals, one unit off in the last digit, a trailing zero, a plus sign.
std::vector<std::string> textsOf(double value) {
  std::vector<std::string> texts;
  const std::string formatted = plainText(value);
  texts.push_back(formatted);
  char buffer[64];
  const std::to_chars_result shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
  texts.emplace_back(buffer, shortest.ptr);
  for (const char* format : {"%.17g", "%.16g", "%.15g", "%.6f", "%.17f"}) {
    const int size = std::snprintf(buffer, sizeof buffer, format, value);
    if (size > 0 && size < static_cast<int>(sizeof buffer)) texts.emplace_back(buffer, size);
  }
  const std::size_t lastDigit = formatted.find_last_of("0123456789");
  if (lastDigit != std::string::npos && formatted.find('e') == std::string::npos) {
    std::string up = formatted;
    std::string down = formatted;
    up[lastDigit] = up[lastDigit] == '9' ? '8' : static_cast<char>(up[lastDigit] + 1);
    down[lastDigit] = down[lastDigit] == '0' ? '1' : static_cast<char>(down[lastDigit] - 1);
    texts.push_back(up);
    texts.push_back(down);
    texts.push_back(formatted + "0");
    texts.push_back("+" + formatted);
  }
  return texts;
}

// Mostly the values the plain forms hold, 0.1 up to 10^17, with 0.1 to 1 (the form "0.D") and
// 1 to 10^7 (coordinates of ordinary size) most often; then any finite double.
double draw(std::mt19937_64& random) {
  const std::uint64_t kind = random() % 8;
  const double unit = static_cast<double>(random() >> 11) / 9007199254740992.0;
  switch (kind) {
    case 0:
    case 1:
      return 0.1 + 0.9 * unit;
    case 2:
    case 3:
      return std::ldexp(1.0 + unit, static_cast<int>(random() % 24));
    case 4:
      return -std::pow(10.0, 17.0 * unit - 1.0);
    case 5:
      return std::round(unit * 1e6) / std::pow(10.0, static_cast<double>(random() % 7));
    case 6: {
      // Neighbours of the powers of ten, where the decade of the rounded value changes.
      const double power = std::pow(10.0, static_cast<double>(random() % 18) - 1.0);
      const int steps = static_cast<int>(random() % 5) - 2;
      double value = power;
      for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) {
        value = std::nextafter(value, steps < 0 ? 0.0 : HUGE_VAL);
      }
      return value;
    }
    default: {
      std::uint64_t bits = random();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return std::isfinite(value) ? value : unit;
    }
  }
}

// Two triangles sharing an edge, every coordinate written as one of the texts, in CR LF lines;
// the whole conversion against the plain reading and the plain formatting.
void checkDrawing(const std::vector<std::string>& texts, std::mt19937_64& random) {
  static constexpr const char* kCodes[12] = {"10", "20", "30", "11", "21", "31",
                                             "12", "22", "32", "13", "23", "33"};
  std::string drawing = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  std::string corners[4][3];
  for (auto& corner : corners) {
    for (auto& coordinate : corner) coordinate = texts[random() % texts.size()];
  }
  const int faces[2][4] = {{0, 1, 2, 2}, {0, 2, 3, 3}};
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& face : faces) {
      drawing += "  0\r\n3DFACE\r\n  8\r\n0\r\n";
      for (int i = 0; i < 12; ++i) {
        drawing += std::string(" ") + kCodes[i] + "\r\n" + corners[face[i / 3]][i % 3] + "\r\n";
      }
    }
  }
  drawing += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

  std::string expected(tessmend::kEntitiesHeaderText);
  for (const tessmend_test::PlainQuad& quad : tessmend_test::plainQuads(drawing)) {
    expected += "0\r\n3DFACE\r\n";
    for (std::size_t i = 0; i < 12; ++i) {
      expected += std::string(kCodes[i]) + "\r\n" + plainText(quad[i / 3][i % 3]) + "\r\n";
    }
  }
  expected += tessmend::kEntitiesFooterText;
  std::string output;
  tessmend::convertDrawing(drawing, output, false);
  require(output == expected, "the conversion differs from the plain one", drawing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  Table table;
  std::uint64_t echoed = 0;
  checkText(input.substr(0, 64), table, echoed);
  if (size < 8) return 0;
  std::uint64_t seed;
  std::memcpy(&seed, bytes, sizeof seed);
  std::mt19937_64 random(seed);
  // A few bytes more say how many values; the replayed seeds and the long run set it high.
  const std::size_t values =
      size >= 10 ? 1 + static_cast<std::size_t>(bytes[8] | bytes[9] << 8) % 4096 : 64;
  std::vector<std::string> drawingTexts;
  for (std::size_t i = 0; i < values; ++i) {
    const double value = draw(random);
    const std::vector<std::string> texts = textsOf(value);
    for (const std::string& text : texts) checkText(text, table, echoed);
    drawingTexts.insert(drawingTexts.end(), texts.begin(), texts.end());
    if (drawingTexts.size() >= 64) {
      checkDrawing(drawingTexts, random);
      drawingTexts.clear();
    }
  }
  if (!drawingTexts.empty()) checkDrawing(drawingTexts, random);
  // Most values drawn lie where the formatted text is the plain form, and that text echoes
  // unless its value is a tie: a route that never echoes would pass every other check.
  require(values < 64 || echoed > values / 4, "too few texts echoed", input.substr(0, 16));
  return 0;
}
