// Runs the built program on real files in a temporary folder and compares bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/batch_programs.h"
#include "support/dxf_text.h"
#include "support/plain_reader.h"
#include "support/real_drawings.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

// A face with all four corners at the origin. It is what a run with an extra first argument writes
// after the real quads.
const std::string kExtraFace = writtenQuad("0 0 0, 0 0 0, 0 0 0, 0 0 0");

// Runs one program on files in a temporary folder, once for each BatchProgram parameter. A test
// puts its inputs and batch.txt there, calls run, and compares the returned console text and the
// files it reads back.
class EndToEnd : public ::testing::TestWithParam<BatchProgram> {
 protected:
  // Runs the program in the temporary folder.
  // Runs the program in the temporary folder. Console lines end as text-mode standard output
  // ends them, CR LF on Windows; they are checked for that and handed back with LF alone.
  RunResult run(const std::vector<std::string>& args) {
    // The temporary folder is the working folder, so the relative names in a batch, and batch.txt
    // itself, resolve to what put wrote.
    RunResult result = runProgram(GetParam().executable, GetParam().with(args), dir.path());
    // Status 0 is expected of every run here, the ones that end in the usage line or skip each
    // pair included. Failures show only in the console text, so tests must compare that too.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(consoleToLf(result.out)) << "console lines must end with the platform's line end";
    return result;
  }
  void put(const std::string& name, const std::string& bytes) { writeBytes(dir / name, bytes); }
  std::string get(const std::string& name) { return readBytes(dir / name); }
  bool exists(const std::string& name) { return std::filesystem::exists(dir / name); }

  // googletest builds a new fixture for each test and parameter, so no files pass between tests.
  // Runs inside one test do share the folder: outputs of an earlier loop pass are still there in
  // the next.
  TempFolder dir;
};
TESSMEND_BOTH_PROGRAMS(EndToEnd);

TEST_P(EndToEnd, WorkedExampleGivesExactConsoleAndFile) {
  put("in.dxf", kSquare);
  put("batch.txt", "in.dxf\nout.dxf\n");
  const RunResult result = run({"batch.txt"});
  EXPECT_EQ(result.out, kBanner + pairReport("in.dxf", "out.dxf", 2) + closing(1));
  EXPECT_EQ(get("out.dxf"), writtenFile(kSquareQuad));
  EXPECT_EQ(get("in.dxf"), kSquare);
}

// With two arguments the batch file is the second, and the first one's text does not matter: "x"
// works just as "-a" does.
TEST_P(EndToEnd, AnyFirstArgumentAddsTheExtraFace) {
  put("in.dxf", kSquare + kSquare);
  put("batch.txt", "in.dxf\nout.dxf\n");
  for (const char* option : {"-a", "x"}) {
    const RunResult result = run({option, "batch.txt"});
    // The extra face is not counted: the file holds three faces, yet the report says 2 quads, the
    // 4 triangles taken two by two.
    EXPECT_EQ(result.out, kBanner +
                              "Rebuilding quads for in.dxf...\nTotal 4 tris.\nWriting quads to "
                              "out.dxf\nWriting extra face...\n2 quads saved to out.dxf...\n\n" +
                              closing(1))
        << option;
    EXPECT_EQ(get("out.dxf"), writtenFile(kSquareQuad + kSquareQuad + kExtraFace)) << option;
  }
}

TEST_P(EndToEnd, BadCommandLinesGiveTheUsageLine) {
  std::filesystem::create_directory(dir / "folder");
  // No argument, three and four are wrong counts. One or two arguments are right counts, but then
  // the batch file must open as a file, which neither a name that does not exist nor a folder
  // does.
  const std::vector<std::vector<std::string>> cases = {
      {},        {"a", "b", "c"}, {"-a", "b", "c", "d"}, {"missing.txt"}, {"-a", "missing.txt"},
      {"folder"}};
  for (const std::vector<std::string>& args : cases) {
    EXPECT_EQ(run(args).out, kBanner + kUsage) << args.size();
  }
}

// An empty batch file still opens, so this gives the closing line with a count of 0 and not the
// usage line.
TEST_P(EndToEnd, EmptyBatchFileCompletesNoPairs) {
  put("batch.txt", "");
  EXPECT_EQ(run({"batch.txt"}).out, kBanner + closing(0));
}

