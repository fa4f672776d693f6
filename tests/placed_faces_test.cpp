// The bound on what INSERTs place: a few kilobytes of blocks that each insert the next twice
// end at once, refused at the INSERT that passes the limit or, where no face lies within the
// nesting cut, with no walk at all; the limit raised lets the nesting through.
#include <gtest/gtest.h>
#include <tessmend/convert.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dxf/code_reader.h"
#include "dxf/input_stream.h"
#include "dxf/model_space.h"
#include "support/dxf_text.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

using tessmend::ModelSpaceFaces;

// The line of the model-space INSERT's type, where the reading says the INSERT stands.
std::int64_t insertLine(const std::string& drawing) {
  const std::size_t at = drawing.rfind("INSERT\n");
  std::int64_t line = 1;
  for (std::size_t i = 0; i < at; ++i) line += drawing[i] == '\n' ? 1 : 0;
  return line;
}

struct Expanded {
  std::int64_t faces = 0;
  ModelSpaceFaces::PastLimit pastLimit;
};

Expanded expand(const std::string& drawing, std::int64_t threshold) {
  tessmend::InputStream in(drawing.data(), drawing.size());
  tessmend::CodeReader groups(in);
  ModelSpaceFaces faces(groups, threshold);
  Expanded out;
  tessmend::Face face;
  while (faces.next(face) == tessmend::NextFace::kFace) ++out.faces;
  out.pastLimit = faces.pastLimit();
  return out;
}

double secondsOf(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PlacedFaces, ThirtyTwoDeepIsRefusedAtItsInsert) {
  const std::string drawing = nestedDrawing(32);
  ASSERT_LT(drawing.size(), 5000u);
  const auto start = std::chrono::steady_clock::now();
  std::string out;
  tessmend::ConversionOptions options;
  options.reading = tessmend::Reading::codes;
  const tessmend::ConversionResult result = tessmend::convertDrawing(drawing, out, options);
  EXPECT_LT(secondsOf(start), 5.0);
  EXPECT_EQ(result.placedFacesPastLimitAt, insertLine(drawing));
  EXPECT_EQ(result.placedFacesLimit, ModelSpaceFaces::kPlacedThreshold);
  EXPECT_FALSE(result.notGroupCodeInBinary);
  EXPECT_EQ(result.notGroupCodeAt, -1);
  EXPECT_EQ(result.triangles, 0);
  EXPECT_EQ(result.quads, 0);
  EXPECT_EQ(out, writtenFile(""));
}

TEST(PlacedFaces, ThirtyThreeDeepIsNotWalked) {
  const std::string drawing = nestedDrawing(33);
  const auto start = std::chrono::steady_clock::now();
  const Expanded got = expand(drawing, 0);
  EXPECT_LT(secondsOf(start), 1.0);
  EXPECT_EQ(got.faces, 0);
  EXPECT_EQ(got.pastLimit.at, -1);
}

// The arithmetic of the limit: depth 16 places 2^16 faces and 2^16 - 2 nested blocks, 131,070
// in all; the limit is the larger of the threshold and 1,024 for each entity read.
TEST(PlacedFaces, TheLimitIsTheThresholdOrTheDrawingsSize) {
  constexpr std::int64_t kPlacings = 131070;
  struct Case {
    std::int64_t threshold;
    int padding;
    bool refused;
  };
  const Case cases[] = {
      {kPlacings, 0, false},     // the threshold reached, not passed
      {kPlacings - 1, 0, true},  // passed by one
      {1, 200, false},           // 200 entities and more allow 204,800
      {1, 0, true},              // the drawing's own 80-odd entities allow fewer
      {0, 0, false},             // the default threshold
  };
  for (const Case& c : cases) {
    const std::string drawing = nestedDrawing(16, c.padding);
    const Expanded got = expand(drawing, c.threshold);
    SCOPED_TRACE("threshold " + std::to_string(c.threshold) + ", padding " +
                 std::to_string(c.padding));
    EXPECT_EQ(got.pastLimit.at, c.refused ? insertLine(drawing) : -1);
    if (!c.refused) {
      EXPECT_EQ(got.faces, 65536);
    } else {
      EXPECT_LT(got.pastLimit.limit, kPlacings);
      EXPECT_EQ(got.pastLimit.limit == c.threshold || got.pastLimit.limit % 1024 == 0, true);
    }
  }
}

TEST(PlacedFaces, TheRaisedLimitLetsModerateNestingThrough) {
  // Depth 21: 2^21 faces, more than the default allows.
  const std::string drawing = nestedDrawing(21);
  EXPECT_EQ(expand(drawing, 0).pastLimit.at, insertLine(drawing));
  const Expanded raised = expand(drawing, std::int64_t{1} << 22);
  EXPECT_EQ(raised.pastLimit.at, -1);
  EXPECT_EQ(raised.faces, std::int64_t{1} << 21);
}

TEST(PlacedFaces, ParallelRefusesAndTheCheckSaysWhere) {
  TempFolder dir;
  const std::string drawing = nestedDrawing(32);
  const std::string line = std::to_string(insertLine(drawing));
  writeBytes(dir / "deep.dxf", drawing);
  writeBytes(dir / "out.dxf", "earlier bytes");
  writeBytes(dir / "batch.txt", "deep.dxf\nout.dxf\n");
  RunResult run =
      runProgram(TESSMEND_PARALLEL_EXE, {"-j", "1", "--read=codes", "batch.txt"}, dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(consoleToLf(run.out));
  EXPECT_EQ(run.out, kBanner +
                         "Rebuilding quads for deep.dxf...\nTotal 0 tris.\n"
                         "Writing quads to out.dxf\nError reading deep.dxf (the INSERT at "
                         "line " +
                         line +
                         " passes the limit of 1048576 faces placed by "
                         "INSERTs); out.dxf left unchanged.\n\n" +
                         closing(0));
  EXPECT_EQ(readBytes(dir / "out.dxf"), "earlier bytes");
  std::filesystem::remove(dir / "out.dxf");

  RunResult check = runProgram(TESSMEND_CHECK_EXE, {"--read=codes", "batch.txt"}, dir.path());
  EXPECT_EQ(check.exitStatus, 1);
  EXPECT_TRUE(consoleToLf(check.out));
  EXPECT_EQ(check.out.substr(0, check.out.find('\n') + 1),
            "deep.dxf:" + line + ": warning: the INSERT at line " + line +
                " passes the limit of 1048576 faces placed by INSERTs: the drawing is refused, "
                "and no output is written\n");

  // Raised, a moderate nesting goes through: depth 21 places 2^20 quads.
  writeBytes(dir / "deep.dxf", nestedDrawing(21));
  writeBytes(dir / "batch.txt", "deep.dxf\nout.dxf\n");
  run = runProgram(TESSMEND_PARALLEL_EXE, {"--read=codes", "--placed-faces=4194304", "batch.txt"},
                   dir.path());
  EXPECT_TRUE(consoleToLf(run.out));
  EXPECT_EQ(run.out, kBanner + pairReport("deep.dxf", "out.dxf", 2097152) + closing(1));
  check = runProgram(TESSMEND_CHECK_EXE, {"--read=codes", "--placed-faces=4194304", "batch.txt"},
                     dir.path());
  EXPECT_EQ(check.out.find("passes the limit"), std::string::npos);
}

}  // namespace
}  // namespace tessmend_test
