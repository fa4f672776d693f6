// tessmend-parallel --read=codes run end to end: drawings read by group codes, and the failure
// line of a file that is not DXF where a group code must stand.
#include <gtest/gtest.h>
#include <tessmend/convert.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/dxf_text.h"
#include "support/real_drawings.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

// Two triangles of one quad, the first with the subclass marker that current CAD programs write
// before its corners.
std::string markedSquare() {
  std::string first = exportedFace("2 3 4, 5 6 7, 8 9 1");
  first.insert(first.find(" 10\n"), "100\nAcDbFace\n");
  return kSectionStart + first + exportedFace("2 3 4, 8 9 1, 9 9 9") + kSectionEnd;
}

// The quad of markedSquare() read by group codes, its corners as written.
const std::string kMarkedQuad = writtenQuad("5. 6. 7., 2. 3. 4., 9. 9. 9., 8. 9. 1.");
// The scan's: it finds the "10" inside "100" and reads x of the first corner from an empty line.
const std::string kMarkedQuadScanned = writtenQuad("5. 6. 7., 8. 9. 1., 2. 3. 4., 9. 9. 9.");

class ReadCodes : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args) {
    RunResult result = runProgram(TESSMEND_PARALLEL_EXE, args, dir.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(consoleToLf(result.out));
    return result;
  }
  void put(const std::string& name, const std::string& bytes) { writeBytes(dir / name, bytes); }
  std::string get(const std::string& name) { return readBytes(dir / name); }
  bool exists(const std::string& name) { return std::filesystem::exists(dir / name); }

  TempFolder dir;
};

TEST_F(ReadCodes, TheScanStaysTheDefault) {
  put("in.dxf", markedSquare());
  put("batch.txt", "in.dxf\nout.dxf\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"batch.txt"}, {"--read=scan", "batch.txt"}}) {
    EXPECT_EQ(run(args).out, kBanner + pairReport("in.dxf", "out.dxf", 2) + closing(1));
    EXPECT_EQ(get("out.dxf"), writtenFile(kMarkedQuadScanned)) << args[0];
  }
}

TEST_F(ReadCodes, CornersAfterTheSubclassMarkerReadAsWritten) {
  put("in.dxf", markedSquare());
  put("batch.txt", "in.dxf\nout.dxf\n");
  const std::vector<std::vector<std::string>> cases = {
      {"--read=codes", "batch.txt"},
      {"-j", "1", "--read", "codes", "batch.txt"},
      {"--read=codes", "-a", "batch.txt"},
  };
  for (const std::vector<std::string>& args : cases) {
    const bool extraFace = args[args.size() - 2] == "-a";
    EXPECT_EQ(run(args).out, kBanner +
                                 (extraFace ? pairReportWithExtraFace("in.dxf", "out.dxf", 2)
                                            : pairReport("in.dxf", "out.dxf", 2)) +
                                 closing(1))
        << args[0];
    EXPECT_EQ(
        get("out.dxf"),
        writtenFile(kMarkedQuad + (extraFace ? writtenQuad("0 0 0, 0 0 0, 0 0 0, 0 0 0") : "")))
        << args[0];
  }
  // A part run by group codes, merged, is the run.
  std::filesystem::remove(dir / "out.dxf");
  // A part report is binary: its bytes are not console lines.
  const RunResult part =
      runProgram(TESSMEND_PARALLEL_EXE, {"--read=codes", "--part", "1/1", "batch.txt"}, dir.path());
  ASSERT_EQ(part.exitStatus, 0) << part.err;
  put("part.report", part.out);
  EXPECT_EQ(run({"--merge", "batch.txt", "part.report"}).out,
            kBanner + pairReport("in.dxf", "out.dxf", 2) + closing(1));
  EXPECT_EQ(get("out.dxf"), writtenFile(kMarkedQuad));
}

// The report of a pair whose input fails to read for `reason`, its output left as `outcome`.
std::string failedReport(const std::string& reason, const std::string& outcome) {
  return kBanner + "Rebuilding quads for bad.dxf...\nTotal 0 tris.\nWriting quads to out.dxf\n" +
         "Error reading bad.dxf (" + reason + "); " + outcome + "\n\n" + closing(0);
}