TEST_P(EndToEnd, BatchLinesPairUpAsWritten) {
  put("in.dxf", kSquare);
  put("none.dxf", "0\nEOF\n");
  struct Case {
    const char* batch;
    std::string report;
  };
  const Case cases[] = {
      // An input path on the last line without a line end starts no pair.
      {"in.dxf\na.dxf\nin.dxf", pairReport("in.dxf", "a.dxf", 2) + closing(1)},
      // An output path on the last line without a line end is used.
      {"in.dxf\na.dxf", pairReport("in.dxf", "a.dxf", 2) + closing(1)},
      // CR LF line ends give the same paths, and a Ctrl-Z ends the list.
      {"in.dxf\r\na.dxf\r\nnone.dxf\r\nb.dxf\r\n\x1anone.dxf\r\nc.dxf\r\n",
       pairReport("in.dxf", "a.dxf", 2) + pairReport("none.dxf", "b.dxf", 0) + closing(2)},
      // The triangle count starts again for every pair.
      {"in.dxf\na.dxf\nin.dxf\nb.dxf\n",
       pairReport("in.dxf", "a.dxf", 2) + pairReport("in.dxf", "b.dxf", 2) + closing(2)},
  };
  for (const Case& c : cases) {
    put("batch.txt", c.batch);
    EXPECT_EQ(run({"batch.txt"}).out, kBanner + c.report) << c.batch;
  }
  // Only the lines after the Ctrl-Z name c.dxf, so its absence shows that nothing past that byte
  // was acted on.
  EXPECT_FALSE(exists("c.dxf"));
  // The Ctrl-Z case left b.dxf without quads, made from none.dxf. The last case writes it again
  // from the square, so this also checks that an old output is replaced whole.
  EXPECT_EQ(get("b.dxf"), writtenFile(kSquareQuad));
}

TEST_P(EndToEnd, ReadsCrLfAndCtrlZInputLikeTheFileItEnds) {
  put("crlf.dxf", withCrLf(kSquare));
  // The second square lies behind the Ctrl-Z and must not be read: the report expects 2 triangles,
  // not 4.
  put("ctrlz.dxf", kSquare + "\x1a" + kSquare);
  // The third triangle has no partner. It is dropped from the output and from the count, which
  // stays at 2.
  put("odd.dxf", kSquare + exportedFace("5 5 5, 6 5 5, 6 6 5"));
  put("batch.txt", "crlf.dxf\na.dxf\nctrlz.dxf\nb.dxf\nodd.dxf\nc.dxf\n");
  EXPECT_EQ(run({"batch.txt"}).out, kBanner + pairReport("crlf.dxf", "a.dxf", 2) +
                                        pairReport("ctrlz.dxf", "b.dxf", 2) +
                                        pairReport("odd.dxf", "c.dxf", 2) + closing(3));
  for (const char* out : {"a.dxf", "b.dxf", "c.dxf"}) {
    EXPECT_EQ(get(out), writtenFile(kSquareQuad)) << out;
  }
}

TEST_P(EndToEnd, NoFacesGivesHeaderAndFooterOnly) {
  put("none.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n");
  put("batch.txt", "none.dxf\na.dxf\n");
  EXPECT_EQ(run({"batch.txt"}).out, kBanner + pairReport("none.dxf", "a.dxf", 0) + closing(1));
  EXPECT_EQ(get("a.dxf"), writtenFile(""));
  // The extra face does not depend on there being quads: with none, it is the only face in the
  // file.
  run({"-a", "batch.txt"});
  EXPECT_EQ(get("a.dxf"), writtenFile(kExtraFace));
}

TEST_P(EndToEnd, SubclassMarkerZeroesTheFirstCoordinate) {
  // A modern export puts "100" and "AcDbFace" before the corners; the tag search finds the "10"
  // inside "100" and reads the rest of that line, which is empty.
  std::string face = exportedFace("2 3 4, 5 6 7, 8 9 1");
  face.insert(face.find(" 10\n"), "100\nAcDbFace\n");
  // Had the first x been read as 2, the two triangles would share both 2 3 4 and 8 9 1. Reading it
  // as 0 leaves only 8 9 1 in common, which changes the quad that comes out.
  put("in.dxf", face + exportedFace("2 3 4, 8 9 1, 9 9 9"));
  put("batch.txt", "in.dxf\nout.dxf\n");
  run({"batch.txt"});
  // The first triangle reads as (0 3 4) (5 6 7) (8 9 1) and so shares one corner only.
  EXPECT_EQ(get("out.dxf"), writtenFile(writtenQuad("5. 6. 7., 8. 9. 1., 2. 3. 4., 9. 9. 9.")));
}

