// The batch check: tables of batch texts and the findings they give, and the program run end to
// end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "check/batch_check.h"
#include "support/report_text.h"
#include "support/run_program.h"
#include "support/utf16_text.h"

namespace tessmend_test {
namespace {

const std::string kMissing = "No such file or directory";

// A file in the whole form of tessmend's outputs whose two faces are triangles, so that read
// again as a drawing, as a shifted batch reads it, it gives no drawing findings.
const std::string kOutputLike = writtenFile(writtenQuad("0. 0. 0., 1. 0. 0., 1. 1. 0., 1. 1. 0.") +
                                            writtenQuad("0. 0. 0., 1. 1. 0., 0. 1. 0., 0. 1. 0."));

// Every folder a case runs in holds three sources, three outputs of an earlier run and a folder;
// every case is about the batch alone.
const std::map<std::string, std::string> kFiles = {
    {"a.dxf", kSquare},      {"b.dxf", kSquare},      {"c.dxf", kSquare},
    {"qa.dxf", kOutputLike}, {"qb.dxf", kOutputLike}, {"qc.dxf", kOutputLike},
};

// Every file under `folder` with its bytes, and every folder with an empty text: what a check
// must leave as it found it.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    files[name] = entry.is_directory() ? "<folder>" : readBytes(entry.path().string());
  }
  return files;
}

class CheckBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& file : kFiles) writeBytes(dir / file.first, file.second);
    std::filesystem::create_directory(dir / "sub");
  }

  // Runs tessmend-check in the folder; checks that it wrote nothing there and nothing to the
  // error stream, and hands back its output with LF line ends.
  RunResult run(const std::vector<std::string>& args) {
    const std::map<std::string, std::string> before = snapshot(dir.path());
    RunResult result = runProgram(TESSMEND_CHECK_EXE, args, dir.path());
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(consoleToLf(result.out)) << "console lines must end with the platform's line end";
    EXPECT_EQ(snapshot(dir.path()), before) << "the check must change no file";
    return result;
  }

  // Checks `batch` as batch.txt: the output must be `findings` and the summary, and the status
  // 1 when there are findings, 0 when there are none.
  void expectFindings(const std::string& batch, const std::string& findings,
                      const std::string& summary, const std::vector<std::string>& args) {
    writeBytes(dir / "batch.txt", batch);
    const RunResult result = run(args);
    EXPECT_EQ(result.out, findings + summary) << "batch: " << batch;
    EXPECT_EQ(result.exitStatus, findings.empty() ? 0 : 1) << "batch: " << batch;
  }

  TempFolder dir;
};

struct BatchCase {
  std::string batch;
  std::string findings;  // each line after "batch.txt:"
  std::string summary;
};

// The findings lines of `lines`, each "LINE: warning: TEXT", prefixed with the batch file's name.
std::string batchFindings(const std::string& lines) {
  std::string text;
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t end = lines.find('\n', start);
    text += "batch.txt:" + lines.substr(start, end - start + 1);
    start = end + 1;
  }
  return text;
}

const std::string kNoOutput =
    ": warning: input path has no output path after it: tessmend skips the pair\n";
const std::string kForeign =
    ": warning: output exists and is not a tessmend output: it will be replaced\n";
const std::string kCannotOpen = ": warning: input cannot be opened (" + kMissing + ")\n";
const std::string kChain =
    ": warning: input is the output of the pair at line 1: tessmend reads its quads and merges "
    "them as if they were triangles\n";
const std::string kDrawing =
    "1: warning: the file is a DXF drawing, not a batch file: tessmend reads its lines two at a "
    "time as an input and an output path\n";
const std::string kQuoted =
    ": warning: path is in double quotes: tessmend takes them as part of the name\n";
#ifdef _WIN32
// Windows takes no CR in a name: the run skips such an output, and the check says so.
const std::string kCrNameSkipped =
    "2: warning: output cannot be opened for writing (Invalid argument): tessmend skips the pair\n";
const std::string kCrNameSummary = "2 warnings in 1 pair.\n";
#else
const std::string kCrNameSkipped;
const std::string kCrNameSummary = "1 warning in 1 pair.\n";
#endif