// The report of a pair whose input is not DXF at `where`, its output left as `outcome`.
std::string notDxfReport(const std::string& where, const std::string& outcome) {
  return failedReport(where + " is not a group code", outcome);
}

TEST_F(ReadCodes, AFileThatIsNotDxfGetsItsFailureLineAndNothingIsWritten) {
  struct Case {
    const char* what;
    std::string drawing;
    const char* where;
  };
  const Case cases[] = {
      {"text", "hello\nworld\n", "line 1"},
      {"a code with a letter", "  0\nSECTION\n2x\nENTITIES\n", "line 3"},
      {"a code with a point", kSectionStart + "1.5\n3DFACE\n" + kSectionEnd, "line 5"},
      {"CR LF lines", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\nfaces\r\n", "line 5"},
  };
  put("batch.txt", "bad.dxf\nout.dxf\n");
  for (const Case& c : cases) {
    put("bad.dxf", c.drawing);
    // A new output is not made.
    std::filesystem::remove(dir / "out.dxf");
    EXPECT_EQ(run({"--read=codes", "batch.txt"}).out,
              notDxfReport(c.where, "out.dxf left unchanged."))
        << c.what;
    EXPECT_FALSE(exists("out.dxf")) << c.what;
    // An output that exists keeps its bytes.
    put("out.dxf", "earlier bytes");
    EXPECT_EQ(run({"--read=codes", "batch.txt"}).out,
              notDxfReport(c.where, "out.dxf left unchanged."))
        << c.what;
    EXPECT_EQ(get("out.dxf"), "earlier bytes") << c.what;
  }
}

TEST_F(ReadCodes, AFileThatIsNotDxfLeavesAnOutputWrittenInPlaceIncomplete) {
  // An output with a second hard link is written in place, and was cut when it was opened.
  put("bad.dxf", "hello\n");
  put("out.dxf", "earlier bytes");
  std::filesystem::create_hard_link(dir / "out.dxf", dir / "link.dxf");
  put("batch.txt", "bad.dxf\nout.dxf\n");
  EXPECT_EQ(run({"--read=codes", "batch.txt"}).out, notDxfReport("line 1", "output incomplete."));
  EXPECT_EQ(get("out.dxf"), writtenFile(""));
  EXPECT_EQ(get("link.dxf"), writtenFile(""));
}

TEST_F(ReadCodes, EveryRealDrawingIsDxfAndConvertsAsTheLibraryReadsIt) {
  const std::filesystem::path real = TESSMEND_REALDXF_DIR;
  std::error_code error;
  if (!std::filesystem::is_directory(real, error)) return withoutRealDrawings(real);
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(real)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".dxf" || ext == ".DXF") inputs.push_back(entry.path().string());
  }
  ASSERT_FALSE(inputs.empty());
  std::sort(inputs.begin(), inputs.end());

  tessmend::ConversionOptions codes;
  codes.reading = tessmend::Reading::codes;
  std::string batch;
  std::string report = kBanner;
  std::vector<std::string> expected;
  for (const std::string& input : inputs) {
    const std::string output = std::filesystem::path(input).filename().string() + ".out";
    expected.emplace_back();
    const tessmend::ConversionResult result =
        tessmend::convertDrawing(readBytes(input), expected.back(), codes);
    EXPECT_EQ(result.notGroupCodeAt, -1) << input;
    batch += input + "\n" + output + "\n";
    report += pairReport(input, output, static_cast<long>(result.triangles));
  }
  put("batch.txt", batch);
  EXPECT_EQ(run({"-j", "3", "--read=codes", "batch.txt"}).out, report + closing(inputs.size()));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(get(std::filesystem::path(inputs[i]).filename().string() + ".out"), expected[i])
        << inputs[i];
  }
}

// Runs tessmend-check in the folder; its exit status is `status`.
RunResult runCheck(const TempFolder& dir, const std::vector<std::string>& args, int status) {
  RunResult result = runProgram(TESSMEND_CHECK_EXE, args, dir.path());
  EXPECT_EQ(result.exitStatus, status);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(consoleToLf(result.out));
  return result;
}