TEST_P(EndToEnd, UnusablePairsAreReportedSkippedAndLeaveFilesAlone) {
  put("in.dxf", kSquare);
  std::filesystem::create_directory(dir / "folder");
  // The overloads that take an error code do not throw where links cannot be made. The codes then
  // decide which link cases are added below.
  std::error_code noHardLink;
  std::error_code noSymlink;
  std::filesystem::create_hard_link(dir / "in.dxf", dir / "hard.dxf", noHardLink);
  // A relative link target is resolved from the link's own folder, so the bare name reaches the
  // in.dxf beside it.
  std::filesystem::create_symlink("in.dxf", dir / "soft.dxf", noSymlink);
  struct Case {
    std::string batch;
    std::string line;
  };
  // Where both overwrite rules apply, as with batch.txt given twice, the message about the input
  // wins. The last entry ends its only line with a line end, so it does start a pair, with an
  // empty output path; without that line end it would start none.
  std::vector<Case> cases = {
      {"missing.dxf\nnew.dxf\n",
       "Cannot open missing.dxf for reading (No such file or directory); pair skipped."},
      {"folder\nnew.dxf\n",
       "Cannot open folder for reading (" + kFolderReason + "); pair skipped."},
      {"\nnew.dxf\n", "Cannot open  for reading (No such file or directory); pair skipped."},
      {"in.dxf\n./in.dxf\n", "Cannot write ./in.dxf over its own input; pair skipped."},
      {"in.dxf\nbatch.txt\n", "Cannot write batch.txt over the batch file; pair skipped."},
      {"batch.txt\nbatch.txt\n", "Cannot write batch.txt over its own input; pair skipped."},
      {"in.dxf\nnowhere/new.dxf\n",
       "Cannot open nowhere/new.dxf for writing (No such file or directory); pair skipped."},
      {"in.dxf\nfolder\n",
       "Cannot open folder for writing (" + kFolderWriteReason + "); pair skipped."},
      {"in.dxf\n", "Cannot open  for writing (No such file or directory); pair skipped."},
  };
  if (!noHardLink) {
    cases.push_back(
        {"in.dxf\nhard.dxf\n", "Cannot write hard.dxf over its own input; pair skipped."});
  }
  // A symbolic link is tried on both sides, as output and as input. The names differ each time, so
  // comparing path text alone would not find that they are one file.
  if (!noSymlink) {
    cases.push_back(
        {"in.dxf\nsoft.dxf\n", "Cannot write soft.dxf over its own input; pair skipped."});
    cases.push_back(
        {"soft.dxf\nin.dxf\n", "Cannot write in.dxf over its own input; pair skipped."});
  }
#ifndef _WIN32
  // Links are part of the check on every system that has them.
  EXPECT_FALSE(noHardLink);
  EXPECT_FALSE(noSymlink);
#endif
  for (const Case& c : cases) {
    put("batch.txt", c.batch);
    EXPECT_EQ(run({"batch.txt"}).out, kBanner + c.line + "\n" + closing(0)) << c.batch;
    // All cases share this in.dxf, so it is checked after each one; damage would otherwise spoil
    // the cases that follow.
    EXPECT_EQ(get("in.dxf"), kSquare) << c.batch;
    EXPECT_EQ(get("batch.txt"), c.batch);
    EXPECT_FALSE(exists("new.dxf")) << c.batch;
  }
}

TEST_P(EndToEnd, SkippedPairsKeepTheBatchInStep) {
  put("in.dxf", kSquare);
  // Three pairs: missing.dxf to in.dxf, in.dxf to itself, in.dxf to out.dxf. If the first skip
  // left its output line unread, the later lines would shift by one and out.dxf would be taken for
  // an input.
  put("batch.txt", "missing.dxf\nin.dxf\nin.dxf\nin.dxf\nin.dxf\nout.dxf\n");
  EXPECT_EQ(run({"batch.txt"}).out,
            kBanner +
                "Cannot open missing.dxf for reading (No such file or directory); pair skipped.\n"
                "Cannot write in.dxf over its own input; pair skipped.\n" +
                pairReport("in.dxf", "out.dxf", 2) + closing(1));
  EXPECT_EQ(get("in.dxf"), kSquare);
}

