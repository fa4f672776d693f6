// Batch files as editors save them and paths as Windows users write them: UTF-8 with and
// without a byte order mark, UTF-16 in either order, lines in Windows-1252, names that are not
// ASCII on the command line and in the working folder, paths past MAX_PATH. The report and the
// files are the same bytes on every platform, console line ends apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/batch_programs.h"
#include "support/report_text.h"
#include "support/run_program.h"
#include "support/utf16_text.h"

namespace tessmend_test {
namespace {

// Größe/zeichnung.dxf and 図面.dxf, and their outputs, in UTF-8 and in UTF-16.
const std::string kGerman =
    "Gr\xC3\xB6\xC3\x9F"
    "e/zeichnung.dxf";
const std::string kGermanOut =
    "Gr\xC3\xB6\xC3\x9F"
    "e/quads.dxf";
const std::string kJapanese = "\xE5\x9B\xB3\xE9\x9D\xA2.dxf";
const std::string kJapaneseOut = "\xE5\x9B\xB3\xE9\x9D\xA2-quads.dxf";
const std::u16string kBatch16 =
    u"Gr\u00F6\u00DFe/zeichnung.dxf\r\nGr\u00F6\u00DFe/quads.dxf\r\n\u56F3\u9762.dxf\r\n"
    u"\u56F3\u9762-quads.dxf\r\n";
// What tessmend-check says of an output that some other program wrote.
const std::string kForeign =
    ": warning: output exists and is not a tessmend output: it will be replaced\n";

RunResult run(const char* program, const std::vector<std::string>& args,
              const std::string& folder) {
  RunResult result = runProgram(program, args, folder);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(consoleToLf(result.out));
  return result;
}

// Each case runs through tessmend and through tessmend-parallel.
class Encoding : public ::testing::TestWithParam<BatchProgram> {};
TESSMEND_BOTH_PROGRAMS(Encoding);

TEST_P(Encoding, EveryBatchEncodingNamesTheSameFiles) {
  const std::string utf8 =
      kGerman + "\n" + kGermanOut + "\n" + kJapanese + "\n" + kJapaneseOut + "\n";
  const struct {
    const char* what;
    std::string batch;
  } cases[] = {
      {"UTF-8", utf8},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 LE", utf16Bytes(kBatch16, false)},
      {"UTF-16 BE", utf16Bytes(kBatch16, true)},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    std::filesystem::create_directory(nativePath(dir / "Gr\xC3\xB6\xC3\x9F"
                                                       "e"));
    writeBytes(dir / kGerman, kSquare);
    writeBytes(dir / kJapanese, kSquare + kSquare);
    writeBytes(dir / "batch.txt", c.batch);
    RunResult result =
        runProgram(GetParam().executable, GetParam().with({"batch.txt"}), dir.path());
    EXPECT_EQ(result.exitStatus, 0) << c.what;
    EXPECT_EQ(result.err, "") << c.what;
    EXPECT_TRUE(consoleToLf(result.out)) << c.what;
    EXPECT_EQ(result.out, kBanner + pairReport(kGerman, kGermanOut, 2) +
                              pairReport(kJapanese, kJapaneseOut, 4) + closing(2))
        << c.what;
    EXPECT_EQ(readBytes(dir / kGermanOut), writtenFile(kSquareQuad)) << c.what;
    EXPECT_EQ(readBytes(dir / kJapaneseOut), writtenFile(kSquareQuad + kSquareQuad)) << c.what;
  }
}

// A line that is not UTF-8 is read on Windows in the ANSI code page, as the narrow calls read
// it, the whole line and each line on its own; elsewhere a path is its bytes. The report shows
// the batch's bytes either way, and tessmend-check finds the same files.
TEST_P(Encoding, LinesThatAreNotUtf8AreReadInTheAnsiCodePage) {
#ifdef _WIN32
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
#endif
  const struct {
    const char* what;
    std::string line;     // as the batch holds it
    std::u16string name;  // the file it names on Windows
  } cases[] = {
      {"Windows-1252",
       "Gr\xF6\xDF"
       "e.dxf",
       u"Gr\u00F6\u00DFe.dxf"},
      {"UTF-8 and then a byte that is not", "\xC3\xA4\xE9.dxf", u"\u00C3\u00A4\u00E9.dxf"},
      {"UTF-8", kJapanese, u"\u56F3\u9762.dxf"},
  };
  TempFolder dir;
  std::string batch;
  std::string checked;
  std::string report = kBanner;
  int line = 1;
  for (const auto& c : cases) {
#ifdef _WIN32
    const std::string input = std::filesystem::path(c.name).u8string();
    const std::string output = std::filesystem::path(u"out-" + c.name).u8string();
#else
    const std::string input = c.line;
    const std::string output = "out-" + c.line;
#endif
    writeBytes(dir / input, kSquare);
    writeBytes(dir / output, "not a drawing");
    batch += c.line + "\r\nout-" + c.line + "\r\n";
    checked += "batch.txt:" + std::to_string(line + 1) + kForeign;
    report += pairReport(c.line, "out-" + c.line, 2);
    line += 2;
  }
  writeBytes(dir / "batch.txt", batch);

  RunResult check = run(TESSMEND_CHECK_EXE, {"batch.txt"}, dir.path());
  EXPECT_EQ(check.exitStatus, 1);
  EXPECT_EQ(check.out, checked + "3 warnings in 3 pairs.\n");
  RunResult result = run(GetParam().executable, GetParam().with({"batch.txt"}), dir.path());
  EXPECT_EQ(result.out, report + closing(3));
  for (const auto& c : cases) {
#ifdef _WIN32
    const std::string output = std::filesystem::path(u"out-" + c.name).u8string();
#else
    const std::string output = "out-" + c.line;
#endif
    EXPECT_EQ(readBytes(dir / output), writtenFile(kSquareQuad)) << c.what;
  }
}

// The batch file named on the command line, and the working folder, as a console passes them.
TEST_P(Encoding, FoldersThatAreNotAsciiOnTheCommandLine) {
  const std::string folder =
      "\xE5\x9B\xB3\xE9\x9D\xA2"
      "dir";
  const std::string input =
      "Gr\xC3\xB6\xC3\x9F"
      "e.dxf";
  const std::string output =
      "Gr\xC3\xB6\xC3\x9F"
      "e-quads.dxf";
  const struct {
    const char* what;
    std::string workingFolder;  // below the test's folder
    std::string batch;          // as the command line gives it; "" for the absolute path
  } cases[] = {
      {"a relative batch path", "", folder + "/batch.txt"},
      {"the working folder", folder, "batch.txt"},
      {"an absolute batch path", "", ""},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    ASSERT_TRUE(std::filesystem::create_directory(nativePath(dir / folder)));
    const std::string work = c.workingFolder.empty() ? dir.path() : dir / c.workingFolder;
    const std::string batch = c.batch.empty() ? dir / folder + "/batch.txt" : c.batch;
    writeBytes(dir / folder + "/batch.txt", input + "\n" + output + "\n");
    writeBytes(work + "/" + input, kSquare);
    writeBytes(work + "/" + output, "not a drawing");

    RunResult check = run(TESSMEND_CHECK_EXE, {batch}, work);
    EXPECT_EQ(check.exitStatus, 1) << c.what;
    EXPECT_EQ(check.out, batch + ":2" + kForeign + "1 warning in 1 pair.\n") << c.what;
    RunResult result = run(GetParam().executable, GetParam().with({batch}), work);
    EXPECT_EQ(result.out, kBanner + pairReport(input, output, 2) + closing(1)) << c.what;
    EXPECT_EQ(readBytes(work + "/" + output), writtenFile(kSquareQuad)) << c.what;
  }
}

// Six folders of 50 letters: every path below them is past MAX_PATH (260), written absolute
// with the separators the folder came with, or relative with `.` and `..` to resolve.
TEST_P(Encoding, PathsPastMaxPathAreOpened) {
  TempFolder dir;
  std::string nested;
  for (char letter = 'a'; letter < 'g'; ++letter) {
    nested += (nested.empty() ? "" : "/") + std::string(50, letter);
    ASSERT_TRUE(std::filesystem::create_directory(nativePath(dir / nested)));
  }
  const std::string last = std::string(50, 'f');
  const std::string absoluteIn = dir / nested + "/in.dxf";
  const std::string absoluteOut = dir / nested + "/out.dxf";
  const std::string relativeIn = nested + "/./../" + last + "/in.dxf";
  const std::string relativeOut = nested + "/../" + last + "/relative-out.dxf";
  ASSERT_GT(relativeIn.size(), 300u);
  writeBytes(absoluteIn, kSquare);
  writeBytes(absoluteOut, "not a drawing");
  writeBytes(dir / "batch.txt",
             absoluteIn + "\n" + absoluteOut + "\n" + relativeIn + "\n" + relativeOut + "\n");

  RunResult check = run(TESSMEND_CHECK_EXE, {"batch.txt"}, dir.path());
  EXPECT_EQ(check.exitStatus, 1);
  EXPECT_EQ(check.out, "batch.txt:2" + kForeign + "1 warning in 2 pairs.\n");
  RunResult result = run(GetParam().executable, GetParam().with({"batch.txt"}), dir.path());
  EXPECT_EQ(result.out, kBanner + pairReport(absoluteIn, absoluteOut, 2) +
                            pairReport(relativeIn, relativeOut, 2) + closing(2));
  EXPECT_EQ(readBytes(absoluteOut), writtenFile(kSquareQuad));
  EXPECT_EQ(readBytes(dir / nested + "/relative-out.dxf"), writtenFile(kSquareQuad));
}

}  // namespace
}  // namespace tessmend_test
