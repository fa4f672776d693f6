// The fast coordinate conversions against the plain library ones, over the cases where a shortcut
// is most likely to slip: powers of ten, texts halfway between doubles, the ends of the double
// range, and lines that the reader cannot take in place. The worked values and texts are checked
// by both routes in coordinate_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dxf/conversion.h"
#include "dxf/echo_texts.h"
#include "dxf/face_reader.h"
#include "dxf/face_writer.h"
#include "dxf/format_coordinate.h"
#include "dxf/input_stream.h"
#include "dxf/output_stream.h"
#include "dxf/parse_coordinate.h"
#include "dxf/recent_lines.h"
#include "dxf/recent_texts.h"
#include "dxf/value_line_in_place.h"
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
  const std::size_t capacities[] = {1,  2,  3,  5,    7,    8,    9,    13,     16,
                                    17, 31, 64, 4095, 4096, 4097, 5003, 1 << 20};
  for (std::size_t capacity : capacities) {
    SCOPED_TRACE(capacity);
    EXPECT_EQ(readAll(capacity), expected);
  }
}

// More values than the table of recent texts has slots, each written again a table later: a slot
// gives its text only for its own value, whatever it held before.
TEST(FastWriter, RecentTextsAreTheFormattedTextsOfTheirOwnValues) {
  RecentTexts recent;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < 3 * RecentTexts::kSlots; ++i) {
      const double value = static_cast<double>(i % (2 * RecentTexts::kSlots)) * 0.1 + 1e-3;
      char text[kCoordinateTextMax];
      ASSERT_EQ(std::string(text, recent.put(text, value)), formatCoordinate(value)) << i;
    }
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

// A text is echoed only when it is formatCoordinate's own text: the plain forms from 0.1 up to
// 10^17, with the value's 17-digit rounding decided without a tie.
TEST(EchoedText, OnlyTheFormattedTextIsTakenAsFormatted) {
  struct Case {
    const char* text;
    double value;
    bool formatted;
  };
  const Case cases[] = {
      {"0.5", 0.5, true},
      {"0.33333333333333331", 1.0 / 3.0, true},  // 0.D with 17 fraction digits
      {"0.3333333333333333", 1.0 / 3.0, false},
      {"0.10000000000000001", 0.1, true},
      {"0.1", 0.1, false},
      {"-0.75", -0.75, true},
      {"-0.75", 0.75, false},
      {"0.75", -0.75, false},
      {"1.", 1.0, true},
      {"100.", 100.0, true},
      {"100", 100.0, false},
      {"100.0", 100.0, false},
      {"1.50", 1.5, false},
      {"+1.5", 1.5, false},
      {"01.5", 1.5, false},
      {".5", 0.5, false},
      {"00.5", 0.5, false},
      {"1.5e0", 1.5, false},
      {"123.456", 123.456, true},
      {"1234567.8910000001", 1234567.891, true},
      {"1234567.891", 1234567.891, false},
      {"12345678901234568.", 12345678901234568.0, true},  // P = 17
      {"12345678901234567.", 12345678901234568.0, false},
      {"99999999999999984.", 99999999999999984.0, true},
      {"100000000000000000.", 1e17, false},  // P = 18: not taken
      {"10.", 10.0, true},
      {"10.000000000000002", 10.000000000000002, true},
      {"9.9999999999999982", 9.9999999999999982, true},
      {"1.0000000000000002", 1.0000000000000002, true},
      {"0.99999999999999989", 0.99999999999999989, true},
      // An exact tie in the 18th digit is left to formatting.
      {"123456789012345.63", 123456789012345.625, false},
      {"123456789012345.62", 123456789012345.625, false},
      {"0.05", 0.05, false},
      {"5.0000000000000003e-002", 0.05, false},
      {"0.", 0.0, false},
      {"-0.", -0.0, false},
      {"1.#INF", HUGE_VAL, false},
      {"", 0.0, false},
      {"-", -0.0, false},
      {"0.333333333333333310", 1.0 / 3.0, false},  // 21 characters
      // Values far from the digits whose scaled products, cut to 64 bits, would be them.
      {"0.84867852671346762", 554.25100073800002, false},
      {"0.27735607742672488", 1107.0820004999998, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isFormattedText(c.text, std::strlen(c.text), c.value), c.formatted);
    if (c.formatted) {
      EXPECT_EQ(formatCoordinate(c.value), c.text);
    }
  }
}

