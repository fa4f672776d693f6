// The fast coordinate conversions against the plain library ones, over the cases where a shortcut
// is most likely to slip: powers of ten, texts halfway between doubles, the ends of the double
// range, and lines that the reader cannot take in place. The worked values and texts are checked
// by both routes in coordinate_test.cpp.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dxf/face_reader.h"
#include "dxf/face_writer.h"
#include "dxf/format_coordinate.h"
#include "dxf/input_stream.h"
#include "dxf/output_stream.h"
#include "dxf/parse_coordinate.h"
#include "support/bits.h"
#include "support/coordinate_reference.h"
#include "support/plain_reader.h"

namespace tessmend {
namespace {

using tessmend_test::formatCoordinateReferenceTo;
using tessmend_test::scanCoordinateReference;

using tessmend_test::bitsOf;

std::string referenceText(double value) {
  char text[kCoordinateTextMax];
  return std::string(text, formatCoordinateReferenceTo(text, value));
}

// Formats `value` both ways and parses its 17-digit text both ways.
void expectAgreement(double value) {
  SCOPED_TRACE(referenceText(value));
  EXPECT_EQ(formatCoordinate(value), referenceText(value));
  char text[40];
  const int size = std::snprintf(text, sizeof text, "%.16e", value);
  const CoordinateScan fast = scanCoordinate(text, text + size);
  const CoordinateScan plain = scanCoordinateReference(text, text + size);
  EXPECT_EQ(bitsOf(fast.value), bitsOf(plain.value));
  EXPECT_EQ(fast.ptr, plain.ptr);
}

TEST(FastPaths, PowersOfTenAndTheirNeighbours) {
  for (int q = -323; q <= 308; ++q) {
    const double power = std::pow(10.0, q);
    for (double value : {power, std::nextafter(power, 0.0), std::nextafter(power, HUGE_VAL)}) {
      expectAgreement(value);
      expectAgreement(-value);
    }
  }
}

TEST(FastPaths, EndsOfTheRange) {
  const double minNormal = DBL_MIN;
  const double minSubnormal = std::numeric_limits<double>::denorm_min();
  for (double value : {minSubnormal, 2 * minSubnormal, std::nextafter(minNormal, 0.0), minNormal,
                       std::nextafter(minNormal, 1.0), DBL_MAX, std::nextafter(DBL_MAX, 0.0),
                       9007199254740992.0, 9007199254740993.0, 4503599627370496.5}) {
    expectAgreement(value);
  }
}

// Values whose 18th significant digit is a 5 with nothing after it in the text: the nearest
// double lies just above or below the rounding boundary of the 17-digit form.
TEST(FastPaths, HalfwayLookingValues) {
  const char* const texts[] = {
      "0.123456789012345675",    "1.000000000000000005",    "9.999999999999999950",
      "2.500000000000000005",    "123456.789012345675",     "4503599627370496.5",
      "9007199254740993",        "1.7976931348623157e308",  "5e-324",
      "2.2250738585072014e-308", "4.9406564584124655e-324", "8.5070591730234615e37",
      "0.00000000000000000015",
  };
  for (const char* text : texts) {
    double value = scanCoordinateReference(text, text + std::strlen(text)).value;
    expectAgreement(value);
    for (int i = 0; i < 4; ++i) {
      value = std::nextafter(value, HUGE_VAL);
      expectAgreement(value);
    }
  }
}

TEST(FastParse, PowersOfTenTexts) {
  for (int q = -350; q <= 350; ++q) {
    for (const char* mantissa : {"1", "9.999999999999999", "1.0000000000000001", "4.5"}) {
      const std::string text = std::string(mantissa) + "e" + std::to_string(q);
      SCOPED_TRACE(text);
      const char* const last = text.data() + text.size();
      const CoordinateScan fast = scanCoordinate(text.data(), last);
      const CoordinateScan plain = scanCoordinateReference(text.data(), last);
      EXPECT_EQ(bitsOf(fast.value), bitsOf(plain.value));
      EXPECT_EQ(fast.ptr, plain.ptr);
    }
  }
}

// A value line may straddle the reader's window, be longer than any window, or end the input;
// at every window size the faces read must be the plain reading's.
TEST(FastReader, FacesDoNotDependOnTheWindow) {
  std::string drawing;
  const std::string values[] = {"12.5",
                                "  -0.75",
                                "",
                                "1e5\r",
                                "0." + std::string(5000, '0') + "1",
                                "1" + std::string(4100, '0'),
                                "98765.4321",
                                "7",
                                "-3.25e-2",
                                "123456789.12345678",
                                "1.7976931348623157e308",
                                "4.",
                                std::string(4096, '0') + "1.5",
                                "1" + std::string(4096, '0') + "e-4096"};
  constexpr int kValues = sizeof values / sizeof values[0];
  const char* const codes[] = {"10", "20", "30", "11", "21", "31",
                               "12", "22", "32", "13", "23", "33"};
  // Triangles sharing no corner keep the first one's third corner and the second one's first;
  // a face for every value puts each value in a kept corner at least once.
  for (int face = 0; face < kValues; ++face) {
    drawing += "  0\n3DFACE\n  8\n0\n";
    for (int i = 0; i < 12; ++i)
      drawing += std::string(" ") + codes[i] + "\n" + values[(i + face) % kValues] + "\n";
  }
  drawing += "  0\n3DFACE\n 10\n5.5";  // the last face ends inside its first value

  auto readAll = [&](std::size_t capacity) {
    InputStream in(drawing.data(), drawing.size(), capacity);
    std::vector<std::string> quads;
    Face quad;
    while (readFacePair(in, quad) == 1) {
      quads.push_back(tessmend_test::exactText({{{quad.p0.x, quad.p0.y, quad.p0.z},
                                                 {quad.p1.x, quad.p1.y, quad.p1.z},
                                                 {quad.p2.x, quad.p2.y, quad.p2.z},
                                                 {quad.p3.x, quad.p3.y, quad.p3.z}}}));
    }
    return quads;
  };
  std::vector<std::string> expected;
  for (const tessmend_test::PlainQuad& quad : tessmend_test::plainQuads(drawing)) {
    expected.push_back(tessmend_test::exactText(quad));
  }
  ASSERT_EQ(expected.size(), std::size_t{kValues / 2});
  for (std::size_t capacity :
       {1, 2, 3, 5, 7, 8, 9, 13, 16, 17, 31, 64, 4095, 4096, 4097, 5003, 1 << 20}) {
    SCOPED_TRACE(capacity);
    EXPECT_EQ(readAll(capacity), expected);
  }
}

// The writer reuses texts of values it wrote recently; reused or not, every value line must be
// formatCoordinate's text, whatever was written in that place of the buffer before.
TEST(FastWriter, QuadsMatchFormattedValues) {
  // Texts of many lengths, and values one unit in the last place from others.
  const double values[] = {1.0,
                           -0.0,
                           0.1,
                           123.456,
                           -2.75,
                           1e20,
                           1.0 / 3.0,
                           -1e-300,
                           5e-324,
                           1.7976931348623157e308,
                           0.5,
                           1234567.891,
                           -40.6213,
                           1e19,
                           0.3,
                           0.30000000000000004,
                           0.1000000000000000194};
  const char* const codes[] = {"10", "20", "30", "11", "21", "31",
                               "12", "22", "32", "13", "23", "33"};
  std::string written;
  std::string expected;
  {
    OutputStream out(&written, OutputStream::kMinimumCapacity);
    for (int quad = 0; quad < 200; ++quad) {
      Face face;
      double* const fields[12] = {&face.p0.x, &face.p0.y, &face.p0.z, &face.p1.x,
                                  &face.p1.y, &face.p1.z, &face.p2.x, &face.p2.y,
                                  &face.p2.z, &face.p3.x, &face.p3.y, &face.p3.z};
      expected += "0\r\n3DFACE\r\n";
      for (int i = 0; i < 12; ++i) {
        *fields[i] = values[(quad * 7 + i * (quad % 5 + 1)) % 17];
        expected += std::string(codes[i]) + "\r\n" + formatCoordinate(*fields[i]) + "\r\n";
      }
      writeQuad(out, face);
    }
    out.flush();
  }
  EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace tessmend