TEST_F(CheckBatch, BatchTextsGiveTheirFindings) {
  const std::vector<BatchCase> cases = {
      // Clean batches: only the summary.
      {"", "", "0 warnings in 0 pairs.\n"},
      {"a.dxf\nqa.dxf\nb.dxf\nqb.dxf\n", "", "0 warnings in 2 pairs.\n"},
      {"a.dxf\r\nqa.dxf\r\nb.dxf\r\nsub/new.dxf", "", "0 warnings in 2 pairs.\n"},
      {"a.dxf\nqa.dxf\n\x1a \r\n\n", "", "0 warnings in 1 pair.\n"},
      // The shifted batch: the good one above with its second line deleted after a run.
      {"a.dxf\nb.dxf\nqb.dxf\nc.dxf\nqc.dxf\n", "2" + kForeign + "4" + kForeign + "5" + kNoOutput,
       "3 warnings in 3 pairs.\n"},
      // A shifted chain writes over the sources it has read.
      {"a.dxf\nb.dxf\nb.dxf\na.dxf\n",
       "2" + kForeign + "3" + kChain +
           "4: warning: output is the input of the pair at line 1, which will be replaced\n",
       "3 warnings in 2 pairs.\n"},
      {"a.dxf\nqa.dxf\nb.dxf\n./a.dxf\n",
       "4: warning: output is the input of the pair at line 1, which will be replaced\n",
       "1 warning in 2 pairs.\n"},
      // A chain: a later pair reads what an earlier one writes, tessmend's quads.
      {"a.dxf\nnew.dxf\n./new.dxf\nnew2.dxf\n", "3" + kChain, "1 warning in 2 pairs.\n"},
      {"a.dxf\nqa.dxf\nqa.dxf\nqb.dxf\n", "3" + kChain, "1 warning in 2 pairs.\n"},
      {"a.dxf\nnew.dxf\nnew.dxf\nqa.dxf\nb.dxf\nsub/../new.dxf\n",
       "3" + kChain +
           "6: warning: output is also written by the pair at line 1\n"
           "6: warning: output is the input of the pair at line 3, which will be replaced\n",
       "3 warnings in 3 pairs.\n"},
      {"a.dxf\nqa.dxf\nb.dxf\n./qa.dxf\n",
       "4: warning: output is also written by the pair at line 1\n", "1 warning in 2 pairs.\n"},
      {"a.dxf\n./a.dxf\n", "2: warning: output is its own input: tessmend skips the pair\n",
       "1 warning in 1 pair.\n"},
      {"a.dxf\nbatch.txt\n", "2: warning: output is the batch file: tessmend skips the pair\n",
       "1 warning in 1 pair.\n"},
      {"missing.dxf\nqa.dxf\n", "1" + kCannotOpen, "1 warning in 1 pair.\n"},
      {"sub\nqa.dxf\n", "1: warning: input cannot be opened (" + kFolderReason + ")\n",
       "1 warning in 1 pair.\n"},
      {"a.dxf\nnowhere/q.dxf\n", "2: warning: output folder does not exist\n",
       "1 warning in 1 pair.\n"},
      // What the batch's own text does to its paths.
      // A byte order mark and UTF-16 with one read as meant; UTF-16 without one does not.
      {"\xEF\xBB\xBF"
       "a.dxf\nqa.dxf\n",
       "", "0 warnings in 1 pair.\n"},
      {utf16Bytes(u"a.dxf\r\nqa.dxf\r\n", false), "", "0 warnings in 1 pair.\n"},
      // U+041A is 1A 04 in UTF-16 LE: a Ctrl-Z byte that is no Ctrl-Z.
      {utf16Bytes(u"a.dxf\nq\u041A.dxf\nb.dxf\nqb.dxf\n", false), "", "0 warnings in 2 pairs.\n"},
      {utf16Bytes(u"a.dxf\nqa.dxf\n\x1A\nb.dxf\n", true),
       "3: warning: Ctrl-Z ends the batch here: the lines after it are not read\n",
       "1 warning in 1 pair.\n"},
      {utf16Bytes(u"a.dxf\nq\n", false, false),
       "1: warning: the file is UTF-16 text without a byte order mark, which tessmend reads byte "
       "by byte\n1" +
           kCannotOpen + "2: warning: blank line: tessmend reads it as an empty path\n",
       "3 warnings in 1 pair.\n"},
      // The file's own finding stands first, before the pairs it is known after.
      {utf16Bytes(u"a.dxf\nqa.dxf\nb.dxf\nqb.dxf\n", false, false),
       "1: warning: the file is UTF-16 text without a byte order mark, which tessmend reads byte "
       "by byte\n1" +
           kCannotOpen + "2: warning: blank line: tessmend reads it as an empty path\n" +
           "3: warning: blank line: tessmend reads it as an empty path\n3" + kCannotOpen +
           "4: warning: blank line: tessmend reads it as an empty path\n",
       "6 warnings in 2 pairs.\n"},
      {"a.dxf\n\nb.dxf\nqb.dxf\n", "2: warning: blank line: tessmend reads it as an empty path\n",
       "1 warning in 2 pairs.\n"},
      {"a.dxf\nqa.dxf \n", "2: warning: path ends with a blank\n", "1 warning in 1 pair.\n"},
      {"a.dxf\nqa.dxf\r\r\n", "2: warning: path ends with a CR\n" + kCrNameSkipped, kCrNameSummary},
      {"a.dxf\nqa.dxf\r", "2: warning: path ends with a CR\n" + kCrNameSkipped, kCrNameSummary},
      {"a.dxf\nqa.dxf\nb.dxf\n", "3" + kNoOutput, "1 warning in 2 pairs.\n"},
      {"a.dxf\nqa.dxf\nb.dxf",
       "3: warning: last line has no line end: tessmend reads no pair from it\n",
       "1 warning in 1 pair.\n"},
      {"a.dxf\nqa.dxf\n\x1a\nb.dxf\nqb.dxf\n",
       "3: warning: Ctrl-Z ends the batch here: the lines after it are not read\n",
       "1 warning in 1 pair.\n"},
      {"a.dxf\n\x1aqa.dxf\n",
       "1" + kNoOutput +
           "2: warning: Ctrl-Z ends the batch here: the lines after it are not read\n",
       "2 warnings in 1 pair.\n"},
      // Mistakes of the whole file: lines ended by CR alone, a drawing given as the batch.
      {"a.dxf\rqa.dxf\r",
       "1: warning: the lines end in CR alone, which tessmend does not take for line ends: it "
       "reads the whole file as one line, and no pair from it\n",
       "1 warning in 0 pairs.\n"},
      {"  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n", kDrawing, "1 warning in 4 pairs.\n"},
      {"999\nmade by hand\r\n  0\r\nSECTION\r\n  0\r\nEOF\r\n", kDrawing,
       "1 warning in 3 pairs.\n"},
      {std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0", 30),
       kDrawing + "2: warning: Ctrl-Z ends the batch here: the lines after it are not read\n",
       "2 warnings in 1 pair.\n"},
  };
  for (const BatchCase& c : cases) {
    expectFindings(c.batch, batchFindings(c.findings), c.summary, {"batch.txt"});
  }
}