TEST_F(ReadCodes, CheckByCodesKeepsTheBatchFindingsAndDropsTheScansOwn) {
  put("marked.dxf", markedSquare());
  put("square.dxf", kSquare);
  put("none.dxf", kSectionStart + kSectionEnd);
  put("batch.txt", "marked.dxf\na.dxf\nsquare.dxf\nsquare.dxf\nnone.dxf\nb.dxf\n");
  const std::string ownInput =
      "batch.txt:4: warning: output is its own input: tessmend skips the pair\n";
  // The scan misreads the marked drawing; by group codes it converts as it means.
  const RunResult scanned = runCheck(dir, {"batch.txt"}, 1);
  EXPECT_NE(scanned.out.find("marked.dxf:"), std::string::npos) << scanned.out;
  EXPECT_EQ(runCheck(dir, {"--read=codes", "batch.txt"}, 1).out,
            ownInput +
                "none.dxf:1: warning: no two 3DFACEs in model space: the output holds no quad\n" +
                "2 warnings in 3 pairs.\n");
}

// Where only tessmend's scan spoils a drawing, the default check says once that the reading by
// group codes converts it as meant, and how many drawings that is at the end; not where the
// drawing's own groups are at fault too.
TEST_F(ReadCodes, TheCheckNamesTheWayOutWhereOnlyTheScanSpoilsADrawing) {
  put("marked.dxf", markedSquare());
  put("marked2.dxf", markedSquare());
  std::string missing = markedSquare();
  missing.erase(missing.find(" 30\n4\n"), 6);  // the first corner's z: missing for both readings
  put("missing.dxf", missing);
  put("square.dxf", kSquare);
  put("batch.txt",
      "marked.dxf\na.dxf\nmissing.dxf\nb.dxf\nsquare.dxf\nc.dxf\nmarked2.dxf\nd.dxf\n");
  const std::string wayOut =
      ":1: warning: every face of this drawing comes out as meant with tessmend-parallel "
      "--read=codes, which reads it by group codes as a DXF reader does\n";
  const std::string out = runCheck(dir, {"batch.txt"}, 1).out;
  EXPECT_NE(out.find("marked.dxf" + wayOut), std::string::npos) << out;
  EXPECT_NE(out.find("marked2.dxf" + wayOut), std::string::npos) << out;
  EXPECT_EQ(out.find("missing.dxf" + wayOut), std::string::npos) << out;
  EXPECT_EQ(out.find("square.dxf:"), std::string::npos) << out;
  const std::string end =
      "2 drawings come out as meant only with tessmend-parallel --read=codes.\n";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) - end.size() + 1),
            end + "6 warnings in 4 pairs.\n")
      << out;
  // --brief: one line a drawing with findings, counted by kind, the way out at its end.
  EXPECT_EQ(runCheck(dir, {"--brief", "batch.txt"}, 1).out,
            "marked.dxf: 1 warning: 1 of a subclass marker (group 100) before code 10; "
            "tessmend-parallel --read=codes converts it as meant\n"
            "missing.dxf: 2 warnings: 1 of faces that do not share two corners, 1 of tessmend "
            "reads no pair here\n"
            "marked2.dxf: 1 warning: 1 of a subclass marker (group 100) before code 10; "
            "tessmend-parallel --read=codes converts it as meant\n" +
                end + "4 warnings in 4 pairs.\n");
}

TEST_F(ReadCodes, CheckByCodesTellsAFileThatIsNotDxf) {
  struct Case {
    std::string drawing;
    std::string finding;
  };
  const Case cases[] = {
      {"hello\n", "bad.dxf:1: warning: line 1 is not a group code"},
      {"  0\nSECTION\n2x\nENTITIES\n", "bad.dxf:3: warning: line 3 is not a group code"},
  };
  put("batch.txt", "bad.dxf\nout.dxf\n");
  for (const Case& c : cases) {
    put("bad.dxf", c.drawing);
    EXPECT_EQ(
        runCheck(dir, {"--read=codes", "batch.txt"}, 1).out,
        c.finding + ": the file is not DXF, and no output is written\n1 warning in 1 pair.\n");
    EXPECT_FALSE(exists("out.dxf"));
  }
}

