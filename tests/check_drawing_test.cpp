// The drawing check: tables of drawing texts and the findings they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "check/check_texts.h"
#include "check/drawing_check.h"
#include "check/group_reader.h"
#include "dxf/code_reader.h"
#include "dxf/input_stream.h"
#include "dxf/tag.h"
#include "support/dxf_text.h"
#include "support/real_drawings.h"

namespace tessmend_test {

// Keeps each finding as "LINE: TEXT".
class FindingList : public tessmend::FindingSink {
 public:
  // Puts the line in front of the text, so a table entry checks both with one string.
  void report(const tessmend::Finding& finding) override {
    lines.push_back(std::to_string(finding.line) + ": " + finding.text);
  }
  // Grows in the order of report; check() hands the whole list back, and the tables fix that order
  // as well as the words.
  std::vector<std::string> lines;
};

}  // namespace tessmend_test

namespace tessmend {
namespace {

using tessmend_test::exportedFace;
using tessmend_test::FindingList;
using tessmend_test::replaced;
using tessmend_test::withCrLf;
using tessmend_test::withoutRealDrawings;

// Two triangles sharing the edge (1 2 3)-(4 5 3); each face takes 28 lines, its "3DFACE" on its
// second, its first corner value on its sixth.
const std::string kA = exportedFace("1 2 3, 4 2 3, 4 5 3");
const std::string kB = exportedFace("1 2 3, 4 5 3, 1 5 3");
// Stands between the type name and code 10. Cases replace it to put other text where the scanner
// is already looking for "10": a marker, a handle or a layer name that holds those digits.
const std::string kLayer = "  8\n0\n";
// Still equal to 1, so corners written with it match and the pair stays clean. Its 5002 characters
// outgrow a small block many times over, and with an x added it shows that a finding quotes just
// the first 40 characters of a value.
const std::string kLongOne = "1." + std::string(5000, '0');
// A SOLID has every corner code; its layer name makes tessmend take it as a face.
const std::string kSolid =
    "  0\nSOLID\n  8\n3DFACE_OUTLINE\n 10\n9\n 20\n9\n 30\n9\n 11\n8\n 21\n8\n 31\n8\n"
    " 12\n7\n 22\n7\n 32\n7\n 13\n7\n 23\n7\n 33\n7\n";

// Followed by the corner's number. For kA + kB the drawing means corner 1 as (4 2 3), the first
// face's own, corner 2 as the shared (1 2 3) and corner 3 as (1 5 3), the second face's own. When
// the first corner is misread, (1 2 3) no longer matches, and corner 2 comes out as the other
// shared corner, (4 5 3).
const std::string kDiffers = "quad differs from the drawing: corner ";
// Takes its text by value and changes that copy, so the shared constants keep their line feeds.
std::string withCrOnly(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '\r';
  }
  return text;
}

// A block definition around `faces`, 8 lines before them and 4 after.
std::string blockOf(const std::string& faces) {
  return "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nMESH\n" + faces +
         "  0\nENDBLK\n  0\nENDSEC\n";
}
// The entities section around `faces`, 4 lines before them.
std::string entitiesOf(const std::string& faces) {
  return "  0\nSECTION\n  2\nENTITIES\n" + faces + "  0\nENDSEC\n";
}

// One drawing and what its check must give. The same type serves both tables; only the tests that
// walk them differ in how they treat line ends.
struct CheckCase {
  const char* name;
  std::string drawing;
  // The full list in order of report. An empty list is a claim too: the drawing must give no
  // finding at all.
  std::vector<std::string> findings;
  // Pairs as the scanner reads them, not as the drawing holds them. MissingCode holds two pairs
  // but counts 1, since the scanner runs on into later faces; StrayAfterOddLastFace counts 2,
  // since a stray 3DFACE text completes the odd face.
  std::int64_t pairs;
};

const CheckCase kCases[] = {
    {"Clean", kA + kB, {}, 1},
    {"SubclassMarker",
     replaced(kA, kLayer, "  5\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbFace\n") + kB,
     {"2: " + kDiffers +
      "2 is (4. 5. 3.), the drawing means (1. 2. 3.); group 100 before code 10 at line 5"},
     1},
    {"LayerEndingInTen",
     replaced(kA, kLayer, "  8\nTERRAIN_2010\n") + kB,
     {"2: " + kDiffers +
      "2 is (4. 5. 3.), the drawing means (1. 2. 3.); the text of code 10 inside the value of "
      "group 8 at line 4"},
     1},
    {"HandleHoldingTen",
     replaced(kA, kLayer, "  5\n210\n" + kLayer) + kB,
     {"2: " + kDiffers +
      "2 is (4. 5. 3.), the drawing means (1. 2. 3.); the text of code 10 inside the value of "
      "group 5 at line 4"},
     1},
    {"MissingCode",
     replaced(kA, " 30\n3\n", "") + kB + kA + kB,
     {"2: " + kDiffers + "1 is (1. 5. 3.), the drawing means (4. 2. 3.); code 30 is missing",
      "2: faces share 1 corner, not 2: the quad has corners at the origin or crosses itself",
      "56: tessmend reads no pair here: the faces from line 56 on are not converted"},
     1},
    {"RealQuad",
     exportedFace("1 2 3, 4 2 3, 4 5 3, 1 5 3") + kB,
     {"2: face at line 2 has four corners; it is merged as a triangle"},
     1},
    {"OddLastFace", kA + kB + kA, {"58: last face is left over and dropped"}, 1},
    {"NotNumbers",
     kA + exportedFace("1 2 3, 4 5 3, 1 5 3x") + replaced(kA, "4\n", "\n") + kB,
     {"50: code 32 at line 50 is not a number: \"3x\"",
      "56: code 33 at line 56 is not a number: \"3x\"",
      "68: code 11 at line 68 is not a number: \"\""},
     2},
    {"NotFinite",
     kA + exportedFace("1 2 3, 4 5 3, 1 5 -1e999"),
     {"50: code 32 at line 50 is not finite: \"-1e999\"",
      "56: code 33 at line 56 is not finite: \"-1e999\""},
     1},
    {"LongValues",
     replaced(kA, "\n1\n", "\n" + kLongOne + "\n") + replaced(kB, "\n1\n", "\n" + kLongOne + "x\n"),
     {"34: code 10 at line 34 is not a number: \"" + kLongOne.substr(0, 40) + "\""},
     1},
    // The group reading reads a corner as the conversion does, whatever its length.
    {"LongCornerValue",
     replaced(kA, " 20\n2\n", " 20\n" + std::string(5000, '0') + "2\n") + kB,
     {},
     1},
    // An application's groups are none of the face's, as the conversion by group codes reads
    // them; tessmend's scanner takes the code it finds there.
    {"CornerInAnApplicationsGroup",
     replaced(kA, kLayer, "102\n{ACAD_REACTORS\n 10\n9\n102\n}\n" + kLayer) + kB,
     {"2: " + kDiffers +
      "2 is (4. 5. 3.), the drawing means (1. 2. 3.); group 10 at line 5 before code 10 holds "
      "its text"},
     1},
    {"CornerOnlyInAnApplicationsGroup",
     replaced(replaced(kA, " 10\n1\n", ""), kLayer,
              "102\n{ACAD_REACTORS\n 10\n1\n102\n}\n" + kLayer) +
         kB,
     {"2: faces share 1 corner, not 2: the quad has corners at the origin or crosses itself"},
     1},
    // Of a block's name given twice the last counts, as the conversion matches INSERTs to it.
    {"BlockNameGivenTwice",
     entitiesOf(kA + kB) + replaced(blockOf(kA + kB), "  2\nMESH\n", "  2\nMESH\n  2\nGRID\n"),
     {"74: face in the definition of block GRID at line 68: tessmend converts the block's faces "
      "once, at the block's own coordinates, wherever INSERTs place them"},
     2},
    {"FaceTextShiftsPairs",
     kSolid + kA + kB + kA + kB + kA + kB,
     {"30: " + kDiffers +
          "1 is (7. 7. 7.), the drawing means (4. 2. 3.); a 3DFACE text at line 4 is not an entity "
          "type, and shifts the pairs",
      "86: " + kDiffers +
          "1 is (1. 5. 3.), the drawing means (4. 2. 3.); a 3DFACE text at line 4 is not an entity "
          "type, and shifts the pairs",
      "142: " + kDiffers +
          "1 is (1. 5. 3.), the drawing means (4. 2. 3.); a 3DFACE text at line 4 is not an entity "
          "type, and shifts the pairs"},
     3},
    {"MalformedCodeLine", replaced(kA, kLayer, "  8x\n0\n") + kB, {}, 1},
    {"FaceTextInAMalformedCodeLine",
     replaced(kSolid, "  8\n3DFACE_OUTLINE\n", "x3DFACE_EDGES\n0\n") + kA + kB,
     {"30: " + kDiffers +
      "1 is (7. 7. 7.), the drawing means (4. 2. 3.); a 3DFACE text at line 3 is not an entity "
      "type, and shifts the pairs"},
     1},
    {"NoSharedEdge",
     kA + exportedFace("7 7 7, 8 8 8, 9 9 9"),
     {"2: faces share 0 corners, not 2: the quad has corners at the origin or crosses itself"},
     1},
    {"BlankBeforeType", replaced(kA, "3DFACE", " 3DFACE") + kB, {}, 1},
    {"FacesInABlock",
     blockOf(kA + kB),
     {"10: tessmend writes a quad that model space does not hold: tessmend converts the faces at "
      "lines 10 and 38 of block MESH here, once, at the block's own coordinates"},
     1},
    // Block definitions after the entities are not read as model space beside.
    {"BlockAfterTheEntities",
     entitiesOf(kA + kB) + blockOf(kA + kB),
     {"72: face in the definition of block MESH at line 68: tessmend converts the block's faces "
      "once, at the block's own coordinates, wherever INSERTs place them"},
     2},
    {"OddBlock",
     blockOf(kA) + entitiesOf(kA + kB + kA + kB),
     {"46: " + kDiffers +
          "1 is (0. 0. 0.), the drawing means (4. 2. 3.); tessmend converts the face at line 10 "
          "of block MESH here, once, at the block's own coordinates",
      "102: " + kDiffers +
          "1 is (1. 5. 3.), the drawing means (4. 2. 3.); the faces of block definitions before "
          "it shift the pairs: tessmend reads the face at line 74 here"},
     2},
    {"StrayAfterOddLastFace",
     kA + kB + kA + "999\n3DFACE\n",
     {"58: last face is paired with the 3DFACE text at line 86, which is not an entity type: "
      "tessmend writes a quad with corners at the origin"},
     2},
    {"CodeTwice",
     replaced(kA, " 20\n2\n", " 20\n2\n 10\n7\n") + kB,
     {"2: " + kDiffers +
          "2 is (1. 2. 3.), the drawing means (4. 5. 3.); code 10 stands twice, at lines 5 and 9: "
          "tessmend takes the first, a DXF reader the last",
      "2: faces share 1 corner, not 2: the quad has corners at the origin or crosses itself"},
     1},
    {"TriangleRepeatingFirst", exportedFace("1 2 3, 4 2 3, 4 5 3, 1 2 3") + kB, {}, 1},
    {"TriangleRepeatingSecond", exportedFace("1 2 3, 4 2 3, 4 5 3, 4 2 3") + kB, {}, 1},
    // The scanner reads the empty rest of the marker's line, 0, where the drawing means -0: both
    // are written "0.".
    {"MinusZero",
     replaced(kA, "\n1\n", "\n-0\n") +
         replaced(replaced(kB, "\n1\n", "\n-0\n"), kLayer, "100\nAcDbEntity\n" + kLayer),
     {},
     1},
    {"BlankAfterCode",
     replaced(kA, " 10\n", " 10 \n") + kB,
     {"2: " + kDiffers +
      "2 is (4. 5. 3.), the drawing means (1. 2. 3.); code 10 at line 5 has a blank after it: "
      "tessmend reads the rest of that line, which is empty, as its value"},
     1},
    {"HandleBeforeSubclassMarker",
     replaced(kA, kLayer, "  5\n105\n100\nAcDbEntity\n" + kLayer) + kB,
     {"2: " + kDiffers +
      "2 is (4. 5. 3.), the drawing means (1. 2. 3.); the text of code 10 inside the value of "
      "group 5 at line 4"},
     1},
    {"PairRunsOver",
     kA + replaced(kB, " 32\n3\n", "") + kA + kB + kA + kB,
     {"2: " + kDiffers +
          "3 is (1. 5. 3.), the drawing means (1. 5. 0.); code 32 of the face at line 30 is "
          "missing",
      "30: face at line 30 has four corners; it is merged as a triangle",
      "56: " + kDiffers +
          "1 is (1. 5. 3.), the drawing means (4. 2. 3.); the pair before runs over into this "
          "one: tessmend starts this pair at the face at line 84; code 32 of the face at line 30 "
          "is missing",
      "112: tessmend reads no pair here: the faces from line 112 on are not converted"},
     2},
    {"PaperSpacePair",
     kA + kB + replaced(kA, kLayer, " 67\n1\n" + kLayer) +
         replaced(kB, kLayer, " 67\n1\n" + kLayer),
     {"58: the faces at lines 58 and 88 are in paper space (group 67 at lines 59 and 89): "
      "tessmend converts them with the faces of model space"},
     2},
    {"PaperSpaceSecondFace",
     kA + replaced(kB, kLayer, " 67\n1\n" + kLayer),
     {"2: the face at line 30 is in paper space (group 67 at line 31): tessmend converts it "
      "with the faces of model space"},
     1},
    {"ModelSpaceByGroup67", replaced(kA, kLayer, " 67\n0\n" + kLayer) + kB, {}, 1},
    // A block's own group 67 does not take its faces out of model space.
    {"PaperSpaceInABlock",
     blockOf(replaced(kA, kLayer, " 67\n1\n" + kLayer) + kB),
     {"10: tessmend writes a quad that model space does not hold: tessmend converts the faces at "
      "lines 10 and 40 of block MESH here, once, at the block's own coordinates"},
     1},
    {"NoFace",
     "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n",
     {"1: no 3DFACE found: the output holds no quad"},
     0},
};

// Keeps the findings' texts beside the returned result, so a test can hold the result's count
// against the lines that really arrived.
struct Checked {
  std::vector<std::string> findings;
  DrawingCheck result;
};

// Shared by the tests below, which vary the block size and the settings. The default settings sum
// up after ten pair findings; CheckSettings{true} lists every one, as --all does.
Checked check(const std::string& drawing, std::size_t capacity,
              const CheckSettings& settings = CheckSettings{}) {
  // The check reads the drawing twice over, once as the scanner does and once by groups. Each
  // reading moves through its own stream, so two streams over the same text are needed.
  InputStream scanned(drawing.data(), drawing.size(), capacity);
  InputStream grouped(drawing.data(), drawing.size(), capacity);
  FindingList list;
  const DrawingCheck result = checkDrawing(scanned, grouped, list, settings);
  return {list.lines, result};
}

// Each drawing with LF and with CR LF line ends, read in one block and in blocks of a few bytes
// that split lines, CR LF pairs and numbers.
// Corners side by side with the fewest digits, six at least, that tell their coordinates apart.
TEST(CheckDrawing, CornersDifferingAreShownWithTheDigitsThatTellThemApart) {
  struct Case {
    Point3 a, b;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {{1.0 / 3, 2, 3}, {0.5, 2, 3}, "(0.333333 2. 3.)", "(0.5 2. 3.)"},
      {{1.2345671, 0, 0}, {1.2345678, 0, 0}, "(1.234567 0. 0.)", "(1.234568 0. 0.)"},
      // 500000.5 rounds to even at six digits, as 500000.123456 does.
      {{500000.123456, 1, 1}, {500000.5, 1, 1}, "(500000.1 1. 1.)", "(500000.5 1. 1.)"},
      {{4, 5, 3}, {1, 2, 3}, "(4. 5. 3.)", "(1. 2. 3.)"},
      {{2.5e-12, 0, 0}, {2.6e-12, 0, 0}, "(2.5e-012 0. 0.)", "(2.6e-012 0. 0.)"},
      // Only all seventeen tell these apart.
      {{0.1 + 0.2, 1, 1},
       {0.3, 1, 1},
       "(0.30000000000000004 1. 1.)",
       "(0.29999999999999999 1. 1.)"},
  };
  for (const Case& c : cases) {
    const CornerTexts texts = cornerTexts(c.a, c.b);
    EXPECT_EQ(texts.first, c.first);
    EXPECT_EQ(texts.second, c.second);
  }
}

// Each drawing with LF and with CR LF line ends, read in one block and in blocks of a few bytes
// that split lines, CR LF pairs and numbers.
TEST(CheckDrawing, FindingsOfEachDrawing) {
  for (const CheckCase& c : kCases) {
    // Line ends must not change a finding: CR LF leaves the number of lines as it is, so the
    // expected line numbers hold for both runs.
    for (const bool crLf : {false, true}) {
      // Five bytes is less than the six letters of "3DFACE", so the entity name cannot fit in one
      // block and its match must carry over a refill.
      for (const std::size_t capacity : {InputStream::kDefaultCapacity, std::size_t{5}}) {
        // Names the drawing, line ends and block size in each failure message, since one table
        // entry is run four times.
        SCOPED_TRACE(std::string(c.name) + (crLf ? " CR LF " : " LF ") + std::to_string(capacity));
        const Checked got = check(crLf ? withCrLf(c.drawing) : c.drawing, capacity);
        EXPECT_EQ(got.findings, c.findings);
        EXPECT_EQ(got.result.pairs, c.pairs);
        // The returned count must agree with the number of findings handed to the sink.
        EXPECT_EQ(got.result.findings, static_cast<std::int64_t>(c.findings.size()));
        EXPECT_EQ(got.result.readError, 0);
      }
    }
  }
}

// Drawings whose line ends or bytes are the point, read as they are, in one block and in blocks of
// a few bytes.
const CheckCase kWholeFileCases[] = {
    {"CrOnlyLineEnds",
     withCrOnly(kA + kB),
     {"1: the lines end in CR alone, which tessmend does not take for line ends: the output holds "
      "no quad"},
     0},
    {"BinaryDxf",
     std::string(kBinarySentinel) + std::string("\0\0SECTION\0\2\0ENTITIES\0", 21),
     {"1: the file is binary DXF, which tessmend reads as text up to its Ctrl-Z: the output holds "
      "no quad"},
     0},
};

TEST(CheckDrawing, FindingsOfWholeFiles) {
  for (const CheckCase& c : kWholeFileCases) {
    for (const std::size_t capacity : {InputStream::kDefaultCapacity, std::size_t{5}}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(capacity));
      const Checked got = check(c.drawing, capacity);
      EXPECT_EQ(got.findings, c.findings);
      EXPECT_EQ(got.result.pairs, c.pairs);
      EXPECT_EQ(got.result.findings, static_cast<std::int64_t>(c.findings.size()));
    }
  }
}