// An existing output is one tessmend wrote only when it has the whole form of one; anything else
// there is lost to the run, even a file whose first bytes are tessmend's.
TEST_F(CheckBatch, OnlyTheWholeFormOfAnOutputIsReplacedSilently) {
  const std::string quad = writtenQuad("1. 0. 0., 0. 0. 0., 0. 1. 0., 1. 1. 0.");
  const std::string extra = writtenQuad("0 0 0, 0 0 0, 0 0 0, 0 0 0");
  const std::string end = "0\r\nENDSEC\r\n0\r\nEOF";
  const std::vector<std::pair<std::string, bool>> cases = {
      // A source written by a plain exporter: CR LF, no blanks, no header, a layer in each face.
      {withCrLf("0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n"
                "21\n0.0\n31\n0.0\n12\n1.0\n22\n1.0\n32\n0.0\n13\n1.0\n23\n1.0\n33\n0.0\n0\n"
                "ENDSEC\n0\nEOF\n"),
       true},
      {writtenFile(quad), false},
      {writtenFile(""), false},
      {writtenFile(quad + extra), false},
      {writtenFile(quad) + "\r\n", true},  // a line end after EOF
      {writtenFile(quad).substr(0, writtenFile(quad).size() - end.size()), true},  // no footer
      {replaced(writtenFile(quad), "\r\n21\r\n", "\r\n22\r\n"), true},  // codes out of order
      {replaced(writtenFile(quad), "\r\n33\r\n0.\r\n", "\r\n33\r\n\r\n"), true},  // no value
      {replaced(writtenFile(quad), "3DFACE\r\n", "3DFACE\r\n8\r\n0\r\n"), true},  // a layer
      {replaced(writtenFile(quad), "ENTITIES\r\n", "ENTITIES\n"), true},          // an LF alone
      {replaced(writtenFile(quad), "3DFACE", "LINE"), true},
  };
  for (const auto& c : cases) {
    writeBytes(dir / "old.dxf", c.first);
    expectFindings("a.dxf\nold.dxf\n", c.second ? batchFindings("2" + kForeign) : "",
                   c.second ? "1 warning in 1 pair.\n" : "0 warnings in 1 pair.\n", {"batch.txt"});
  }
}