TEST_P(EndToEnd, WriteFailureIsReportedAndNotCounted) {
#ifdef _WIN32
  GTEST_SKIP() << "no full device on this system";
#endif
  // On Linux /dev/full opens normally and fails each write for lack of space, so the error comes
  // after the pair's report has begun. That is why the usual lines precede it below.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  put("in.dxf", kSquare);
  put("batch.txt", "in.dxf\n/dev/full\n");
  EXPECT_EQ(run({"batch.txt"}).out,
            kBanner +
                "Rebuilding quads for in.dxf...\nTotal 2 tris.\nWriting quads to /dev/full\n"
                "Error writing /dev/full (No space left on device); output incomplete.\n\n" +
                closing(0));
  EXPECT_EQ(get("in.dxf"), kSquare);
}

TEST_P(EndToEnd, ReadFailureIsReportedNotTakenForTheEnd) {
  // Reading a process's own memory image from offset 0 fails with EIO, where there is one.
#ifdef _WIN32
  GTEST_SKIP() << "no file that fails to read on this system";
#endif
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
  put("batch.txt", "/proc/self/mem\nout.dxf\n");
  // A failed read must not pass for an empty drawing, which would also total 0 triangles but would
  // write a header and footer and count as a completed pair.
  EXPECT_EQ(run({"batch.txt"}).out,
            kBanner +
                "Rebuilding quads for /proc/self/mem...\nTotal 0 tris.\nWriting quads to out.dxf\n"
                "Error reading /proc/self/mem (Input/output error); out.dxf left unchanged.\n\n" +
                closing(0));
  // Nothing is left of the output that could not be made, not even a temporary file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"batch.txt"});
}

TEST_P(EndToEnd, BundledExamplesGiveTheSameQuadsForBothLineEnds) {
  const std::string examples = TESSMEND_EXAMPLES_DIR;
  // The program runs in the temporary folder while this test reads the same examples from its own,
  // so the examples folder has to be an absolute path.
  put("batch.txt", examples + "/grid-lf.dxf\nlf.dxf\n" + examples + "/grid-crlf.dxf\ncrlf.dxf\n");
  const RunResult result = run({"batch.txt"});
  EXPECT_NE(result.out.find(closing(2)), std::string::npos) << result.out;
  EXPECT_EQ(get("lf.dxf"), get("crlf.dxf"));
  EXPECT_EQ(get("lf.dxf"), readBytes(examples + "/grid-quads.dxf"));
}

TEST_P(EndToEnd, ConvertsEveryRealDrawing) {
  const std::filesystem::path real = TESSMEND_REALDXF_DIR;
  std::error_code error;
  if (!std::filesystem::is_directory(real, error)) return withoutRealDrawings(real);
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(real)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".dxf" || ext == ".DXF") inputs.push_back(entry.path().string());
  }
  // A folder that is there but holds no drawings fails the test; otherwise an empty batch would
  // pass without checking anything.
  ASSERT_FALSE(inputs.empty());
  // Directory iteration has no set order. Sorting makes the batch, and so the expected report, the
  // same from run to run.
  std::sort(inputs.begin(), inputs.end());

  // Every output and every count is the plain reading's of the same bytes.
  std::string batch;
  std::string report = kBanner;
  std::vector<std::string> drawings;
  std::vector<std::string> outputs;
  for (const std::string& input : inputs) {
    // The bytes are kept from before the run, so the loop at the end can tell whether the program
    // changed an input.
    drawings.push_back(readBytes(input));
    // A bare file name puts the output in the temporary folder, not beside the drawing: part.dxf
    // gives part.dxf.out.
    outputs.push_back(std::filesystem::path(input).filename().string() + ".out");
    batch += input + "\n" + outputs.back() + "\n";
    // Each quad stands for two triangles, so 3 quads are reported as 6; an odd triangle left over
    // is not in the count.
    report += pairReportWithExtraFace(input, outputs.back(),
                                      2 * static_cast<long>(plainQuads(drawings.back()).size()));
  }
  put("batch.txt", batch);
  EXPECT_EQ(run({"-a", "batch.txt"}).out, report + closing(inputs.size()));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(get(outputs[i]), plainOutput(drawings[i], true)) << outputs[i];
    EXPECT_EQ(readBytes(inputs[i]), drawings[i]) << inputs[i];
  }
}

