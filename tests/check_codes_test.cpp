// The check of a drawing by group codes: tables of drawing texts and the findings they give,
// and tessmend-check --read=codes run end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "check/codes_drawing_check.h"
#include "dxf/input_stream.h"
#include "support/dxf_text.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

using tessmend::Finding;
using tessmend::FindingSink;
using tessmend::InputStream;

// Keeps each finding as "LINE: TEXT".
class FindingList : public FindingSink {
 public:
  // Line and text are joined so that one string comparison covers both where a finding points and
  // what it says.
  void report(const Finding& finding) override {
    lines.push_back(std::to_string(finding.line) + ": " + finding.text);
  }
  // Findings stay in the order they arrive, and the tests compare the whole list, so one that
  // comes twice or out of order fails as well.
  std::vector<std::string> lines;
};

// Two triangles sharing the edge (1 2 3)-(4 5 3); each face takes 28 lines, its "3DFACE" on its
// second, the value of its k-th corner code on its 6 + 2k-th. In entities() the first face's
// "3DFACE" is line 6, the second's 34, the third's 62.
const std::string kA = exportedFace("1 2 3, 4 2 3, 4 5 3");
const std::string kB = exportedFace("1 2 3, 4 5 3, 1 5 3");
const std::string kLayer = "  8\n0\n";
const std::string kMarker = "  5\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbFace\n";
const std::string kShare = ", not 2: the quad has corners at the origin or crosses itself";
const std::string kFour = " has four corners; it is merged as a triangle";
// A corner value of 5,001 characters that means 2, past the code reader's bound on kept texts.
const std::string kLongTwo = std::string(5000, '0') + "2";
const std::string kLater = ": the block is read ahead and placed";
const std::string kUndefined = ", which the drawing does not define: it places nothing";
const std::string kPaperOwner =
    " is owned by *Paper_Space (handle 1E, its BLOCK_RECORD at line 16), though no group 67 puts "
    "it there: it is in paper space and left out";
const std::string kModelOwner =
    " is owned by *Model_Space (handle 1F, its BLOCK_RECORD at line 10), though its group 67 "
    "puts it in paper space: it is in model space and converted";
const std::string kCutShort = ", before its EOF: the file is cut short, and no output is written";
const std::string kNotDxf = " is not a group code: the file is not DXF, and no output is written";

std::string entities(const std::string& faces) {
  return kSectionStart + faces + kSectionEnd;
}

// Block B, its two faces' "3DFACE" at lines 16 and 44, then ENTITIES from line 75: INSERTs at
// lines 80 and 86, and after them `more`, which starts at line 91.
std::string insertedTwice(const std::string& first, const std::string& second,
                          const std::string& more) {
  return "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB\n 10\n0\n 20\n0\n 30\n0\n" + first +
         second + "  0\nENDBLK\n  0\nENDSEC\n" + kSectionStart + "  0\nINSERT\n  2\nB\n 10\n100\n" +
         "  0\nINSERT\n  2\nB\n 10\n200\n" + more + kSectionEnd;
}

const double kInf = std::numeric_limits<double>::infinity();
const std::string kBinaryClean = binaryFace({1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 3}) +
                                 binaryFace({1, 2, 3, 4, 5, 3, 1, 5, 3, 1, 5, 3});
// Binary ENTITIES with an INSERT of block B at byte 41, then BLOCKS with B at byte 86.
const std::string kBinaryBlockLater = binaryEntitiesBeforeBlocks(
    binaryText(0, "INSERT") + binaryText(2, "B") + binaryNumber(10, 100), "B", kBinaryClean);
const std::string kBinaryPair = binaryFace({1, 2, 3, 4, 2, 3, 4, 5, 3, 9, 9, 9}) +
                                binaryFace({1, 2, 3, 4, 5, 3, 1, 5, 3, 1, 5, kInf});

struct CodesCase {
  const char* name;
  std::string drawing;
  // Whole "LINE: TEXT" strings in the order of report. For binary drawings the line is 1, and the
  // place is told in the text as a byte offset.
  std::vector<std::string> findings;
  // Keeps the drawing out of the CR LF run: code 10 is the very byte of a line feed, so turning
  // line ends would insert bytes into the groups and move the offsets.
  bool binary = false;
};