// Joins the copies with nothing between them, so the text must end in a line end. Zero times gives
// an empty text.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Twelve pairs that differ: ten findings, then one line from the first not shown; every one of
// them with --all.
TEST(CheckDrawing, SummaryAfterTenPairFindings) {
  // The marker adds six lines to the 56 of a clean pair, which makes 62, and makes each of the
  // twelve pairs differ at corner 2.
  const std::string pair =
      replaced(kA, kLayer, "  5\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbFace\n") + kB;
  const std::string drawing = repeated(pair, 12);
  const Checked shown = check(drawing, InputStream::kDefaultCapacity);
  // Ends the test on a wrong size before element 10 is read. The eleven are ten pair findings and
  // the summary.
  ASSERT_EQ(shown.findings.size(), 11u);
  // Each pair takes 62 lines; the eleventh starts at line 621.
  EXPECT_EQ(shown.findings[10],
            "622: 2 more pairs have findings from here on, most of them a subclass marker (group "
            "100) before code 10 (--all lists every one)");
  // The summary line is counted as one finding, not as the two pairs it stands for.
  EXPECT_EQ(shown.result.findings, 11);
  const Checked all = check(drawing, InputStream::kDefaultCapacity, CheckSettings{true});
  ASSERT_EQ(all.findings.size(), 12u);
  EXPECT_EQ(all.findings[11], "684: " + kDiffers +
                                  "2 is (4. 5. 3.), the drawing means (1. 2. 3.); group 100 "
                                  "before code 10 at line 687");
  EXPECT_EQ(all.result.findings, 12);
}

