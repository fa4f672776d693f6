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

}  // namespace
}  // namespace tessmend_test