// Reads `number` as the reader sees it, with the next group code after it, keeping its text in
// `texts`; it must read as `value` and stop at its end.
void keepText(EchoTexts& texts, const std::string& number, double value) {
  const std::string line = number + "\r\n 20\r\n" + std::string(EchoTexts::kCopySize, '0');
  const CoordinateScan scan =
      scanCoordinateKeepingText(line.data(), line.data() + line.size(), texts);
  ASSERT_EQ(bitsOf(scan.value), bitsOf(value)) << number;
  ASSERT_EQ(scan.ptr, line.data() + number.size()) << number;
}

// The table of kept texts is made only when the first kLook texts of the plain form are mostly
// formatCoordinate's own, so that a drawing written with fewer digits costs none of its memory;
// texts of other forms do not count. Once made, it echoes what it keeps until the first kTrial
// calls show that echoing does not pay.
TEST(EchoedText, TheTableIsMadeWhenTheFirstPlainTextsWouldEcho) {
  const unsigned look = EchoTexts::kLook;
  struct Case {
    unsigned others;       // texts not of the plain form, read first
    unsigned unformatted;  // then plain texts that formatting would not write
    unsigned formatted;    // then formatCoordinate's own texts
    bool made;
  };
  const Case cases[] = {
      {0, 0, look, true},
      {0, look, 0, false},
      {0, look / 2, look / 2, true},
      {0, look / 2 + 1, look / 2 - 1, false},
      {0, look / 2 + 1, look, false},  // decided once and for all
      {3 * look, 0, look, true},
      {3 * look, 0, look - 1, false},  // not yet decided
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.others << " " << c.unformatted << " " << c.formatted);
    EchoTexts texts;
    for (unsigned i = 0; i < c.others; ++i) keepText(texts, i % 2 ? "1.50" : "+1.5", 1.5);
    for (unsigned i = 0; i < c.unformatted; ++i) keepText(texts, "1234567.891", 1234567.891);
    for (unsigned i = 0; i < c.formatted; ++i) keepText(texts, "0.33333333333333331", 1.0 / 3.0);
    EXPECT_EQ(texts.holdsTable(), c.made);
    char out[kCoordinateTextMax];
    const char* end = texts.echo(out, 1.0 / 3.0);
    EXPECT_EQ(end != nullptr, c.made);
    if (end != nullptr) {
      EXPECT_EQ(std::string(static_cast<const char*>(out), end), "0.33333333333333331");
    }
  }

  // A made table whose first echoes mostly miss stops echoing what it holds.
  EchoTexts texts;
  for (unsigned i = 0; i < look; ++i) keepText(texts, "0.33333333333333331", 1.0 / 3.0);
  char out[kCoordinateTextMax];
  for (unsigned i = 0; i < EchoTexts::kTrial; ++i) {
    EXPECT_EQ(texts.echo(out, 0.25 + i), nullptr);
  }
  EXPECT_FALSE(texts.on());
  EXPECT_EQ(texts.echo(out, 1.0 / 3.0), nullptr);
}

// Whatever the table holds in the slot a value falls on, what it echoes is that value's formatted
// text: many more texts than slots, of both signs, then their neighbours and negations asked for.
TEST(EchoedText, WhatTheTableEchoesIsTheValuesOwnText) {
  EchoTexts texts;
  std::vector<double> kept;
  for (int i = 0; i < 4096; ++i) {
    const double value = (i % 2 ? -1.0 : 1.0) * (1.0 + i / 3.0);
    ASSERT_NO_FATAL_FAILURE(keepText(texts, formatCoordinate(value), value));
    kept.push_back(value);
  }
  ASSERT_TRUE(texts.holdsTable());
  // The last texts kept first, so that echoing goes on past its first calls.
  std::vector<double> asked(kept.rbegin(), kept.rend());
  for (const double value : kept) {
    asked.insert(asked.end(), {-value, std::nextafter(value, 0.0), 2 * value});
  }
  int echoed = 0;
  for (const double value : asked) {
    char out[kCoordinateTextMax];
    if (const char* end = texts.echo(out, value)) {
      ASSERT_EQ(std::string(static_cast<const char*>(out), end), formatCoordinate(value));
      ++echoed;
    }
  }
  EXPECT_TRUE(texts.on());
  EXPECT_GT(echoed, 512);
}