// A large drawing is read partly on the caller's thread and partly on the scanner's own: the
// pairs on either side of the switch, and the face left over at the end, are told as in a small
// one.
TEST(CheckDrawing, FindingsOnBothSidesOfALargeDrawing) {
  const std::string clean = kA + kB;
  const std::string differing =
      replaced(kA, kLayer, "  5\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbFace\n") + kB;
  const std::vector<int> faulty = {0, 4095, 4096, 4097, 20000, 24999};
  std::string drawing;
  std::vector<std::string> expected;
  std::int64_t line = 0;
  std::size_t f = 0;
  for (int k = 0; k < 25000; ++k) {
    const bool differs = f < faulty.size() && faulty[f] == k;
    if (differs) {
      ++f;
      expected.push_back(std::to_string(line + 2) + ": " + kDiffers +
                         "2 is (4. 5. 3.), the drawing means (1. 2. 3.); group 100 before code 10 "
                         "at line " +
                         std::to_string(line + 5));
    }
    const std::string& pair = differs ? differing : clean;
    drawing += pair;
    line += static_cast<std::int64_t>(std::count(pair.begin(), pair.end(), '\n'));
  }
  drawing += kA;
  expected.push_back(std::to_string(line + 2) + ": last face is left over and dropped");
  for (const std::size_t capacity : {InputStream::kDefaultCapacity, std::size_t{4093}}) {
    SCOPED_TRACE(capacity);
    const Checked got = check(drawing, capacity, CheckSettings{true});
    EXPECT_EQ(got.findings, expected);
    EXPECT_EQ(got.result.pairs, 25000);
    EXPECT_EQ(got.result.readError, 0);
  }
}