TEST_F(ReadCodes, WhatFollowsTheEofIsNotReadAndADrawingCutShortIsRefused) {
  const std::string whole = markedSquare();  // 66 lines, its EOF the last
  put("batch.txt", "bad.dxf\nout.dxf\n");
  put("bad.dxf", whole + "\r\n  \n" + std::string(16, '\0'));
  EXPECT_EQ(run({"--read=codes", "batch.txt"}).out,
            kBanner + pairReport("bad.dxf", "out.dxf", 2) + closing(1));
  EXPECT_EQ(get("out.dxf"), writtenFile(kMarkedQuad));
  // Cut inside the last value of the second face, before the ENDSEC and the EOF.
  put("bad.dxf", whole.substr(0, whole.size() - kSectionEnd.size() - 1));
  std::filesystem::remove(dir / "out.dxf");
  EXPECT_EQ(run({"--read=codes", "batch.txt"}).out,
            failedReport("the drawing ends at line 62, before its EOF", "out.dxf left unchanged."));
  EXPECT_FALSE(exists("out.dxf"));
  put("out.dxf", "earlier bytes");
  EXPECT_EQ(run({"--read=codes", "batch.txt"}).out,
            failedReport("the drawing ends at line 62, before its EOF", "out.dxf left unchanged."));
  EXPECT_EQ(get("out.dxf"), "earlier bytes");
  // The check says so at the same line.
  std::filesystem::remove(dir / "out.dxf");
  EXPECT_EQ(runCheck(dir, {"--read=codes", "batch.txt"}, 1).out,
            "bad.dxf:62: warning: the drawing ends at line 62, before its EOF: the file is cut "
            "short, and no output is written\n1 warning in 1 pair.\n");
  put("bad.dxf", whole + "\n\n");
  EXPECT_EQ(runCheck(dir, {"--read=codes", "batch.txt"}, 0).out, "0 warnings in 1 pair.\n");
}