// The digits the scan tells of a plain number, alone and followed by more input as in the reader's
// window (where it reads whole words), with where it stopped and the value it read.
TEST(ScanDigits, TellsTheDigitsOfPlainNumbersAndWhereTheyStopped) {
  struct Case {
    const char* text;
    std::ptrdiff_t stop;
    double value;
    int integerDigits;  // -1: no digits told
    int fractionDigits;
    bool point;
    std::uint64_t digits;
  };
  const Case cases[] = {
      {"123.25", 6, 123.25, 3, 2, true, 12325},
      {"-7.5", 4, -7.5, 1, 1, true, 75},
      {"+7.5", 4, 7.5, 1, 1, true, 75},
      {"  0.33333333333333331", 21, 1.0 / 3.0, 1, 17, true, 33333333333333331},
      {"1234567.8910000001", 18, 1234567.891, 7, 10, true, 12345678910000001},
      {"12345678.5", 10, 12345678.5, 8, 1, true, 123456785},
      {"0012.50", 7, 12.5, 4, 2, true, 1250},
      {"12", 2, 12.0, 2, 0, false, 12},
      {"12.", 3, 12.0, 2, 0, true, 12},
      {".5", 2, 0.5, 0, 1, true, 5},
      {"1.5e", 3, 1.5, 1, 1, true, 15},
      {"1.5e+x", 3, 1.5, 1, 1, true, 15},
      {"1.5x", 3, 1.5, 1, 1, true, 15},
      {"1.5e2", 5, 150.0, -1, 0, false, 0},
      {"1.5d-1", 6, 0.15, -1, 0, false, 0},
      {"12345678901234567890.5", 22, 12345678901234567890.5, -1, 0, false, 0},
      {"abc", 0, 0.0, -1, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string alone = c.text;
    const std::string inWindow = alone + "\r\n 20\r\n123.25\r\n 30\r\n-4.5\r\n";
    for (const std::string& text : {alone, inWindow}) {
      CoordinateDigits told{99, 99, 99, false};
      const CoordinateScan scan = scanCoordinate(text.data(), text.data() + text.size(), told);
      EXPECT_EQ(scan.ptr - text.data(), c.stop);
      EXPECT_EQ(bitsOf(scan.value), bitsOf(c.value));
      EXPECT_EQ(told.integerDigits, c.integerDigits);
      if (c.integerDigits < 0) continue;
      EXPECT_EQ(told.fractionDigits, c.fractionDigits);
      EXPECT_EQ(told.point, c.point);
      EXPECT_EQ(told.digits, c.digits);
    }
  }
}

// A value line read in place, its number ended by every kind of line end: the value, and where
// the stream stands after it, which must be just past the line's LF.
TEST(FastReader, ValueLinesInPlaceStopPastTheirLineEnd) {
  struct Case {
    std::string line;
    double value;
  };
  const Case cases[] = {
      {"1.5\n", 1.5},         {"1.5\r\n", 1.5},
      {"  -2.25\r\n", -2.25}, {"1.5 \r\n", 1.5},
      {"1.5\r\r\n", 1.5},     {"1.5\rx\n", 1.5},
      {"1.5\r 2\r\n", 1.5},   {"0.33333333333333331\r\n", 1.0 / 3.0},
      {"\r\n", 0.0},          {"x\r\n", 0.0},
  };
  const std::string next = " 20\r\n" + std::string(40, '7') + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = c.line + next;
    InputStream in(text.data(), text.size());
    in.refill();
    double value = -1.0;
    EchoTexts texts;
    ASSERT_TRUE(readValueLineInPlace(in, value, &texts));
    EXPECT_EQ(bitsOf(value), bitsOf(c.value));
    EXPECT_EQ(std::string(in.begin(), in.end()), next);
  }
}