// A large existing output is read beside the drawings' checks; its finding still stands at its
// line, after the others of that line and before the later pairs'.
TEST_F(CheckBatch, LargeOutputsAreToldInBatchOrder) {
  std::string quads;
  for (int i = 0; i < 20000; ++i) quads += writtenQuad("1. 0. 0., 0. 0. 0., 0. 1. 0., 1. 1. 0.");
  const std::string large = writtenFile(quads);
  ASSERT_GT(large.size(), std::size_t{2} << 20);
  const std::string foreign = replaced(large, "ENDSEC", "ENDSEC\r\n0\r\nLINE");
  writeBytes(dir / "big.dxf", large);
  writeBytes(dir / "bad.dxf", foreign);
  expectFindings("a.dxf\nbig.dxf\n", "", "0 warnings in 1 pair.\n", {"batch.txt"});
  expectFindings("a.dxf\nbad.dxf\nb.dxf\nbad.dxf\nd.dxf\nqd.dxf\n",
                 batchFindings("2" + kForeign +
                               "4: warning: output is also written by the pair at line 1\n"
                               "4" +
                               kForeign + "5" + kCannotOpen),
                 "4 warnings in 3 pairs.\n", {"batch.txt"});
}

// A path copied as a file manager copies it, in double quotes, names no file the run can open.
TEST_F(CheckBatch, QuotedPathsAreTold) {
#ifdef _WIN32
  // Windows takes no quote in a name.
  const std::string cannotOpen = ": warning: input cannot be opened (Invalid argument)\n";
#else
  const std::string cannotOpen = kCannotOpen;
#endif
  const std::vector<BatchCase> cases = {
      {"\"a.dxf\"\nqa.dxf\n", "1" + kQuoted + "1" + cannotOpen, "2 warnings in 1 pair.\n"},
      {"\"sub/a b.dxf\"\nqa.dxf\n", "1" + kQuoted + "1" + cannotOpen, "2 warnings in 1 pair.\n"},
      // A quote at one end only is no copied path.
      {"\"a.dxf\nqa.dxf\n", "1" + cannotOpen, "1 warning in 1 pair.\n"},
      {"\"\nqa.dxf\n", "1" + cannotOpen, "1 warning in 1 pair.\n"},
  };
  for (const BatchCase& c : cases) {
    expectFindings(c.batch, batchFindings(c.findings), c.summary, {"batch.txt"});
  }
#ifndef _WIN32
  // Elsewhere than Windows the quotes make a new name, and the run writes there.
  expectFindings("a.dxf\n\"qa.dxf\"\n", batchFindings("2" + kQuoted), "1 warning in 1 pair.\n",
                 {"batch.txt"});
#endif
}

// `tessmend b1.txt b2.txt` runs b2.txt alone and takes b1.txt for the option: every output gets
// the extra face.
TEST_F(CheckBatch, FirstArgumentThatIsAFileIsTold) {
  const std::string batch = "a.dxf\nqa.dxf\n";
  const std::string told =
      ": warning: the first argument is a file, which tessmend does not read: it takes it for the "
      "option and gives every output the extra face\n";
  auto option = [](const std::string& name) {
    return "batch.txt:1: warning: the first argument " + name +
           " is an option of tessmend-parallel or tessmend-check, not of tessmend, which takes it "
           "for its own option and gives every output the extra face\n";
  };
  writeBytes(dir / "b1.txt", "b.dxf\nqb.dxf\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"b1.txt", "batch.txt"}, "b1.txt:1" + told},
      {{"batch.txt", "batch.txt"}, "batch.txt:1" + told},
      {{"-a", "batch.txt"}, ""},
      {{"sub", "batch.txt"}, ""},
      {{"--", "b1.txt", "batch.txt"}, "b1.txt:1" + told},
      // An option of the newer tools, given to tessmend.
      {{"--", "--read=codes", "batch.txt"}, option("--read=codes")},
      {{"--", "-j4", "batch.txt"}, option("-j4")},
      {{"--", "--all", "batch.txt"}, option("--all")},
  };
  for (const auto& c : cases) {
    expectFindings(batch, c.second,
                   c.second.empty() ? "0 warnings in 1 pair.\n" : "1 warning in 1 pair.\n",
                   c.first);
  }
}