const CodesCase kCases[] = {
    {"Clean", entities(kA + kB), {}},
    {"SubclassMarker", entities(replaced(kA, kLayer, kMarker) + replaced(kB, kLayer, kMarker)), {}},
    {"BlanksAroundValues", entities(replaced(kA, " 20\n2\n", " 20\n  2 \n") + kB), {}},
    {"NoSharedEdge",
     entities(kA + exportedFace("7 7 7, 8 8 8, 9 9 9")),
     {"6: faces share 0 corners" + kShare}},
    {"FourCorners",
     entities(exportedFace("1 2 3, 4 2 3, 4 5 3, 1 5 3") + kB),
     {"6: face at line 6" + kFour}},
    {"TriangleRepeatingFirst", entities(exportedFace("1 2 3, 4 2 3, 4 5 3, 1 2 3") + kB), {}},
    {"TriangleRepeatingSecond", entities(exportedFace("1 2 3, 4 2 3, 4 5 3, 4 2 3") + kB), {}},
    {"OddLastFace", entities(kA + kB + kA), {"62: last face is left over and dropped"}},
    {"OneFace", entities(kA), {"1: no two 3DFACEs in model space: the output holds no quad"}},
    {"MissingValue",
     entities(replaced(kA, " 30\n3\n", "") + kB),
     {"6: code 30 is missing: it reads as 0", "6: faces share 1 corner" + kShare}},
    {"MissingFourthCorner",
     entities(replaced(kA, " 13\n4\n 23\n5\n 33\n3\n", "") + kB),
     {"6: codes 13, 23 and 33 are missing: they read as 0", "6: face at line 6" + kFour}},
    {"NotANumber",
     entities(kA + replaced(kB, " 32\n3\n", " 32\n3x\n")),
     {"54: code 32 at line 54 is not a number: \"3x\""}},
    {"EmptyValue",
     entities(replaced(exportedFace("1 2 0, 4 2 0, 4 5 0"), " 30\n0\n", " 30\n\n") +
              replaced(exportedFace("1 2 0, 4 5 0, 1 5 0"), " 33\n0\n", " 33\n \n")),
     {"14: code 30 at line 14 is not a number: \"\"",
      "60: code 33 at line 60 is not a number: \"\""}},
    // Read exactly, as the conversion reads it: the first 4,096 characters would read 0.
    {"LongValue", entities(replaced(kA, " 20\n2\n", " 20\n" + kLongTwo + "\n") + kB), {}},
    {"LongNotANumber",
     entities(replaced(kA, " 20\n2\n", " 20\n" + kLongTwo + "x\n") + kB),
     {"12: code 20 at line 12 is not a number: \"" + kLongTwo.substr(0, 40) + "\""}},
    {"CornerInAnApplicationsGroup",
     entities(replaced(kA, kLayer, "102\n{ACAD_REACTORS\n 10\n9\n102\n}\n" + kLayer) + kB),
     {}},
    {"CornerInExtendedData",
     entities(kA + "1001\nAPP\n 10\n9\n 20\n9\n102\n}\n 30\n9\n1010\n9\n" + kB),
     {}},
    {"CutShort", kSectionStart + kA + kB, {"60: the drawing ends at line 60" + kCutShort}},
    {"NotFinite",
     entities(kA + replaced(kB, " 33\n3\n", " 33\n-1e999\n")),
     {"34: face at line 34" + kFour, "60: code 33 at line 60 is not finite: \"-1e999\""}},
    {"NotDxf", entities(kA + "hello\n"), {"33: line 33" + kNotDxf}},
    {"PlacedByInserts",
     insertedTwice(replaced(kA, " 32\n3\n", " 32\n3x\n"),
                   exportedFace("1 2 3, 4 5 3, 1 5 3, 9 9 9"), kA),
     {"80: code 32 at line 36 is not a number: \"3x\" (face at line 16, placed by the INSERT at "
      "line 80)",
      "80: face at line 44" + kFour + " (placed by the INSERT at line 80)",
      "92: last face is left over and dropped"}},
    {"PlacedFacesSharingNoEdge",
     insertedTwice(kA, exportedFace("7 7 7, 8 8 8, 9 9 9"), ""),
     {"80: faces share 0 corners" + kShare + " (face at line 16, placed by the INSERT at line 80)",
      "86: faces share 0 corners" + kShare +
          " (face at line 16, placed by the INSERT at line 86)"}},
    // The ENTITIES section from line 1, the INSERT's "INSERT" on line 6; BLOCKS from line 13,
    // its "BLOCK" on line 18 and its faces' "3DFACE" on lines 28 and 56.
    {"BlockDefinedLater",
     entitiesBeforeBlocks(insertOf("b", "100"), "B", kA + kB),
     {"6: the INSERT at line 6 places block \"B\", defined after it at line 18" + kLater}},
    {"BlockDefinedLaterPlacingAFault",
     entitiesBeforeBlocks(insertOf("B", "100"), "B", kA + replaced(kB, " 32\n3\n", " 32\n3x\n")),
     {"6: the INSERT at line 6 places block \"B\", defined after it at line 18" + kLater,
      "6: code 32 at line 76 is not a number: \"3x\" (face at line 56, placed by the INSERT at "
      "line 6)"}},
    {"BlockUndefined",
     entities(kA + insertOf("C", "1") + kB),
     {"34: the INSERT at line 34 names block \"C\"" + kUndefined}},
    {"BlockUndefinedAfterTheLastFace",
     entities(kA + kB + insertOf("C", "1")),
     {"62: the INSERT at line 62 names block \"C\"" + kUndefined}},
    // The block records on lines 1 to 24, the faces' "3DFACE" from line 30 on.
    {"PaperSpaceByOwner",
     layoutRecords() +
         entities(withGroups(kA, "330\n1E\n 67\n0\n") + withGroups(kB, "330\n1E\n") + kA + kB),
     {"30: the entity at line 30" + kPaperOwner, "62: the entity at line 62" + kPaperOwner}},
    {"ModelSpaceByOwner",
     layoutRecords() +
         entities(withGroups(kA, "330\n1F\n 67\n1\n") + withGroups(kB, "330\n1F\n 67\n1\n")),
     {"30: the entity at line 30" + kModelOwner, "62: the entity at line 62" + kModelOwner}},
    {"OwnerAsItsRecordSays", layoutRecords() + entities(withGroups(kA, "330\n1F\n") + kB), {}},
    // Without the layouts' block records, group 67 alone decides, and there is nothing to tell.
    {"OwnerWithoutRecords",
     entities(withGroups(kA, "330\n1E\n") + withGroups(kA, " 67\n1\n") + kB),
     {}},
    // What the reading leaves out of model space, a finding a kind at the first's line.
    {"SurfacesLeftOut",
     entities(kA + kB + "  0\n3DSOLID\n  0\nREGION\n  0\n3DSOLID\n"),
     {"62: 2 3DSOLID entities of model space: no 3DFACE is read from them, and nothing of them is "
      "converted (the first at line 62)",
      "64: 1 REGION entity of model space: no 3DFACE is read from it, and nothing of it is "
      "converted (at line 64)"}},
    {"MeshFaceLeftOut",
     entities(kA + kB +
              "  0\nMESH\n100\nAcDbSubDMesh\n 92\n1\n 10\n0\n 20\n0\n 30\n0\n 93\n6\n 90\n5\n"
              " 90\n0\n 90\n0\n 90\n0\n 90\n0\n 90\n0\n"),
     {"62: 1 face of 5 vertices in a MESH: only triangles and four-corner faces are converted (at "
      "line 62)"}},
    {"Binary",
     binaryDrawing(kBinaryPair),
     {"1: face at byte 41" + kFour, "1: code 33 at byte 264 is not finite",
      "1: face at byte 157" + kFour},
     true},
    {"BinaryNotDxf",
     binaryDrawing(kBinaryPair).substr(0, 273) + std::string("\xff\xff\xff", 3),
     {"1: face at byte 41" + kFour, "1: code 33 at byte 264 is not finite",
      "1: face at byte 157" + kFour, "1: byte 273" + kNotDxf},
     true},
    {"BinaryBlockDefinedLater",
     kBinaryBlockLater,
     {"1: the INSERT at byte 41 places block \"B\", defined after it at byte 86" + kLater},
     true},
    {"BinaryBlockUndefined",
     binaryDrawing(kBinaryClean + binaryText(0, "INSERT") + binaryText(2, "C")),
     {"1: the INSERT at byte 273 names block \"C\"" + kUndefined},
     true},
    {"BinaryCutShort",
     binaryDrawing(kBinaryPair).substr(0, 273),
     {"1: face at byte 41" + kFour, "1: code 33 at byte 264 is not finite",
      "1: face at byte 157" + kFour, "1: the drawing ends at byte 273" + kCutShort},
     true},
};