// Every pair that tessmend never reaches has a line of its own, not only the first; each after
// the first names the cause that put the scanner out of step.
TEST(CheckDrawing, EachUnreadPairIsTold) {
  // With code 20 before code 10, the scanner takes each face's last eleven corners from the
  // face after it, and reads three pairs of six.
  const std::string swapped = " 20\n2\n 10\n1\n";
  const std::string drawing = repeated(
      replaced(kA, " 10\n1\n 20\n2\n", swapped) + replaced(kB, " 10\n1\n 20\n2\n", swapped), 6);
  // Uses the full list so that a summary line cannot stand in for some of the unread pairs.
  const Checked got = check(drawing, InputStream::kDefaultCapacity, CheckSettings{true});
  EXPECT_EQ(got.result.pairs, 3);
  std::vector<std::string> unread;
  for (const std::string& f : got.findings) {
    // The pairs the scanner does read are wrong here too and have findings of their own; this test
    // keeps only those for pairs it did not reach.
    if (f.find("tessmend reads no pair here") != std::string::npos) unread.push_back(f);
  }
  EXPECT_EQ(unread, (std::vector<std::string>{
                        "170: tessmend reads no pair here: the faces from line 170 on are not "
                        "converted",
                        "226: tessmend reads no pair here: the faces from line 226 on are not "
                        "converted; code 20 at line 5 stands before code 10, which is sought first",
                        "282: tessmend reads no pair here: the faces from line 282 on are not "
                        "converted; code 20 at line 5 stands before code 10, which is sought "
                        "first"}));
}