// The batch findings of `out`: its lines about batch.txt.
std::string batchLines(const std::string& out) {
  std::string lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start + 1);
    if (line.rfind("batch.txt:", 0) == 0) lines += line;
    start = end + 1;
  }
  return lines;
}

// After a real run, a line deleted from the batch shifts every later pair: each would write over
// a source. The drawings' own findings are the drawing check's; here only the batch's count.
TEST_F(CheckBatch, ShiftedBatchAfterARealRunWritesOverSources) {
  writeBytes(dir / "batch.txt", "a.dxf\nra.dxf\nb.dxf\nrb.dxf\nc.dxf\nrc.dxf\n");
  ASSERT_EQ(runProgram(TESSMEND_EXE, {"batch.txt"}, dir.path()).exitStatus, 0);
  ASSERT_EQ(run({"batch.txt"}).out, "0 warnings in 3 pairs.\n");
  // Each batch with the findings about it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.dxf\nb.dxf\nrb.dxf\nc.dxf\nrc.dxf\n", "2" + kForeign + "4" + kForeign + "5" + kNoOutput},
      {"ra.dxf\nb.dxf\nrb.dxf\nc.dxf\nrc.dxf\n", "2" + kForeign + "4" + kForeign + "5" + kNoOutput},
      {"a.dxf\nra.dxf\nrb.dxf\nc.dxf\nrc.dxf\n", "4" + kForeign + "5" + kNoOutput},
  };
  const std::string summaryEnd = " in 3 pairs.\n";
  for (const auto& c : cases) {
    writeBytes(dir / "batch.txt", c.first);
    const RunResult result = run({"batch.txt"});
    EXPECT_EQ(batchLines(result.out), batchFindings(c.second)) << c.first;
    ASSERT_GE(result.out.size(), summaryEnd.size());
    EXPECT_EQ(result.out.substr(result.out.size() - summaryEnd.size()), summaryEnd) << c.first;
    EXPECT_EQ(result.exitStatus, 1) << c.first;
  }
}

TEST_F(CheckBatch, AnyFirstArgumentChangesNothing) {
  for (const char* option : {"-a", "x"}) {
    expectFindings("a.dxf\nqa.dxf\nb.dxf\n./a.dxf\n",
                   "batch.txt:4: warning: output is the input of the pair at line 1, which will "
                   "be replaced\n",
                   "1 warning in 2 pairs.\n", {option, "batch.txt"});
  }
}

#ifndef _WIN32
TEST_F(CheckBatch, InputThatFailsToReadIsReported) {
  // Reading a process's own memory image from offset 0 fails with EIO, where there is one.
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
  expectFindings("/proc/self/mem\nout.dxf\n",
                 "/proc/self/mem:1: warning: no 3DFACE found: the output holds no quad\n"
                 "/proc/self/mem:1: warning: the file cannot be read to its end (Input/output "
                 "error): tessmend's output would be incomplete\n",
                 "2 warnings in 1 pair.\n", {"batch.txt"});
}