// The table of recent lines keeps lines of one kind, a number with only blanks after it,
// whichever reader offers them, so a hit tells every reader that the whole line is its number.
TEST(FastReader, TheTableOfRecentLinesKeepsOnlyWholeNumbers) {
  struct Case {
    std::string line;  // from its first non-blank through its LF
    bool whole;        // what isWholeNumber says
    bool kept;
  };
  const Case cases[] = {
      {"1.5\n", true, true},
      {"-2.25 \t\r\n", true, true},
      {"1.5\r\n", true, true},
      {"1.5x\n", false, false},
      {"1.5 2\n", false, false},
      {"x\n", false, false},
      {"1e999\n", true, true},
      {"0.33333333333333331482961625624\n", true, true},  // 32 bytes through the LF
      {"0.333333333333333314829616256247\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = c.line + std::string(RecentLines::kLineMax, '7');
    const char* const line = text.data();
    const CoordinateScan scan = scanCoordinate(line, line + text.size());
    const char* const lf = line + c.line.size() - 1;
    RecentLines recent;
    EXPECT_EQ(RecentLines::isWholeNumber(line, scan.ptr, lf), c.whole);
    recent.offer(line, scan.ptr, lf, line + text.size(), scan.value, c.whole);
    RecentLines::Hit hit{0, -1.0};
    EXPECT_EQ(recent.find(line, hit), c.kept);
    if (c.kept) {
      EXPECT_EQ(hit.size, c.line.size());
      EXPECT_EQ(bitsOf(hit.value), bitsOf(scan.value));
    }
    // Too few bytes readable at the line for the table to load it: nothing is kept.
    RecentLines cramped;
    cramped.offer(line, scan.ptr, lf, line + RecentLines::kLineMax - 1, scan.value, c.whole);
    EXPECT_FALSE(cramped.find(line, hit));
  }
}

std::array<double*, 12> fields(Face& face) {
  return {&face.p0.x, &face.p0.y, &face.p0.z, &face.p1.x, &face.p1.y, &face.p1.z,
          &face.p2.x, &face.p2.y, &face.p2.z, &face.p3.x, &face.p3.y, &face.p3.z};
}

// The writer echoing kept texts writes exactly what formatting writes, whichever texts the values
// were read from: from the start, and once the drawing's first texts made it stop echoing.
TEST(FastWriter, EchoedQuadsMatchFormattedValues) {
  const char* const texts[] = {"0.33333333333333331",
                               "0.3333333333333333",
                               "1234567.8910000001",
                               "1234567.891",
                               "-2.75",
                               "100.",
                               "100",
                               "1.50",
                               "+0.5",
                               "123456789012345.63",
                               "0.10000000000000001",
                               "7.25e1"};
  constexpr std::size_t kTexts = sizeof texts / sizeof texts[0];
  const char* const codes[] = {"10", "20", "30", "11", "21", "31",
                               "12", "22", "32", "13", "23", "33"};
  // Either quads of all the texts, or first quads of texts that cannot be echoed, plain texts
  // that are not formatting's own among them, enough for the writer to stop trying.
  const int quads = 2 * (static_cast<int>(EchoTexts::kTrial) / 12 + 60);
  for (const int early : {0, quads / 2}) {
    SCOPED_TRACE(early);
    std::string drawing;
    std::string expected;
    for (int quad = 0; quad < quads; ++quad) {
      Face faces[2];
      for (int face = 0; face < 2; ++face) {
        drawing += "  0\r\n3DFACE\r\n";
        for (int i = 0; i < 12; ++i) {
          const int k = quad + 5 * face + 7 * i;
          // Sixteen digits, new in every quad, so that repeated lines do not hide them: formatting
          // writes seventeen, except where the seventeenth is 0.
          char sixteen[32];
          std::snprintf(sixteen, sizeof sixteen, "%.16g", quad + (k % 9 + 1) / 11.0);
          const std::size_t unechoed[] = {1, 3, 6, 7, 8};
          const std::string text = quad >= early ? texts[static_cast<std::size_t>(k) % kTexts]
                                   : k % 3 == 0  ? sixteen
                                                 : texts[unechoed[k % 5]];
          drawing += std::string(" ") + codes[i] + "\r\n" + text + "\r\n";
          *fields(faces[face])[static_cast<std::size_t>(i)] = parseCoordinate(text.c_str());
        }
      }
      Face merged = faces[0].mergeTriangles(faces[1]);
      expected += "0\r\n3DFACE\r\n";
      for (std::size_t i = 0; i < 12; ++i) {
        expected += std::string(codes[i]) + "\r\n" + formatCoordinate(*fields(merged)[i]) + "\r\n";
      }
    }
    std::string written;
    {
      InputStream in(drawing.data(), drawing.size());
      OutputStream out(&written);
      Face quad;
      while (readFacePair(in, quad) == 1) writeQuad(out, quad, in.echoTexts());
      out.flush();
      EXPECT_EQ(in.echoTexts().holdsTable(), early == 0);
    }
    EXPECT_EQ(written, expected);
    // The reading by group codes keeps the corners' texts and echoes them alike.
    const std::string whole =
        "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + drawing + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    std::string byCodes;
    {
      InputStream in(whole.data(), whole.size());
      OutputStream out(&byCodes);
      ConversionOptions options;
      options.reading = Reading::codes;
      EXPECT_EQ(convertDrawing(in, out, options).quads, quads);
      EXPECT_EQ(in.echoTexts().holdsTable(), early == 0);
    }
    EXPECT_EQ(byCodes, std::string(kEntitiesHeaderText) + expected + std::string(kEntitiesFooterText));
  }
}

}  // namespace
}  // namespace tessmend