// One text and one tag, with the answer that both forms of the search must give.
struct TagCase {
  const char* text;
  const char* tag;
  // Whether the one-pass search meets the tag, which can differ from whether the text contains it:
  // "110" contains "10" but is expected to be false.
  bool holds;
};

// A character that breaks a partial match is not tried again, as in tessmend's search.
const TagCase kTagCases[] = {
    {"210", "10", true},
    {"110", "10", false},
    {"100", "10", true},
    {"330", "30", false},
    {"TERRAIN_2010", "10", true},
    {"33DFACE", "3DFACE", false},
    {"x3DFACE_EDGES", "3DFACE", true},
    {"", "10", false},
};

TEST(CheckDrawing, HoldsTagAsTheSearchFindsIt) {
  for (const TagCase& c : kTagCases) {
    // In "110" the second 1 breaks the match begun by the first and is used up, so the 0 finds no
    // match begun. In "210" the 2 begins nothing, and 1 and 0 then match. "33DFACE" fails the same
    // way as "110", at its second 3.
    EXPECT_EQ(holdsTag(c.text, c.tag), c.holds) << c.text << " " << c.tag;
    // The search over the same text as input finds the same.
    const std::string text = c.text;
    // Blocks of two bytes make a match run over a refill: "210" arrives as "21" and "0".
    InputStream in(text.data(), text.size(), 2);
    // A result of 1 means the tag was found; running out of input first must give something else.
    EXPECT_EQ(searchTag(in, c.tag) == 1, c.holds) << c.text << " " << c.tag;
  }
}