TEST(CheckCodes, FindingsOfEachDrawing) {
  for (const CodesCase& c : kCases) {
    std::vector<std::string> texts = {c.drawing};
    // The CR is added within the line, so line numbers stay the same and one list of findings
    // serves both texts.
    if (!c.binary) texts.push_back(withCrLf(c.drawing));
    for (const std::string& text : texts) {
      // Blocks of one and seven bytes make codes, values and line ends straddle a refill; the
      // findings must not depend on that.
      for (const std::size_t capacity :
           {std::size_t{1}, std::size_t{7}, InputStream::kDefaultCapacity}) {
        InputStream in(text.data(), text.size(), capacity);
        FindingList found;
        const tessmend::CodesDrawingCheck checked =
            tessmend::checkDrawingByCodes(in, found, tessmend::CheckSettings{});
        EXPECT_EQ(found.lines, c.findings) << c.name << " in blocks of " << capacity;
        EXPECT_EQ(checked.findings, static_cast<std::int64_t>(c.findings.size())) << c.name;
        // Bad content, even a file that is not DXF, is told as a finding; the read error stays 0.
        EXPECT_EQ(checked.readError, 0) << c.name;
      }
    }
  }
}

// Twelve pairs that share no edge: ten findings, then one line from the first not shown; every
// one of them with --all.
TEST(CheckCodes, SummaryAfterTenPairFindings) {
  // The faces of a pair have no corner in common, so each pair gives exactly one finding and 12
  // pairs pass the limit of ten by two.
  std::string faces;
  for (int i = 0; i < 12; ++i) faces += kA + exportedFace("7 7 7, 8 8 8, 9 9 9");
  const std::string drawing = entities(faces);
  for (const bool all : {false, true}) {
    InputStream in(drawing.data(), drawing.size());
    FindingList found;
    const tessmend::CodesDrawingCheck checked =
        tessmend::checkDrawingByCodes(in, found, tessmend::CheckSettings{all});
    SCOPED_TRACE(all ? "all" : "summed up");
    // Stops the test here on a wrong size, since element 10 is read below. Without --all there are
    // ten findings and the summary line.
    ASSERT_EQ(found.lines.size(), all ? 12u : 11u);
    // The summary line counts as a finding too, so the total is 11 and not 12.
    EXPECT_EQ(checked.findings, all ? 12 : 11);
    // Each pair takes 56 lines from line 6 on.
    EXPECT_EQ(found.lines[10], all ? "566: faces share 0 corners" + kShare
                                   : "566: 2 more pairs have findings from here on, most of them "
                                     "faces that do not share two corners (--all lists every one)");
  }
}

