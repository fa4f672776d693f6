// The whole conversion of a text in memory: reader, merge and writer together.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dxf/code_reader.h"
#include "dxf/conversion.h"
#include "dxf/face_reader.h"
#include "dxf/face_writer.h"
#include "dxf/input_stream.h"
#include "dxf/output_stream.h"
#include "support/dxf_text.h"

namespace tessmend {
namespace {

using tessmend_test::exportedFace;
using tessmend_test::replaced;
using tessmend_test::withCrLf;
using tessmend_test::writtenFile;
using tessmend_test::writtenQuad;

// Corners run (0,0,0), (1,0,0), (1,1,0): the half of the unit square below the diagonal. kB is the
// half above it, and the two have the edge (0,0,0) to (1,1,0) in common, which is what lets them
// join.
const std::string kA = exportedFace("0.0 0.0 0.0, 1.0 0.0 0.0, 1.0 1.0 0.0");
const std::string kB = exportedFace("0.0 0.0 0.0, 1.0 1.0 0.0, 0.0 1.0 0.0");
// Corner order of a join: the first face's own corner (1,0,0), a shared one (0,0,0), the second
// face's own corner (0,1,0), then the other shared one (1,1,0). Going round this way keeps the
// outline from crossing itself. With kB first and kA second, the same rule starts at (0,1,0), as
// the "two pairs" case below expects.
const std::string kSquare = writtenQuad("1. 0. 0., 0. 0. 0., 0. 1. 0., 1. 1. 0.");

// Runs the overload that takes a bool for the extra face, here off, and drops its counts, so
// callers compare the text alone. `capacity` is the size of the input's blocks; a tiny one makes
// numbers and line ends straddle blocks.
std::string convert(const std::string& input,
                    std::size_t capacity = InputStream::kDefaultCapacity) {
  std::string output;
  {
    // The inner scope ends both streams before `output` is returned, so nothing that the writer's
    // destructor may still hand over can be missed. Keep the scope if this is rearranged.
    InputStream in(input.data(), input.size(), capacity);
    OutputStream out(&output);
    convertDrawing(in, out, false);
  }
  return output;
}

// `face` after a comment line that puts its first value line across the first block boundary of
// the input, three characters before it.
std::string acrossBlocks(const std::string& face) {
  // Skips the four characters of the code line " 10\n", so valueAt is the offset in `face` of the
  // first character of the value itself.
  const std::size_t valueAt = face.find(" 10\n") + 4;
  // The last 1 stands for the newline put after the filler: the value then starts at filler + 1 +
  // valueAt, which is kDefaultCapacity - 3. The arithmetic is unsigned, so the default capacity
  // must be at least valueAt + 4 or the filler length wraps to a huge number.
  const std::size_t filler = InputStream::kDefaultCapacity - 3 - valueAt - 1;
  return std::string(filler, 'x') + "\n" + face;
}

// One row of a table: `quads` holds just the faces expected, and the tests wrap it with
// writtenFile, so an empty string stands for a file with no face in it.
struct ConvertCase {
  const char* what;
  std::string input;
  std::string quads;
};

TEST(Convert, InputToOutput) {
  const std::string marker = "100\nAcDbFace\n";
  std::string markedA = kA;
  markedA.insert(markedA.find(" 10\n"), marker);
  // Corners are matched by value and not by spelling: 1d5, 1D+05 and 1e5 are all 100000, and .1
  // equals 0.1, so such faces still find their common edge. The long number is a 1 with 200000
  // zeros times ten to the power -200000, which is exactly 1 and must come out as "1.".
  const ConvertCase cases[] = {
      {"the worked square", "  0\nSECTION\n  2\nENTITIES\n" + kA + kB + "  0\nENDSEC\n  0\nEOF\n",
       kSquare},
      {"no face", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n", ""},
      {"CR LF line ends", withCrLf(kA + kB), kSquare},
      {"a Ctrl-Z ends the input", kA + kB + "\x1a" + kA + kB, kSquare},
      {"an odd face is dropped", kA + kB + kA, kSquare},
      {"two pairs", kA + kB + kB + kA,
       kSquare + writtenQuad("0. 1. 0., 0. 0. 0., 1. 0. 0., 1. 1. 0.")},
      {"other entities are skipped", kA + "  0\nLINE\n  8\n0\n" + kB, kSquare},
      {"a subclass marker zeroes p0.x", markedA + kB,
       writtenQuad("1. 0. 0., 0. 0. 0., 0. 1. 0., 1. 1. 0.")},
      {"a marker with other values",
       [] {
         // The 10 inside 100 is taken with an empty value, so the first corner becomes (0,3,4) and
         // no longer equals the second face's (2,3,4). With the common edge gone, the expected
         // order is the first face's second and third corners, then the second face's first and
         // third. In the case before this one that x is 0 anyway, so the square is unchanged.
         std::string a = exportedFace("2 3 4, 5 6 7, 8 9 1");
         return a.insert(a.find(" 10\n"), "100\nAcDbFace\n") + exportedFace("2 3 4, 8 9 1, 9 9 9");
       }(),
       writtenQuad("5. 6. 7., 8. 9. 1., 2. 3. 4., 9. 9. 9.")},
      {"a trailing blank after a code gives 0", replaced(kA, " 10\n0.0\n", " 10 \n7\n") + kB,
       kSquare},
      {"10 ending a layer name takes the next line",
       replaced(kA, "  8\n0\n", "  8\nLAYER10\n7\n") + kB,
       writtenQuad("1. 0. 0., 1. 1. 0., 0. 0. 0., 0. 1. 0.")},
      {"10 inside a layer name takes the rest after one character",
       replaced(kA, "  8\n0\n", "  8\nA10B7\n") + kB,
       writtenQuad("1. 0. 0., 1. 1. 0., 0. 0. 0., 0. 1. 0.")},
      {"blanks and tabs before values",
       exportedFace(" \t1  2  3, 4 5 6, 7 8 9") + exportedFace("4 5 6, 7 8 9, 0 0 0"),
       writtenQuad("1. 2. 3., 4. 5. 6., 0. 0. 0., 7. 8. 9.")},
      {"negative zero, infinities, Fortran exponents",
       exportedFace("-0 1e400 -1e400, 1d5 1D+05 1e5, 1e-2 0.1 1e20") +
           exportedFace("1e5 1e5 1e5, 0.01 .1 100000000000000000000, 3 3 3"),
       writtenQuad("0. 1.#INF -1.#INF, 100000. 100000. 100000., 3. 3. 3., 1.e-002 "
                   "0.10000000000000001 1.e+020")},
      {"value lines alike up to a point read each as written",
       exportedFace("1.5 1.5e1 1.5, 1.50 -1.5 1.5d1, 1.5x 1.5e 15") +
           exportedFace("1.5 1.5e1 1.5, 1.5e-1 1.5 1.5, 1.5 15 1.5"),
       writtenQuad("1.5 1.5 15., 1.5 15. 1.5, 0.14999999999999999 1.5 1.5, 1.5 15. 1.5")},
      {"the last face ends early: its missing corners are 0",
       kA + "  0\n3DFACE\n 10\n0.0\n 20\n1.0\n",
       writtenQuad("1. 1. 0., 0. 0. 0., 0. 1. 0., 0. 0. 0.")},
      {"a first face ending early drops the pair", kA.substr(0, 30), ""},
      {"a number across the input's block boundary",
       acrossBlocks(exportedFace(std::string(4096, '0') + "123.456 2.5 0, 1 0 0, 1 1 0")) +
           exportedFace("123.456 2.5 0, 1 1 0, 0 1 0"),
       writtenQuad("1. 0. 0., 123.456 2.5 0., 0. 1. 0., 1. 1. 0.")},
      {"texts already formatted are written as read, others as formatted",
       withCrLf(exportedFace("0.33333333333333331 1234567.8910000001 -2.75, 0.1 1.50 +1.5, "
                             "01.5 0.3333333333333333 12345678901234568.") +
                exportedFace("0.33333333333333331 1234567.8910000001 -2.75, 01.5 "
                             "0.3333333333333333 12345678901234568., 123456789012345.625 "
                             "-0.5 100.")),
       writtenQuad("0.10000000000000001 1.5 1.5, 0.33333333333333331 1234567.8910000001 -2.75, "
                   "123456789012345.63 -0.5 100., 1.5 0.33333333333333331 12345678901234568.")},
      {"a long number across the input's block boundary",
       acrossBlocks(
           exportedFace("1" + std::string(200000, '0') + "e-200000 -0.75 0, 1 0 0, 1 1 0")) +
           exportedFace("1 -0.75 0, 1 1 0, 0 1 0"),
       writtenQuad("1. 0. 0., 1. -0.75 0., 0. 1. 0., 1. 1. 0.")},
  };
  for (const ConvertCase& c : cases) {
    EXPECT_EQ(convert(c.input), writtenFile(c.quads)) << c.what;
    // The same input in blocks of three characters must give the same bytes: codes, numbers and CR
    // LF pairs are then split between blocks, which the default size seldom does.
    EXPECT_EQ(convert(c.input, 3), writtenFile(c.quads)) << c.what << ", in blocks of 3";
  }
}

// Counterpart of convert for the reading by group codes. The counts and the place of a refusal go
// out through `result`, which is assigned whole, so a value from an earlier run does not linger.
std::string convertByCodes(const std::string& input, bool extraFace, std::size_t capacity,
                           ConversionResult& result) {
  std::string output;
  {
    InputStream in(input.data(), input.size(), capacity);
    OutputStream out(&output);
    result = convertDrawing(in, out, ConversionOptions{extraFace, Reading::codes});
  }
  return output;
}

// In this reading lines are taken as pairs of code and value, so a 10 that is a value, or part of
// the code 100, is no corner. It also looks at sections: the faces of the last case stand in none
// and give nothing.
TEST(Convert, ByGroupCodes) {
  const std::string marker = "100\nAcDbFace\n";
  std::string markedA = kA;
  markedA.insert(markedA.find(" 10\n"), marker);
  std::string handleA = kA;
  // Two whole groups, a 5 and a 62 that both hold the value 10. What is inserted must be complete
  // pairs of lines, or each later value would be read as a code.
  handleA.insert(handleA.find(" 10\n"), "  5\n10\n 62\n10\n");
  const std::string entities = "  0\nSECTION\n  2\nENTITIES\n";
  const std::string end = "  0\nENDSEC\n  0\nEOF\n";
  const ConvertCase cases[] = {
      {"the worked square", entities + kA + kB + end, kSquare},
      {"a subclass marker before code 10", entities + markedA + kB + end, kSquare},
      {"a handle and a colour holding 10", entities + handleA + kB + end, kSquare},
      {"CR LF", withCrLf(entities + markedA + kB + end), kSquare},
      {"an odd last face dropped", entities + kA + kB + kA + end, kSquare},
      {"faces outside a section are not model space", kA + kB, ""},
  };
  for (const ConvertCase& c : cases) {
    for (const std::size_t capacity : {std::size_t{3}, InputStream::kDefaultCapacity}) {
      ConversionResult result;
      EXPECT_EQ(convertByCodes(c.input, false, capacity, result), writtenFile(c.quads)) << c.what;
      EXPECT_EQ(result.notGroupCodeAt, -1) << c.what;
      // Holds for the odd face too: when faces are joined in twos, `triangles` counts those that
      // went into a pair, so three faces read give 2 and 1. Faces outside a section give 0 and 0.
      EXPECT_EQ(result.quads * 2, result.triangles) << c.what;
    }
  }
}

TEST(Convert, ByGroupCodesTheExtraFaceAndTheCounts) {
  const std::string input = "  0\nSECTION\n  2\nENTITIES\n" + kA + kB + kA + "  0\nENDSEC\n";
  ConversionResult result;
  const std::string output = convertByCodes(input, true, InputStream::kDefaultCapacity, result);
  // The third face has no partner and is dropped, yet the extra face still follows the last quad.
  // It is not counted, so `quads` stays 1 below while two faces are written.
  EXPECT_EQ(output, writtenFile(kSquare + writtenQuad("0 0 0, 0 0 0, 0 0 0, 0 0 0")));
  EXPECT_EQ(result.triangles, 2);
  EXPECT_EQ(result.quads, 1);
}

TEST(Convert, ByGroupCodesANonDxfTextSaysItsLine) {
  const std::string input = "  0\nSECTION\n  2\nENTITIES\n" + kA + kB + "not a code\n 10\n";
  // Lines count from 1. The header has 4, and each face has 14 groups of 2 lines (its type, its
  // layer and 12 coordinates), so the bad line is 4 + 56 + 1 = 61.
  const std::size_t line = 4 + 2 * 2 * 14 + 1;  // after the header's and both faces' lines
  std::string output;
  const ConversionResult result =
      convertDrawing(input, output, ConversionOptions{true, Reading::codes});
  EXPECT_EQ(result.notGroupCodeAt, static_cast<std::int64_t>(line));
  EXPECT_FALSE(result.notGroupCodeInBinary);
  // The good pair before the bad line does not count: on a refusal the call on a text in memory
  // reports nothing converted, and it leaves out the extra face even though the options ask for
  // it.
  EXPECT_EQ(result.triangles, 0);
  EXPECT_EQ(result.quads, 0);
  EXPECT_EQ(output, writtenFile(""));
}

TEST(Convert, ByGroupCodesANonDxfBinarySaysItsOffset) {
  std::string input(kBinarySentinel);
  // The length 10 is given because the text holds NULs: two bytes for code 0, seven letters and
  // the closing NUL. A plain literal would end at its first byte.
  input += std::string("\0\0SECTION\0", 10);
  // Low byte first this is 0x7fff, or 32767, which is no group code. It starts after the 22 bytes
  // of the sentinel and the 10 of the group before it, hence the offset 32, counted from 0 and
  // pointing at the code's first byte.
  input += std::string("\xff\x7f", 2);
  std::string output;
  const ConversionResult result =
      convertDrawing(input, output, ConversionOptions{false, Reading::codes});
  EXPECT_EQ(result.notGroupCodeAt, 32);
  EXPECT_TRUE(result.notGroupCodeInBinary);
  EXPECT_EQ(output, writtenFile(""));
}

// kA and kB as a binary drawing of two-byte codes, with a Ctrl-Z byte in a value.
std::string binaryWorkedSquare() {
  // Low byte first, as binary DXF stores its codes: 10 becomes the bytes 0a 00.
  auto code = [](int c) {
    return std::string{static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
  };
  auto number = [](double v) {
    char bytes[8];
    std::memcpy(bytes, &v, 8);
    return std::string(bytes, 8);
  };
  // The added 1 copies the terminating NUL as well, which is what ends a string value in binary
  // DXF.
  auto text = [](const char* t) { return std::string(t, std::strlen(t) + 1); };
  std::string d(kBinarySentinel);
  d += code(0) + text("SECTION") + code(2) + text("ENTITIES");
  const double corners[2][9] = {{0, 0, 0, 1, 0, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 0, 0, 1, 0}};
  for (const auto& face : corners) {
    // The layer name is the single byte 0x1a. In a text that byte ends the input, but here it is
    // data, so a reader that stopped at it would lose both faces.
    d += code(0) + text("3DFACE") + code(8) + text("\x1a") + code(100) + text("AcDbFace");
    // k / 3 is the corner and k % 3 the axis: k = 0 gives code 10, k = 4 gives 21 and k = 5 gives
    // 31. No codes for a fourth corner are written, so these faces have three corners and no more.
    for (int k = 0; k < 9; ++k) d += code(10 + k / 3 + 10 * (k % 3)) + number(face[k]);
  }
  return d + code(0) + text("ENDSEC") + code(0) + text("EOF");
}

TEST(Convert, ByGroupCodesABinaryDrawingFromAFile) {
  const std::string drawing = binaryWorkedSquare();
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(drawing.data(), 1, drawing.size(), file);
  for (const std::size_t capacity :
       {std::size_t{1}, std::size_t{7}, InputStream::kDefaultCapacity}) {
    // Needed before the first read as well as between rounds: C requires a repositioning between
    // writing a stream and reading it, and each round has to start at the sentinel with the
    // end-of-file mark cleared.
    std::rewind(file);
    std::string output;
    ConversionResult result;
    {
      InputStream in(file, capacity);
      OutputStream out(&output);
      result = convertDrawing(in, out, ConversionOptions{false, Reading::codes});
    }
    EXPECT_EQ(output, writtenFile(kSquare)) << "blocks of " << capacity;
    EXPECT_EQ(result.quads, 1);
    EXPECT_EQ(result.notGroupCodeAt, -1);
  }
  std::fclose(file);
}

// Besides -1, the table uses -2 for a binary drawing that is cut; the test replaces it with the
// size of the cut input, the offset at which such a reading must end.
struct EndCase {
  const char* what;
  std::string input;
  std::int64_t endsEarlyAt;  // -1 for a whole drawing, which gives the worked square
};

// A whole drawing ends at its EOF, whatever follows it, or right after an ENDSEC. Anything else is
// refused at the last line the input has, whole or cut: 61 for a lone code line after the 60 lines
// of `faces`, 62 when an EOF stands where the ENDSEC was due, and 1 for an empty input.
TEST(Convert, ByGroupCodesADrawingIsReadWholeOrRefused) {
  const std::string faces = "  0\nSECTION\n  2\nENTITIES\n" + kA + kB;  // lines 1 to 60
  const std::string whole = faces + "  0\nENDSEC\n  0\nEOF\n";
  const std::string binary = binaryWorkedSquare();
  // The EOF group takes the last 6 bytes, two of code and four of "EOF" with its NUL, so this is
  // the offset where the ENDSEC group is complete and the EOF group begins.
  const std::int64_t binaryEndsecAt = static_cast<std::int64_t>(binary.size()) - 6;
  // The cuts are counted back from the end. In the text, 8 characters are the last code line and
  // its value line, which leaves 58 lines. In the binary, 15 bytes are the ENDSEC and EOF groups
  // and 10 the last coordinate, so cutting 30 leaves 3 of the 8 bytes of the coordinate before it.
  const EndCase cases[] = {
      {"a blank line after EOF", whole + "\n", -1},
      {"CR LF after EOF", whole + "\r\n", -1},
      {"blanks after EOF", whole + "   \t ", -1},
      {"NUL padding after EOF", whole + std::string(300, '\0'), -1},
      {"text that is no group code after EOF", whole + "not a code\n 10\n", -1},
      {"EOF without a line end", whole.substr(0, whole.size() - 1), -1},
      {"an ENDSEC, then the end of the file", faces + "  0\nENDSEC\n", -1},
      {"an ENDSEC without a line end, then the end", faces + "  0\nENDSEC", -1},
      {"an empty file", "", 1},
      {"cut inside a value", faces.substr(0, faces.size() - 2), 60},
      {"cut after a code line", faces + "  0\n", 61},
      {"cut inside a code line", faces + "  1", 61},
      {"cut inside a code line's blanks", faces + "  ", 61},
      {"cut inside a CR LF", withCrLf(faces).substr(0, withCrLf(faces).size() - 1), 60},
      {"cut inside an entity", faces.substr(0, faces.size() - 8), 58},
      {"cut inside a section", faces, 60},
      {"a section without its ENDSEC", faces + "  0\nEOF\n", 62},
      {"an EOF cut short", faces + "  0\nENDSEC\n  0\nEO", 64},
      {"groups after the last ENDSEC", faces + "  0\nENDSEC\n999\nnote\n", 64},
      {"binary: text after EOF", binary + std::string("\0\0\r\n", 4), -1},
      {"binary: an ENDSEC, then the end of the file", binary.substr(0, binary.size() - 6), -1},
      {"binary: cut inside a value", binary.substr(0, binary.size() - 30), -2},
      {"binary: cut inside a code", binary.substr(0, binaryEndsecAt - 1), -2},
  };
  for (const EndCase& c : cases) {
    const bool inBinary = c.endsEarlyAt == -2;
    const std::int64_t endsAt =
        inBinary ? static_cast<std::int64_t>(c.input.size()) : c.endsEarlyAt;
    for (const std::size_t capacity : {std::size_t{3}, InputStream::kDefaultCapacity}) {
      ConversionResult result;
      const std::string output = convertByCodes(c.input, false, capacity, result);
      EXPECT_EQ(result.endsEarlyAt, endsAt) << c.what << ", blocks of " << capacity;
      EXPECT_EQ(result.endsEarlyInBinary, inBinary) << c.what;
      EXPECT_EQ(result.notGroupCodeAt, -1) << c.what;
      // The counts are zero on a refusal even though both faces may have been read whole, so a
      // caller can't take part of a drawing for a result.
      EXPECT_EQ(result.quads, endsAt < 0 ? 1 : 0) << c.what;
      EXPECT_EQ(result.triangles, endsAt < 0 ? 2 : 0) << c.what;
      // A stream may hold quads written before the reading came to the end.
      if (endsAt < 0) {
        EXPECT_EQ(output, writtenFile(kSquare)) << c.what;
      }
    }
    // The public call on a text in memory keeps only the header and the footer of a refusal.
    std::string output;
    // The extra face is asked for here on purpose: it must follow the square of a whole drawing
    // and be absent from a refused one.
    const ConversionResult result =
        convertDrawing(c.input, output, ConversionOptions{true, Reading::codes});
    EXPECT_EQ(result.endsEarlyAt, endsAt) << c.what;
    EXPECT_EQ(output,
              writtenFile(endsAt < 0 ? kSquare + writtenQuad("0 0 0, 0 0 0, 0 0 0, 0 0 0") : ""))
        << c.what;
  }
}

// Extended data, from a 1001 to the entity's end, holds no corner whatever its codes.
TEST(Convert, ByGroupCodesExtendedDataIsNoCorner) {
  std::string extended = kA;
  // Appended after the last corner, so these groups belong to the first face. If its 10, 20 and 30
  // were read as coordinates, the first corner would move to (5.5, 6.5, 7.5) and the common edge
  // with kB would be lost; the 13 and 23 inside the 102 braces would change the fourth corner in
  // the same way.
  extended.insert(extended.size(),
                  "1001\nAPP\n 10\n5.5\n 20\n6.5\n 30\n7.5\n1010\n1\n1020\n2\n"
                  "1030\n3\n102\n{X\n 13\n9\n102\n}\n 23\n9\n");
  const std::string input = "  0\nSECTION\n  2\nENTITIES\n" + extended + kB + "  0\nENDSEC\n";
  for (const std::size_t capacity : {std::size_t{3}, InputStream::kDefaultCapacity}) {
    ConversionResult result;
    EXPECT_EQ(convertByCodes(input, false, capacity, result), writtenFile(kSquare))
        << "blocks of " << capacity;
  }
}

// The input tells the two readings apart: its faces stand in no section, so read by codes they
// would give no quad, and its last line is no group code, which the scan does not report.
TEST(Convert, TheScanReadingIsTheOverloadsWithoutOptions) {
  std::string markedA = kA;
  markedA.insert(markedA.find(" 10\n"), "100\nAcDbFace\n");
  const std::string input = markedA + kB + "junk\n";
  std::string plain;
  std::string scanned;
  const ConversionResult a = convertDrawing(input, plain, true);
  const ConversionResult b = convertDrawing(input, scanned, ConversionOptions{true, Reading::scan});
  EXPECT_EQ(scanned, plain);
  EXPECT_EQ(a.triangles, b.triangles);
  EXPECT_EQ(b.notGroupCodeAt, -1);
}

// Converts `input` as `options` asks, in blocks of `capacity`.
std::string convertWith(const std::string& input, const ConversionOptions& options,
                        std::size_t capacity, ConversionResult& result) {
  std::string output;
  {
    InputStream in(input.data(), input.size(), capacity);
    OutputStream out(&output);
    result = convertDrawing(in, out, options);
  }
  return output;
}

// Under this pairing `read` counts the faces taken in, lone triangles and real quads included, and
// `quads` counts the faces written. Two pairs with one lone face between them are therefore 5 and
// 3, and the rule of two triangles to a quad does not hold.
struct PairingCase {
  const char* what;
  std::string faces;   // the faces of ENTITIES, in order
  std::string output;  // the faces written
  std::int64_t read;   // ConversionResult::triangles
  std::int64_t quads;  // ConversionResult::quads
};

// The pairing by shared edges, in both readings: a drawing's faces walked in order, two
// consecutive triangles with an edge in common merged, every other face written as it stands.
TEST(Convert, PairingBySharedEdges) {
  const std::string lone = exportedFace("5 5 0, 6 5 0, 6 6 0");
  // A triangle written as it stands repeats its third corner as the fourth, here (6,6,0), since a
  // written face has four corners.
  const std::string loneAsWritten = writtenQuad("5. 5. 0., 6. 5. 0., 6. 6. 0., 6. 6. 0.");
  const std::string quad = exportedFace("5 5 0, 6 5 0, 6 6 0, 5 6 0");
  const std::string quadAsWritten = writtenQuad("5. 5. 0., 6. 5. 0., 6. 6. 0., 5. 6. 0.");
  const std::string kAAsWritten = writtenQuad("0. 0. 0., 1. 0. 0., 1. 1. 0., 1. 1. 0.");
  const std::string kBAsWritten = writtenQuad("0. 0. 0., 1. 1. 0., 0. 1. 0., 0. 1. 0.");
  const std::string kC = exportedFace("1 1 0, 2 1 0, 2 2 0");    // one corner in common with kA
  // It does have the edge (0,0,0) to (1,1,0) in common with kB, so its case shows that a triangle
  // with no area is kept out of merging rather than merely failing to match.
  const std::string flat = exportedFace("0 0 0, 0 0 0, 1 1 0");  // a corner given twice
  const PairingCase cases[] = {
      {"a pair", kA + kB, kSquare, 2, 1},
      {"a lone triangle between pairs", kA + kB + lone + kA + kB, kSquare + loneAsWritten + kSquare,
       5, 3},
      {"a real quad between pairs", kA + kB + quad + kA + kB, kSquare + quadAsWritten + kSquare, 5,
       3},
      {"a lone triangle first shifts no pair", lone + kA + kB, loneAsWritten + kSquare, 3, 2},
      {"the halves of two quads shuffled", kA + lone + kB,
       kAAsWritten + loneAsWritten + kBAsWritten, 3, 3},
      {"a quad's halves merge only once: the third face stands", kA + kB + kA,
       kSquare + kAAsWritten, 3, 2},
      {"one shared corner is no edge", kA + kC,
       kAAsWritten + writtenQuad("1. 1. 0., 2. 1. 0., 2. 2. 0., 2. 2. 0."), 2, 2},
      {"a triangle with a corner given twice is written as it stands", flat + kB,
       writtenQuad("0. 0. 0., 0. 0. 0., 1. 1. 0., 1. 1. 0.") + kBAsWritten, 2, 2},
      {"a last lone face is kept", kA + kB + lone, kSquare + loneAsWritten, 3, 2},
      {"no face", "", "", 0, 0},
  };
  const std::string header = "  0\nSECTION\n  2\nENTITIES\n";
  const std::string footer = "  0\nENDSEC\n  0\nEOF\n";
  for (const Reading reading : kReadings) {
    ConversionOptions options;
    options.reading = reading;
    options.pairing = Pairing::sharedEdge;
    for (const PairingCase& c : cases) {
      for (const std::size_t capacity : {std::size_t{3}, InputStream::kDefaultCapacity}) {
        ConversionResult result;
        EXPECT_EQ(convertWith(header + c.faces + footer, options, capacity, result),
                  writtenFile(c.output))
            << c.what << ", read by " << readingName(reading) << " in blocks of " << capacity;
        EXPECT_EQ(result.triangles, c.read) << c.what << ", " << readingName(reading);
        EXPECT_EQ(result.quads, c.quads) << c.what << ", " << readingName(reading);
      }
    }
  }
}

// The extra face and the refusals are the same whatever the pairing; in twos is the default.
TEST(Convert, PairingBySharedEdgesKeepsTheExtraFaceAndTheRefusals) {
  const std::string input = "  0\nSECTION\n  2\nENTITIES\n" + kA + kB + kA + "  0\nENDSEC\n";
  ConversionOptions options;
  EXPECT_EQ(options.pairing, Pairing::inTwos);
  options.pairing = Pairing::sharedEdge;
  options.extraFace = true;
  const std::string extra = writtenQuad("0 0 0, 0 0 0, 0 0 0, 0 0 0");
  // In twos this third face would be dropped as odd. By shared edges it is written, and the extra
  // face comes after it.
  const std::string lastA = writtenQuad("0. 0. 0., 1. 0. 0., 1. 1. 0., 1. 1. 0.");
  for (const Reading reading : kReadings) {
    options.reading = reading;
    ConversionResult result;
    EXPECT_EQ(convertWith(input, options, InputStream::kDefaultCapacity, result),
              writtenFile(kSquare + lastA + extra))
        << readingName(reading);
  }
  options.reading = Reading::codes;
  std::string output;
  // The drawing has no ENDSEC, so it is refused. The view refers to a temporary string that lives
  // until the end of this full statement, which covers the call; the view must not be kept for
  // later.
  const ConversionResult cut = convertDrawing(
      std::string_view("  0\nSECTION\n  2\nENTITIES\n" + kA + kB + kA), output, options);
  EXPECT_TRUE(cut.refused());
  EXPECT_EQ(cut.quads, 0);
  EXPECT_EQ(cut.triangles, 0);
  EXPECT_EQ(output, writtenFile(""));
}

struct LayerCase {
  const char* what;
  std::string input;  // the whole drawing
  std::string written;
};

// `quad` with the lines of a layer and a colour after its "3DFACE", where given.
std::string withLayer(const std::string& quad, const std::string& layer,
                      const std::string& colour) {
  // Written files have CR LF line ends and unpadded codes. Either group may be left out on its
  // own, so an empty name or colour means that no such group is expected, not one with an empty
  // value.
  std::string lines = "3DFACE\r\n";
  if (!layer.empty()) lines += "8\r\n" + layer + "\r\n";
  if (!colour.empty()) lines += "62\r\n" + colour + "\r\n";
  return replaced(quad, "3DFACE\r\n", lines);
}

// Each face written carries the layer and the colour number of its first face, each where that
// face has its own, in either pairing; a placed face its own, as its block gives it.
TEST(Convert, LayersAndColoursKept) {
  // Swaps the layer group that exportedFace gives for `groups`, so an empty string makes a face
  // with neither layer nor colour. `groups` must be whole pairs of code and value lines.
  const auto face = [](const std::string& groups, const std::string& corners) {
    return replaced(exportedFace(corners), "  8\n0\n", groups);
  };
  const std::string a = "0 0 0, 1 0 0, 1 1 0";
  const std::string b = "0 0 0, 1 1 0, 0 1 0";
  const std::string entities = "  0\nSECTION\n  2\nENTITIES\n";
  const std::string end = "  0\nENDSEC\n  0\nEOF\n";
  // Base point and insertion point are both the origin, so the placed square is the same kSquare
  // and only the layer and colour can differ. The INSERT has a layer and a colour of its own to
  // show that they do not replace those of the block's faces.
  const std::string block =
      "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nT\n 10\n0\n 20\n0\n 30\n0\n" +
      face("  8\nIN_BLOCK\n 62\n5\n", a) + face("  8\n0\n 62\n0\n", b) +
      "  0\nENDBLK\n  0\nENDSEC\n";
  const std::string insert =
      "  0\nINSERT\n  8\nINSERT_LAYER\n 62\n7\n  2\nT\n 10\n0\n 20\n0\n 30\n0\n";
  // The second face's values are not borrowed: with a layer but no colour on the first face, the
  // colour 2 of the second is not written. A colour must be a whole number from -32768 to 32767,
  // so "  -256  " is kept, without its blanks, while 1.5 and 40000 count as none.
  const LayerCase cases[] = {
      {"the first face's layer and colour",
       entities + face("  8\nWALL\n 62\n1\n", a) + face("  8\nROOF\n 62\n2\n", b) + end,
       withLayer(kSquare, "WALL", "1")},
      {"a layer alone", entities + face("  8\nWALL\n", a) + face(" 62\n2\n", b) + end,
       withLayer(kSquare, "WALL", "")},
      {"neither", entities + face("", a) + face("  8\nROOF\n 62\n2\n", b) + end, kSquare},
      {"the last of a group given twice; blanks in the name kept",
       entities + face("  8\nA\n  8\n A B \n 62\n3\n 62\n  -256  \n", a) + face("", b) + end,
       withLayer(kSquare, " A B ", "-256")},
      {"a colour that is no 16-bit whole number is none",
       entities + face("  8\nL\n 62\n1.5\n", a) + face("", b) + face(" 62\n40000\n", a) +
           face("", b) + end,
       withLayer(kSquare, "L", "") + kSquare},
      {"an application's groups are not the face's",
       entities + face("102\n{APP\n  8\nNOT\n 62\n9\n102\n}\n", a) + face("", b) + end, kSquare},
      {"a placed face's own, not its INSERT's", block + entities + insert + end,
       withLayer(kSquare, "IN_BLOCK", "5")},
      {"a placed face's own where its block follows the INSERT",
       entities + insert + "  0\nENDSEC\n" + block + "  0\nEOF\n",
       withLayer(kSquare, "IN_BLOCK", "5")},
      {"a face whose owner is told only later keeps its own",
       entities + face("330\n1F\n  8\nWALL\n 62\n1\n", a) + face("330\n1F\n", b) + end,
       withLayer(kSquare, "WALL", "1")},
  };
  ConversionOptions options;
  options.reading = Reading::codes;
  options.keepLayers = true;
  for (const LayerCase& c : cases) {
    for (const std::size_t capacity : {std::size_t{3}, InputStream::kDefaultCapacity}) {
      ConversionResult result;
      EXPECT_EQ(convertWith(c.input, options, capacity, result), writtenFile(c.written))
          << c.what << ", in blocks of " << capacity;
      EXPECT_EQ(result.quads * 2, result.triangles) << c.what;
    }
  }
  // By shared edges a face written as it stands carries its own.
  options.pairing = Pairing::sharedEdge;
  ConversionResult result;
  // Both faces are the same triangle, and the expected output keeps them apart, each with its own
  // layer and colour, instead of folding one onto the other.
  EXPECT_EQ(
      convertWith(entities + face("  8\nWALL\n 62\n1\n", a) + face("  8\nROOF\n 62\n2\n", a) + end,
                  options, InputStream::kDefaultCapacity, result),
      writtenFile(withLayer(writtenQuad("0. 0. 0., 1. 0. 0., 1. 1. 0., 1. 1. 0."), "WALL", "1") +
                  withLayer(writtenQuad("0. 0. 0., 1. 0. 0., 1. 1. 0., 1. 1. 0."), "ROOF", "2")));
}

// Without the option the output is the same bytes as ever, and the scan ignores it.
TEST(Convert, LayersAndColoursOnlyWhenAsked) {
  // kA's own layer and colour are real values here, so output equal to the plain kSquare shows
  // that they were left out and not that there was nothing to write.
  const std::string input = "  0\nSECTION\n  2\nENTITIES\n" +
                            replaced(kA, "  8\n0\n", "  8\nWALL\n 62\n1\n") + kB +
                            "  0\nENDSEC\n  0\nEOF\n";
  ConversionOptions options;
  EXPECT_FALSE(options.keepLayers);
  ConversionResult result;
  options.reading = Reading::codes;
  EXPECT_EQ(convertWith(input, options, InputStream::kDefaultCapacity, result),
            writtenFile(kSquare));
  options.reading = Reading::scan;
  options.keepLayers = true;
  EXPECT_EQ(convertWith(input, options, InputStream::kDefaultCapacity, result),
            writtenFile(kSquare));
}

TEST(ReadFacePair, LeavesTheFaceAloneWhenNoPairIsLeft) {
  const std::string input = kA + kB + kA;
  InputStream in(input.data(), input.size());
  Face quad;
  ASSERT_EQ(readFacePair(in, quad), 1);
  const Face first = quad;
  // The third face is there to be read but has no partner. The call must report that through its
  // return value and not leave half a pair in `quad`; asking once more at the end has to give 0
  // again.
  EXPECT_EQ(readFacePair(in, quad), 0);
  EXPECT_EQ(quad, first);
  EXPECT_EQ(readFacePair(in, quad), 0);
}

TEST(WriteExtraFace, WritesTheZerosAsSingleCharacters) {
  std::string output;
  {
    OutputStream out(&output);
    writeExtraFace(out);
  }
  // Coordinates converted from a drawing are written with a point, as in "0.", but those of this
  // fixed face are a bare "0", so the two must not be sent through the same formatting.
  EXPECT_EQ(output, writtenQuad("0 0 0, 0 0 0, 0 0 0, 0 0 0"));
}

TEST(ConvertDrawing, MissingFilesConvertNothingAndSaySo) {
  std::FILE* some = std::tmpfile();
  ASSERT_NE(some, nullptr);
  const ConversionResult noInput = convertDrawing(nullptr, some, true);
  const ConversionResult noOutput = convertDrawing(some, nullptr, false);
  // Checked before the file is closed. Position 0 shows that the first call wrote not even a
  // header to it and that the second took nothing from it: a missing file is noticed before either
  // stream is used.
  EXPECT_EQ(std::ftell(some), 0L);
  std::fclose(some);
  // The error is set on the side whose file is missing and the other side stays 0, so a caller can
  // tell which one to name.
  EXPECT_EQ(noInput.readError, EINVAL);
  EXPECT_EQ(noInput.writeError, 0);
  EXPECT_EQ(noOutput.readError, 0);
  EXPECT_EQ(noOutput.writeError, EINVAL);
  EXPECT_EQ(noInput.triangles + noInput.quads + noOutput.triangles + noOutput.quads, 0);
}

}  // namespace
}  // namespace tessmend