// Reads a whole file into memory, since check() needs the text twice, once for each stream. A file
// that cannot be opened gives an empty text, just as an empty file does.
std::string fileText(const std::filesystem::path& path) {
  std::string text;
  // Binary mode keeps CR LF and other control bytes as they stand in the file, which matters to a
  // check that reports on line ends.
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// Counts findings, not occurrences: a finding that holds the text twice still counts once. An
// empty text would match every finding.
int countHolding(const std::vector<std::string>& findings, const std::string& text) {
  int count = 0;
  for (const std::string& f : findings) {
    if (f.find(text) != std::string::npos) ++count;
  }
  return count;
}

TEST(CheckDrawing, RealDrawings) {
  const std::filesystem::path folder = TESSMEND_REALDXF_DIR;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return withoutRealDrawings(folder);
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".dxf" && entry.path().extension() != ".DXF") continue;
    SCOPED_TRACE(name);
    ++seen;
    const Checked got = check(fileText(entry.path()), InputStream::kDefaultCapacity);
    EXPECT_EQ(got.result.readError, 0);
    EXPECT_EQ(got.result.findings, static_cast<std::int64_t>(got.findings.size()));
    const int differing = countHolding(got.findings, kDiffers);
    if (name == "3dface.dxf") {
      EXPECT_GT(differing, 0);
      EXPECT_GT(countHolding(got.findings, "; group 100 before code 10 at line "), 0);
    } else if (name == "PinkEggFromLW.dxf") {
      // "Total 72 tris.": the scanner takes two entities for each face of reversed codes.
      EXPECT_EQ(got.result.pairs, 36);
      EXPECT_GT(differing, 0);
    } else if (name == "Minimal_DXF_AC1006.dxf" || name == "lineTest.dxf") {
      EXPECT_EQ(got.result.pairs, 1);
      EXPECT_EQ(differing, 0);
    } else if (name == "wuson.dxf") {
      EXPECT_EQ(got.findings,
                std::vector<std::string>{"1: no 3DFACE found: the output holds no quad"});
    }
  }
  if (seen == 0) withoutRealDrawings(folder);
}

}  // namespace
}  // namespace tessmend