// The plain reading that other tests hold the program to, against quads worked out by hand: one
// reading rule a case.
TEST(PlainReader, ReadsDrawingsByTheTextRules) {
  // The first triangle's first corner is the one only it has, so its x shows in the quad.
  const auto pairWith = [](const std::string& from, const std::string& to) {
    std::string first = exportedFace("7 0 0, 1 0 0, 1 1 0");
    // Only the first match is replaced, and the text must occur, since replace throws when find
    // returns npos. Two empty strings match at 0 and change nothing, which gives the plain
    // drawing.
    first.replace(first.find(from), from.size(), to);
    return kSectionStart + first + exportedFace("1 0 0, 1 1 0, 0 1 0") + kSectionEnd;
  };
  // The shared corners 1 0 0 and 1 1 0 come second and fourth; the first place is the first
  // triangle's own corner and the third is the second triangle's, 0 1 0.
  const auto quadWithX = [](const std::string& x) {
    return writtenQuad(x + " 0. 0., 1. 0. 0., 0. 1. 0., 1. 1. 0.");
  };
  struct Case {
    const char* rule;
    std::string drawing;
    std::string quads;
  };
  // In "7\r5" the number stops at the CR, giving 7 and not 75. In 110 the second 1 breaks the
  // match begun by the first and does not begin another. In the face cut short, numbers that never
  // arrive count as 0.
  const Case cases[] = {
      {"LF line ends", pairWith("", ""), quadWithX("7.")},
      {"CR LF reads as LF", withCrLf(pairWith("", "")), quadWithX("7.")},
      {"a lone CR stays and ends the number", pairWith("7\n", "7\r5\n"), quadWithX("7.")},
      {"a Ctrl-Z ends the input; the odd face left is dropped",
       kSquare + kFirstFace + "\x1a" + kSecondFace, kSquareQuad},
      {"a character that breaks a match is not tried again: no 10 in 110",
       pairWith("  8\n0\n", "  8\n110\n"), quadWithX("7.")},
      {"210 holds 10, so the line after it, \" 10\", is the value",
       pairWith("  8\n0\n", "  8\n210\n"), quadWithX("10.")},
      {"the subclass marker 100 holds 10, and the rest of its line is empty",
       pairWith(" 10\n", "100\nAcDbFace\n 10\n"), quadWithX("0.")},
      {"a second face cut short still gives a quad", kFirstFace + "  0\n3DFACE\n 10\n1",
       writtenQuad("1. 1. 0., 1. 0. 0., 0. 0. 0., 0. 0. 0.")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plainOutput(c.drawing, false), writtenFile(c.quads)) << c.rule;
  }
}

TEST(PlainReader, ReadsValueLinesByTheNumberRules) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    std::string line;
    double value;
  };
  // The long lines need digits and exponent weighed together: 1 with 400 zeros is past the range
  // of a double, yet e-400 brings it back to 1. The twenty-digit exponent does not fit in 64 bits,
  // so it has to saturate rather than wrap. A lone "-" has no digits and gives plain 0, while "-0"
  // keeps its sign.
  const Case cases[] = {
      {"\t\v\f\r 3", 3},
      {"  1.5D2", 150},
      {"+.5e", 0.5},  // a letter with no digit after it is not an exponent
      {"-1.e+1x", -10},
      {"1.2.3", 1.2},
      {"-", 0},
      {".e5", 0},
      {"-0", -0.0},
      {"1e400", infinity},
      {"-1e-400", -0.0},
      {"1e99999999999999999999", infinity},
      {"-0." + std::string(400, '0') + "1e99999999999999999999", -infinity},
      {"1" + std::string(400, '0') + "e-400", 1},
      {"0." + std::string(400, '0') + "1e401", 1},
  };
  for (const Case& c : cases) {
    const double value = plainCoordinate(c.line);
    EXPECT_EQ(value, c.value) << c.line;
    // -0.0 and 0.0 compare equal, so the sign needs its own check; without it the "-", "-0" and
    // "-1e-400" cases would accept either zero.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.line;
  }
}

}  // namespace
}  // namespace tessmend_test