// Each kind of drawing that a reading from top to bottom, or by group 67 alone, would take
// otherwise, or that is damaged, run through tessmend-parallel --read=codes and checked by
// tessmend-check --read=codes: the check's findings word for word, the run's report and output
// bytes, and the two agreeing that the drawing is refused exactly where the check says that no
// output is written.
TEST_F(ReadCodes, TheCheckSaysWhatTheRunDoesWithEachDrawing) {
  struct Case {
    const char* what;
    std::string drawing;
    std::vector<std::string> findings;  // tessmend-check's lines, without the closing one
    std::string refusal;                // the run's reason for refusing it, or empty
    std::string quads;                  // what the run writes when it does not refuse it
    long triangles = 2;
    std::vector<std::string> options = {};
  };
  const std::string square = kFirstFace + kSecondFace;  // each face 28 lines, "3DFACE" its 2nd
  const std::string paperOwner =
      " is owned by *Paper_Space (handle 1E, its BLOCK_RECORD at line 16), though no group 67 "
      "puts it there: it is in paper space and left out";
  const std::string modelOwner =
      " is owned by *Model_Space (handle 1F, its BLOCK_RECORD at line 10), though its group 67 "
      "puts it in paper space: it is in model space and converted";
  const std::string deep = nestedDrawing(16);  // its INSERT of B1 on line 556
  const Case cases[] = {
      {"whole", kSquare, {}, "", kSquareQuad},
      {"padded after its EOF", kSquare + "\r\n  \n" + std::string(16, '\0'), {}, "", kSquareQuad},
      {"cut before its ENDSEC",
       kSectionStart + square,
       {"bad.dxf:60: warning: the drawing ends at line 60, before its EOF: the file is cut short, "
        "and no output is written"},
       "the drawing ends at line 60, before its EOF",
       ""},
      {"block defined after its INSERT",
       entitiesBeforeBlocks(insertOf("b", "100"), "B", square),
       {"bad.dxf:6: warning: the INSERT at line 6 places block \"B\", defined after it at line 18: "
        "the block is read ahead and placed"},
       "",
       writtenQuad("101. 0. 0., 100. 0. 0., 100. 1. 0., 101. 1. 0.")},
      {"block never defined",
       kSectionStart + kFirstFace + insertOf("C", "100") + kSecondFace + kSectionEnd,
       {"bad.dxf:34: warning: the INSERT at line 34 names block \"C\", which the drawing does not "
        "define: it places nothing"},
       "",
       kSquareQuad},
      {"faces in paper space by their owner",
       layoutRecords() + kSectionStart + withGroups(kFirstFace, "330\n1E\n") +
           withGroups(kSecondFace, "330\n1E\n") + square + kSectionEnd,
       {"bad.dxf:30: warning: the entity at line 30" + paperOwner,
        "bad.dxf:60: warning: the entity at line 60" + paperOwner},
       "",
       kSquareQuad},
      {"faces in model space by their owner",
       layoutRecords() + kSectionStart + withGroups(kFirstFace, "330\n1F\n 67\n1\n") +
           withGroups(kSecondFace, "330\n1F\n 67\n1\n") + kSectionEnd,
       {"bad.dxf:30: warning: the entity at line 30" + modelOwner,
        "bad.dxf:62: warning: the entity at line 62" + modelOwner},
       "",
       kSquareQuad},
      // The records on lines 1 to 24, block B on 25 to 98, the INSERT's "INSERT" on line 104.
      {"an INSERT in paper space by its owner",
       layoutRecords() + blocksSection("B", square) + kSectionStart +
           insertOf("B", "100", "330\n1E\n") + square + kSectionEnd,
       {"bad.dxf:104: warning: the entity at line 104" + paperOwner},
       "",
       kSquareQuad},
      {"paper space by group 67 alone (R12)",
       kSectionStart + withGroups(kFirstFace, " 67\n1\n") + square + kSectionEnd,
       {},
       "",
       kSquareQuad},
      // Binary: the INSERT's group 0 at byte 41, the BLOCK's at byte 86.
      {"binary, its block defined after its INSERT",
       binaryEntitiesBeforeBlocks(
           binaryText(0, "INSERT") + binaryText(2, "B") + binaryNumber(10, 100), "B",
           binaryFace({0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0}) +
               binaryFace({0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0})),
       {"bad.dxf:1: warning: the INSERT at byte 41 places block \"B\", defined after it at byte "
        "86: the block is read ahead and placed"},
       "",
       writtenQuad("101. 0. 0., 100. 0. 0., 100. 1. 0., 101. 1. 0.")},
      {"binary, cut after its second face",
       binaryDrawing(binaryFace({0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0}) +
                     binaryFace({0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0}))
           .substr(0, 273),
       {"bad.dxf:1: warning: the drawing ends at byte 273, before its EOF: the file is cut short, "
        "and no output is written"},
       "the drawing ends at byte 273, before its EOF",
       ""},
      {"past the placed-faces limit",
       deep,
       {"bad.dxf:556: warning: the INSERT at line 556 passes the limit of 70656 faces placed "
        "by INSERTs: the drawing is refused, and no output is written"},
       "the INSERT at line 556 passes the limit of 70656 faces placed by INSERTs",
       "",
       0,
       {"--placed-faces=1"}},
  };
  put("batch.txt", "bad.dxf\nout.dxf\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("bad.dxf", c.drawing);
    std::filesystem::remove(dir / "out.dxf");
    std::vector<std::string> args = {"--read=codes"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("batch.txt");
    std::string checked;
    for (const std::string& line : c.findings) checked += line + "\n";
    const std::size_t n = c.findings.size();
    checked += std::to_string(n) + (n == 1 ? " warning" : " warnings") + " in 1 pair.\n";
    EXPECT_EQ(runCheck(dir, args, n == 0 ? 0 : 1).out, checked);
    EXPECT_FALSE(exists("out.dxf"));

    const bool refused = !c.refusal.empty();
    EXPECT_EQ(run(args).out,
              refused ? failedReport(c.refusal, "out.dxf left unchanged.")
                      : kBanner + pairReport("bad.dxf", "out.dxf", c.triangles) + closing(1));
    EXPECT_EQ(exists("out.dxf"), !refused);
    if (!refused) {
      EXPECT_EQ(get("out.dxf"), writtenFile(c.quads));
    }
    // The check and the run agree: no output exactly where the check says so.
    EXPECT_EQ(checked.find("no output is written") != std::string::npos, refused);
  }
}

}  // namespace
}  // namespace tessmend_test