// A batch that can be read only once, as a FIFO gives it, is checked whole.
TEST_F(CheckBatch, BatchIsReadOnceFromAFifo) {
  ASSERT_EQ(mkfifo((dir / "batch.fifo").c_str(), 0600), 0);
  RunningProgram check = startProgram(TESSMEND_CHECK_EXE, {"batch.fifo"}, dir.path());
  ASSERT_TRUE(check.started());
  {
    std::ofstream fifo(dir / "batch.fifo", std::ios::binary);
    fifo << "a.dxf\nqa.dxf\nb.dxf\n./a.dxf\n";
  }
  // A second opening would wait for a writer that never comes.
  for (int wait = 0; wait < 100 && !check.ended(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(check.ended()) << "the check still waits on the FIFO after its writer closed";
  const RunResult result = check.wait();
  EXPECT_EQ(result.out,
            "batch.fifo:4: warning: output is the input of the pair at line 1, which will be "
            "replaced\n1 warning in 2 pairs.\n");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST_F(CheckBatch, LinksAreTheFilesTheyName) {
  std::filesystem::create_hard_link(dir / "a.dxf", dir / "hard.dxf");
  std::filesystem::create_symlink("a.dxf", dir / "soft.dxf");
  std::filesystem::create_symlink("batch.txt", dir / "soft.txt");
  const std::vector<BatchCase> cases = {
      {"a.dxf\nhard.dxf\n", "2: warning: output is its own input: tessmend skips the pair\n",
       "1 warning in 1 pair.\n"},
      {"soft.dxf\na.dxf\n", "2: warning: output is its own input: tessmend skips the pair\n",
       "1 warning in 1 pair.\n"},
      {"a.dxf\nsoft.txt\n", "2: warning: output is the batch file: tessmend skips the pair\n",
       "1 warning in 1 pair.\n"},
      {"hard.dxf\nqa.dxf\nb.dxf\nsoft.dxf\n",
       "4: warning: output is the input of the pair at line 1, which will be replaced\n",
       "1 warning in 2 pairs.\n"},
  };
  for (const BatchCase& c : cases) {
    expectFindings(c.batch, batchFindings(c.findings), c.summary, {"batch.txt"});
  }
}
#endif

// Drawings are checked on several threads, and their findings still come in batch order, the
// same bytes as checking one pair after another: more pairs than drawings checked at once, each
// drawing with findings of its own count.
TEST_F(CheckBatch, FindingsComeInBatchOrderWhateverTheThreads) {
  constexpr int kPairs = 80;
  std::string batch;
  std::string expected;
  std::size_t warnings = 0;
  for (int i = 0; i < kPairs; ++i) {
    std::string drawing = kSectionStart;
    for (int face = 0; face <= i % 5; ++face) drawing += kFirstFace;
    const std::string name = "d" + std::to_string(i) + ".dxf";
    writeBytes(dir / name, drawing + kSectionEnd);
    // Alone, each pair's findings and summary.
    writeBytes(dir / "one.txt", name + "\nq" + std::to_string(i) + ".dxf\n");
    RunResult alone = runProgram(TESSMEND_CHECK_EXE, {"one.txt"}, dir.path());
    ASSERT_TRUE(consoleToLf(alone.out));
    const std::size_t summary = alone.out.rfind("warning");
    const std::size_t lineStart = alone.out.rfind('\n', summary);
    const std::string findings =
        lineStart == std::string::npos ? "" : alone.out.substr(0, lineStart + 1);
    ASSERT_NE(findings, "") << name;
    expected += findings;
    warnings += static_cast<std::size_t>(std::count(findings.begin(), findings.end(), '\n'));
    batch += name + "\nq" + std::to_string(i) + ".dxf\n";
  }
  expectFindings(batch, expected,
                 std::to_string(warnings) + " warnings in " + std::to_string(kPairs) + " pairs.\n",
                 {"batch.txt"});
}

// --all is the check's own option, given once, with or without --read.
TEST_F(CheckBatch, AllIsAnOptionOfItsOwn) {
  const std::string usage = std::string(tessmend::kCheckUsageLine) + "\n";
  writeBytes(dir / "batch.txt", "a.dxf\nqa.dxf\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--all", "batch.txt"}, "0 warnings in 1 pair.\n"},
      {{"--all", "--read=codes", "batch.txt"}, "0 warnings in 1 pair.\n"},
      {{"--read", "scan", "--all", "-a", "batch.txt"}, "0 warnings in 1 pair.\n"},
      {{"--all", "--all", "batch.txt"}, usage},
      {{"--all=yes", "batch.txt"}, usage},
  };
  for (const auto& c : cases) {
    const RunResult result = run(c.first);
    EXPECT_EQ(result.out, c.second) << c.first[0] << " " << c.first[1];
    EXPECT_EQ(result.exitStatus, c.second == usage ? 2 : 0) << c.first[0] << " " << c.first[1];
  }
}

TEST_F(CheckBatch, BadCommandLinesAndUnreadableBatchesEndWithStatusTwo) {
  const std::string usage = std::string(tessmend::kCheckUsageLine) + "\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, usage},
      {{"-a", "b", "c"}, usage},
      {{"missing.txt"}, "missing.txt: error: cannot read the batch file (" + kMissing + ")\n"},
      {{"-a", "sub"}, "sub: error: cannot read the batch file (" + kFolderReason + ")\n"},
  };
  for (const auto& c : cases) {
    const RunResult result = run(c.first);
    EXPECT_EQ(result.out, c.second) << c.first.size();
    EXPECT_EQ(result.exitStatus, 2) << c.first.size();
  }
}

}  // namespace
}  // namespace tessmend_test