// What the reading notes is summed up as the pairs' findings are: twelve INSERTs of no block,
// each before a clean pair, give ten findings and one line for the rest.
TEST(CheckCodes, NotesPastTenAreSummedUp) {
  std::string units;
  for (int i = 0; i < 12; ++i) units += insertOf("C", "1") + kA + kB;
  const std::string drawing = entities(units);
  InputStream in(drawing.data(), drawing.size());
  FindingList found;
  const tessmend::CodesDrawingCheck checked =
      tessmend::checkDrawingByCodes(in, found, tessmend::CheckSettings{});
  ASSERT_EQ(found.lines.size(), 11u);
  EXPECT_EQ(checked.findings, 11);
  // Each INSERT and its pair take 62 lines from line 6 on.
  EXPECT_EQ(found.lines[9], "564: the INSERT at line 564 names block \"C\"" + kUndefined);
  EXPECT_EQ(found.lines[10],
            "626: 2 more pairs have findings from here on, most of them an INSERT of a block the "
            "drawing does not define (--all lists every one)");
}

// The batch file holds a drawing and its output name on alternate lines, so its eight lines are
// four pairs. marked.dxf is clean and prints nothing; the others give 2, 3 and 1 warnings, the 6
// of the last line.
TEST(CheckCodes, RunEndToEnd) {
  TempFolder dir;
  writeBytes(dir / "marked.dxf",
             entities(replaced(kA, kLayer, kMarker) + replaced(kB, kLayer, kMarker)));
  writeBytes(dir / "odd.dxf", entities(kA + replaced(kB, " 32\n3\n", " 32\n3x\n") + kA));
  writeBytes(dir / "bin.dxf", binaryDrawing(kBinaryPair));
  writeBytes(dir / "text.txt", "hello\n");
  writeBytes(dir / "batch.txt",
             "marked.dxf\nm.dxf\nodd.dxf\no.dxf\nbin.dxf\nb.dxf\ntext.txt\nt.dxf\n");
  RunResult result = runProgram(TESSMEND_CHECK_EXE, {"--read=codes", "batch.txt"}, dir.path());
  // Warnings alone are enough for status 1, and they go to standard output, so standard error
  // stays empty.
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "");
  // Comes before the comparison because the expected text is written with LF line ends.
  EXPECT_TRUE(consoleToLf(result.out));
  EXPECT_EQ(result.out,
            "odd.dxf:54: warning: code 32 at line 54 is not a number: \"3x\"\n"
            "odd.dxf:62: warning: last face is left over and dropped\n"
            "bin.dxf:1: warning: face at byte 41 has four corners; it is merged as a triangle\n"
            "bin.dxf:1: warning: code 33 at byte 264 is not finite\n"
            "bin.dxf:1: warning: face at byte 157 has four corners; it is merged as a triangle\n"
            "text.txt:1: warning: line 1 is not a group code: the file is not DXF, and no output "
            "is written\n"
            "6 warnings in 4 pairs.\n");
  // These are the output names from the batch: a check must leave none of them behind, not even
  // for drawings it could convert.
  for (const char* written : {"m.dxf", "o.dxf", "b.dxf", "t.dxf"}) {
    EXPECT_FALSE(std::filesystem::exists(dir / written)) << written;
  }
}

}  // namespace
}  // namespace tessmend_test
