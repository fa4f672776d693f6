// tessmend-parallel's status file, --strict and --resume end to end: what the status file holds
// of each pair, the exit statuses, the pairs a resumed run takes from the earlier one and
// those it converts again or refuses, and the merge naming every file read other than one run
// reads it.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/content_digest.h"
#include "parallel/command_line.h"
#include "parallel/status_file.h"
#include "support/dxf_text.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

// Starts each message the tests expect on standard error. Those texts are compared whole, so a
// change to the program's prefix has to be made here too.
const std::string kTool = "tessmend-parallel: ";
// The two faces come twice, so a read of this text counts 4 triangles and saves 2 quads, against 2
// and 1 for kSquare. The counts in the expected lines below rest on that.
const std::string kTwoSquares =
    kSectionStart + kFirstFace + kSecondFace + kFirstFace + kSecondFace + kSectionEnd;

// Both streams come back with LF line ends, so one expected text serves on each platform. The
// names in the arguments and in the batch are relative to the folder given.
RunResult runParallel(const std::vector<std::string>& args, const std::string& folder) {
  RunResult result = runProgram(TESSMEND_PARALLEL_EXE, args, folder);
  consoleToLf(result.out);
  consoleToLf(result.err);
  return result;
}

// Expected digests come from the library's own function over the bytes on disk. The tests
// therefore show that a recorded digest belongs to the file as it stands, not that the digest
// itself has a certain value.
std::string digestOfFile(const std::string& path) {
  return tessmend::contentDigestOf(readBytes(path));
}

// A name that is not UTF-8 where a path is its bytes, and one with a quote and a backslash; on
// Windows, where such a batch line names a file by the ANSI code page and no name holds either,
// a name in UTF-8 and a plain one.
#ifdef _WIN32
const std::string kCafe = "caf\xc3\xa9.dxf";
// Already valid UTF-8, so the status file is expected to hold the name's bytes as they are.
const std::string kCafeJson = "caf\xc3\xa9.dxf";
const std::string kQuoted = "q.dxf";
const std::string kQuotedJson = "q.dxf";
#else
// The byte e9 alone is not UTF-8, so it cannot go into the JSON as it is. The status file is
// expected to write it as the six characters of the escape on the next line.
const std::string kCafe = "caf\xe9.dxf";
const std::string kCafeJson = "caf\\u00e9.dxf";
const std::string kQuoted = "q\"\\.dxf";
// Escaped twice, once for JSON and once for C++: the status file puts one backslash before the
// quote and one before the backslash.
const std::string kQuotedJson = "q\\\"\\\\.dxf";
#endif

// Runs one batch twice, without and with a status file. The reports have to be equal, and the
// status file has to match byte for byte, with a pair for each of the outcomes saved, skipped,
// failed and unchanged.
TEST(StatusFile, HoldsEachPairAsTheReportTellsItAndTheTotals) {
  TempFolder dir;
  writeBytes(dir / "a.dxf", kSquare);
  writeBytes(dir / "text.dxf", "hello\n");
  writeBytes(dir / "old.dxf", "old");
  writeBytes(dir / kCafe, kTwoSquares);
  // An output with a second name is written in place, and a failed read leaves it incomplete.
  std::filesystem::create_hard_link(nativePath(dir / "old.dxf"), nativePath(dir / "link.dxf"));
  writeBytes(dir / "batch.txt",
             "a.dxf\nb.dxf\nmissing.dxf\nm.dxf\ntext.dxf\nlink.dxf\ntext.dxf\nnew.dxf\n" + kCafe +
                 "\n" + kQuoted + "\n");
  const RunResult plain = runParallel({"-j", "1", "--read=codes", "batch.txt"}, dir.path());
  // The first run's failed pair has written into this file through link.dxf. Putting the old bytes
  // back gives the second run the same start.
  writeBytes(dir / "old.dxf", "old");
  // Reading the restored bytes through the other name proves that the hard link outlived the first
  // run. Had the output been replaced by a new file, link.dxf would no longer have a second name
  // and the second run would test another case.
  ASSERT_EQ(readBytes(dir / "link.dxf"), "old");
  const RunResult followed =
      runParallel({"-j", "1", "--read=codes", "--status=run.status", "batch.txt"}, dir.path());
  // Zero in spite of three pairs that did not convert, since --strict is not given.
  EXPECT_EQ(followed.exitStatus, 0);
  EXPECT_EQ(followed.err, "");
  EXPECT_EQ(followed.out, plain.out);

  // Taken after the second run, because the status file is to describe the outputs that run left
  // behind.
  const std::string a = digestOfFile(dir / "a.dxf");
  const std::string b = digestOfFile(dir / "b.dxf");
  const std::string text = digestOfFile(dir / "text.dxf");
  const std::string caf = digestOfFile(dir / kCafe);
  const std::string q = digestOfFile(dir / kQuoted);
  // Pairs 3 and 4 fail on the same read and share this middle part of the reason. Only the ending
  // differs, by what became of the output.
  const std::string notCodes = " (line 1 is not a group code); ";
  // Null and 0 are not the same here. The skipped pair never opened its input, so it has null
  // triangles and no input digest; the two bad reads have 0 triangles and the digest of text.dxf.
  // An output digest appears only for a saved pair. The totals add up: 2 saved, 1 skipped, 1
  // failed and 1 unchanged make 5.
  EXPECT_EQ(
      readBytes(dir / "run.status"),
      "{\"pair\":1,\"input_line\":1,\"output_line\":2,\"input\":\"a.dxf\",\"output\":\"b.dxf\","
      "\"outcome\":\"saved\",\"reason\":null,\"triangles\":2,\"quads\":1,\"input_digest\":\"" +
          a + "\",\"output_digest\":\"" + b +
          "\",\"earlier\":false}\n"
          "{\"pair\":2,\"input_line\":3,\"output_line\":4,\"input\":\"missing.dxf\",\"output\":"
          "\"m.dxf\",\"outcome\":\"skipped\",\"reason\":\"Cannot open missing.dxf for reading (No "
          "such file or directory); pair skipped.\",\"triangles\":null,\"quads\":null,"
          "\"input_digest\":null,\"output_digest\":null,\"earlier\":false}\n"
          "{\"pair\":3,\"input_line\":5,\"output_line\":6,\"input\":\"text.dxf\",\"output\":"
          "\"link.dxf\",\"outcome\":\"failed\",\"reason\":\"Error reading text.dxf" +
          notCodes + "output incomplete.\",\"triangles\":0,\"quads\":null,\"input_digest\":\"" +
          text +
          "\",\"output_digest\":null,\"earlier\":false}\n"
          "{\"pair\":4,\"input_line\":7,\"output_line\":8,\"input\":\"text.dxf\",\"output\":"
          "\"new.dxf\",\"outcome\":\"unchanged\",\"reason\":\"Error reading text.dxf" +
          notCodes +
          "new.dxf left unchanged.\",\"triangles\":0,\"quads\":null,\"input_digest\":\"" + text +
          "\",\"output_digest\":null,\"earlier\":false}\n"
          "{\"pair\":5,\"input_line\":9,\"output_line\":10,\"input\":\"" +
          kCafeJson + "\",\"output\":\"" + kQuotedJson +
          "\",\"outcome\":\"saved\",\"reason\":null,\"triangles\":4,\"quads\":2,"
          "\"input_digest\":\"" +
          caf + "\",\"output_digest\":\"" + q +
          "\",\"earlier\":false}\n"
          "{\"totals\":true,\"pairs\":5,\"saved\":2,\"skipped\":1,\"failed\":1,\"unchanged\":1,"
          "\"earlier\":0}\n");
}

// The two pairs share no file, so the second of two parts gets just the second pair.
TEST(StatusFile, APartWritesTheStatusOfItsOwnPairs) {
  TempFolder dir;
  writeBytes(dir / "a.dxf", kSquare);
  writeBytes(dir / "c.dxf", kTwoSquares);
  writeBytes(dir / "batch.txt", "a.dxf\nb.dxf\nc.dxf\nd.dxf\n");
  const RunResult plain = runParallel({"--part", "2/2", "batch.txt"}, dir.path());
  const RunResult part =
      runParallel({"--part", "2/2", "--status=part-2.status", "batch.txt"}, dir.path());
  EXPECT_EQ(part.exitStatus, 0);
  EXPECT_EQ(part.err, "");
  EXPECT_EQ(part.out, plain.out);
  const tessmend::StatusReading read = tessmend::readStatusFile(dir / "part-2.status");
  ASSERT_EQ(read.pairs.size(), 1u);
  // The number is the pair's place in the whole batch, not in the part: the only pair of this file
  // is 2, not 1.
  EXPECT_EQ(read.pairs[0].pair, 2u);
  EXPECT_EQ(read.pairs[0].output, "d.dxf");
  const std::string status = readBytes(dir / "part-2.status");
  // Comparing from the last totals line to the end of the file also shows that nothing follows it.
  // Unlike a whole run's, this line names the part and the number of parts, and its counts cover
  // the part's own pair alone.
  EXPECT_EQ(status.substr(status.rfind("{\"totals\"")),
            "{\"totals\":true,\"part\":2,\"parts\":2,\"pairs\":1,\"saved\":1,\"skipped\":0,"
            "\"failed\":0,\"unchanged\":0,\"earlier\":0}\n");
}

// The folder nowhere does not exist, so the status file cannot be created. Both a whole run and a
// part have to find that out before the first conversion, and even before the banner, as the empty
// output shows.
TEST(StatusFile, OneThatCannotBeWrittenEndsTheRunWithOneBeforeAnythingIsConverted) {
  TempFolder dir;
  writeBytes(dir / "a.dxf", kSquare);
  writeBytes(dir / "batch.txt", "a.dxf\nb.dxf\n");
  for (const char* mode : {"", "--part=1/1"}) {
    std::vector<std::string> args = {"--status=nowhere/run.status", "batch.txt"};
    // The empty mode stands for a whole run and adds no argument, as an empty string passed on
    // would count as one.
    if (*mode != '\0') args.insert(args.begin(), mode);
    const RunResult result = runParallel(args, dir.path());
    EXPECT_EQ(result.exitStatus, 1) << mode;
    EXPECT_EQ(result.out, "") << mode;
    EXPECT_EQ(result.err, kTool +
                              "nowhere/run.status: cannot write the status file (No such "
                              "file or directory)\n")
        << mode;
    // Starts as true so that the check passes only if readBytes itself reports the file as absent.
    bool made = true;
    readBytes(dir / "b.dxf", &made);
    EXPECT_FALSE(made) << mode;
  }
}

TEST(StatusFile, AWriteThatFailsStopsTheRunSoThatTheFileHoldsWhatRan) {
  // Every write to /dev/full fails as on a full disk.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempFolder dir;
  writeBytes(dir / "a.dxf", kSquare);
  writeBytes(dir / "batch.txt", "a.dxf\nb1.dxf\na.dxf\nb2.dxf\na.dxf\nb3.dxf\n");
  // One thread makes the result certain. Pair 1 is converted, writing its status line fails, and
  // pairs 2 and 3 have not begun; with more threads b2.dxf could already be under way.
  const RunResult result = runParallel({"-j", "1", "--status=/dev/full", "batch.txt"}, dir.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err,
            kTool + "/dev/full: cannot write the status file (No space left on device)\n");
  // The pair whose status line was lost is still reported and counted, so the closing line says 1
  // of the batch's 3 pairs.
  EXPECT_EQ(result.out, kBanner +
                            "Rebuilding quads for a.dxf...\nTotal 2 tris.\nWriting quads to "
                            "b1.dxf\n1 quads saved to b1.dxf...\n\n"
                            "Batch Processing of 1 Files Complete.\n");
  for (const char* name : {"b2.dxf", "b3.dxf"}) {
    bool made = true;
    readBytes(dir / name, &made);
    EXPECT_FALSE(made) << name;
  }
}

// Each case runs twice in the same folder, with its options and then without --strict and
// --status, to show that these change the exit status and leave the report alone.
TEST(StrictStatus, IsThreeWhenAPairDidNotConvertAndTwoWhenTheBatchCannotBeRead) {
  TempFolder dir;
  writeBytes(dir / "a.dxf", kSquare);
  writeBytes(dir / "text.dxf", "hello\n");
  writeBytes(dir / "old.dxf", "old");
  struct Case {
    const char* batch;  // nullptr for no batch file
    std::vector<std::string> options;
    int status;
  };
  // With --strict, one skipped or unreadable pair is enough for 3 even where another pair was
  // saved, and an unreadable batch gives 2. Without it the same batches give 0. An empty batch has
  // no pair that failed, so it gives 0 under --strict as well.
  const Case cases[] = {
      {"a.dxf\nb.dxf\n", {"--strict"}, 0},
      {"a.dxf\nb.dxf\n", {"--strict", "--status=s"}, 0},
      {"a.dxf\nb.dxf\nmissing.dxf\nc.dxf\n", {"--strict"}, 3},
      {"a.dxf\nb.dxf\nmissing.dxf\nc.dxf\n", {"--strict", "-j", "1"}, 3},
      {"a.dxf\nb.dxf\nmissing.dxf\nc.dxf\n", {}, 0},
      {"text.dxf\nnew.dxf\n", {"--strict", "--read=codes"}, 3},
      {"text.dxf\nold.dxf\n", {"--strict", "--read=codes", "--status=s"}, 3},
      {"text.dxf\nold.dxf\n", {"--read=codes"}, 0},
      {"", {"--strict"}, 0},
      {nullptr, {"--strict"}, 2},
      {nullptr, {}, 0},
  };
  for (const Case& c : cases) {
    // The name none.txt is never written, so for a null batch the program meets a file that does
    // not exist.
    const std::string name = c.batch == nullptr ? "none.txt" : "batch.txt";
    if (c.batch != nullptr) writeBytes(dir / name, c.batch);
    std::vector<std::string> args = c.options;
    args.push_back(name);
    const RunResult result = runParallel(args, dir.path());
    std::vector<std::string> plainArgs;
    for (const std::string& option : c.options) {
      // Matches these exact spellings. A case that gives the status option in another form would
      // keep it in the plain run too.
      if (option != "--strict" && option != "--status=s") plainArgs.push_back(option);
    }
    plainArgs.push_back(name);
    const RunResult plain = runParallel(plainArgs, dir.path());
    EXPECT_EQ(result.exitStatus, c.status) << (c.batch ? c.batch : "no batch");
    // Empty even when the batch cannot be read: that shows in the report and the exit status, not
    // on standard error.
    EXPECT_EQ(result.err, "") << (c.batch ? c.batch : "no batch");
    std::string expected = plain.out;
    consoleToLf(expected);
    EXPECT_EQ(result.out, expected) << (c.batch ? c.batch : "no batch");
  }
}

TEST(ParallelStatusCommandLine, TakesTheNewOptionsOnceAndOnlyWhereTheyApply) {
  struct Case {
    std::vector<const char*> args;
    tessmend::ParallelMode mode;
  };
  using tessmend::ParallelMode;
  // Covers both spellings of an option with a value, an empty value, an option given twice, a
  // value for --strict, and the modes that refuse an option: a part takes --status but neither
  // --strict nor --resume. After a bare -- the word --strict is an operand, so the last case is an
  // ordinary run.
  const Case cases[] = {
      {{"p", "--status=s", "--strict", "--resume=r", "b.txt"}, ParallelMode::kRun},
      {{"p", "--status", "s", "--part", "1/2", "b.txt"}, ParallelMode::kPart},
      {{"p", "--status=", "b.txt"}, ParallelMode::kBadUsage},
      {{"p", "--status=s", "--status=t", "b.txt"}, ParallelMode::kBadUsage},
      {{"p", "--strict", "--strict", "b.txt"}, ParallelMode::kBadUsage},
      {{"p", "--strict=1", "b.txt"}, ParallelMode::kBadUsage},
      {{"p", "--strict", "--part", "1/2", "b.txt"}, ParallelMode::kBadUsage},
      {{"p", "--resume=r", "--part", "1/2", "b.txt"}, ParallelMode::kBadUsage},
      {{"p", "--merge", "--status=s", "b.txt", "r"}, ParallelMode::kBadUsage},
      {{"p", "--merge", "--strict", "b.txt", "r"}, ParallelMode::kBadUsage},
      {{"p", "-a", "--strict", "b.txt"}, ParallelMode::kBadUsage},
      {{"p", "--", "--strict", "b.txt"}, ParallelMode::kRun},
  };
  for (const Case& c : cases) {
    // Unlike the argv of main, this array has no null pointer at its end, so the reader has to
    // stop at the count it is given.
    const tessmend::ParallelCommand command =
        tessmend::readParallelCommand(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(command.mode, c.mode) << c.args[1];
  }
  const char* const given[] = {"p", "--status=s", "--strict", "--resume", "r", "b.txt"};
  // The count has to stay equal to the number of entries in the array above.
  const tessmend::ParallelCommand command = tessmend::readParallelCommand(6, given);
  EXPECT_EQ(command.statusPath, "s");
  EXPECT_TRUE(command.strict);
  EXPECT_EQ(command.resumePath, "r");
}

// A folder with a batch whose pairs chain and stand alone, run once with a status file.
struct ResumedFolder {
  TempFolder dir;
  RunResult first;
  RunResult plain;  // tessmend's report of the batch
};

// Pair 1 makes b.dxf from a.dxf and pair 2 reads it to make d.dxf, so these two form a chain,
// while pair 3, c.dxf to e.dxf, stands alone. They save 1, 0 and 2 quads, the numbers the expected
// lines use.
void startChain(ResumedFolder& folder) {
  writeBytes(folder.dir / "a.dxf", kSquare);
  writeBytes(folder.dir / "c.dxf", kTwoSquares);
  writeBytes(folder.dir / "batch.txt", "a.dxf\nb.dxf\nb.dxf\nd.dxf\nc.dxf\ne.dxf\n");
  // One thread writes the lines in batch order.
  folder.first = runParallel({"-j", "1", "--status=run-1.status", "batch.txt"}, folder.dir.path());
  folder.plain = folder.first;
}

// The report's text for a saved pair that is taken, with the blank line that ends it. A taken skip
// reads differently and has no blank line, so it is spelled out where it is needed.
std::string takenLine(const std::string& input, int quads, const std::string& output) {
  return "Taken from the earlier run: " + input + ", " + std::to_string(quads) +
         " quads saved to " + output + "...\n\n";
}

// Nothing changes between the runs, so all three pairs are taken, pair 2 with its 0 quads
// included. Taken pairs count in the closing line as converted ones do.
TEST(Resume, TakesEveryPairStillAsTheEarlierRunLeftIt) {
  ResumedFolder folder;
  startChain(folder);
  const std::string d = readBytes(folder.dir / "d.dxf");
  const RunResult resumed = runParallel(
      {"--resume=run-1.status", "--status=run-2.status", "batch.txt"}, folder.dir.path());
  EXPECT_EQ(resumed.exitStatus, 0);
  EXPECT_EQ(resumed.err, "");
  EXPECT_EQ(resumed.out, kBanner + takenLine("a.dxf", 1, "b.dxf") + takenLine("b.dxf", 0, "d.dxf") +
                             takenLine("c.dxf", 2, "e.dxf") +
                             "Batch Processing of 3 Files Complete.\n");
  EXPECT_EQ(readBytes(folder.dir / "d.dxf"), d);
  const tessmend::StatusReading read = tessmend::readStatusFile(folder.dir / "run-2.status");
  ASSERT_EQ(read.pairs.size(), 3u);
  // The new status file marks the pairs as taken but still holds what a further resume needs to
  // know of them.
  for (const tessmend::PairStatus& pair : read.pairs) EXPECT_TRUE(pair.earlier) << pair.pair;
  // The status of a resumed run is all the next needs.
  const RunResult again = runParallel({"--resume=run-2.status", "batch.txt"}, folder.dir.path());
  EXPECT_EQ(again.out, resumed.out);
}

// What is converted again depends on contents. With a.dxf edited, pair 1 writes a different b.dxf,
// so pair 2 has to follow. With b.dxf edited, pair 1 writes back the bytes pair 2 read before, so
// pair 2 is taken. Pair 3 shares no file with them and is affected only by its own.
TEST(Resume, ConvertsAgainFromTheFirstPairOfAGroupWhoseFilesChanged) {
  struct Case {
    const char* what;
    const char* file;  // the file changed after the first run
    std::string bytes;
    std::array<bool, 3> taken;  // by pair
  };
  // A pair converted again that reads what it read before writes what it wrote then: the
  // pairs after it stand.
  const Case cases[] = {
      {"an input edited", "a.dxf", kTwoSquares, {false, false, true}},
      {"an output edited", "b.dxf", "edited", {false, true, true}},
      {"the end of the chain edited", "d.dxf", "edited", {true, false, true}},
      {"a pair alone edited", "e.dxf", "edited", {true, true, false}},
  };
  const std::string takenLines[] = {takenLine("a.dxf", 1, "b.dxf"), takenLine("b.dxf", 0, "d.dxf"),
                                    takenLine("c.dxf", 2, "e.dxf")};
  for (const Case& c : cases) {
    // A new folder for each case, since the edit and the resumed run both change the files.
    ResumedFolder folder;
    startChain(folder);
    writeBytes(folder.dir / c.file, c.bytes);
    // Holds the inputs as they are after the edit and none of the outputs. A single run here gives
    // the files and the lines the resumed run has to arrive at.
    TempFolder once;
    for (const char* name : {"a.dxf", "c.dxf", "batch.txt"}) {
      writeBytes(once / name, readBytes(folder.dir / name));
    }
    const RunResult oneRun = runParallel({"-j", "1", "batch.txt"}, once.path());
    const RunResult resumed =
        runParallel({"--resume=run-1.status", "batch.txt"}, folder.dir.path());
    EXPECT_EQ(resumed.exitStatus, 0) << c.what;
    EXPECT_EQ(resumed.err, "") << c.what;
    for (const char* name : {"b.dxf", "d.dxf", "e.dxf"}) {
      EXPECT_EQ(readBytes(folder.dir / name), readBytes(once / name)) << c.what << " " << name;
    }
    // The lines are one run's, but for the pairs taken.
    const std::string lines = oneRun.out.substr(kBanner.size());
    // Offsets where each pair's lines begin, with the closing line as a fourth, so pair i covers
    // starts[i] up to starts[i + 1]. This needs the lines in batch order, hence the single thread
    // of that run.
    const std::size_t starts[] = {0, lines.find("Rebuilding quads for b.dxf"),
                                  lines.find("Rebuilding quads for c.dxf"),
                                  lines.find("Batch Processing")};
    std::string expected = kBanner;
    // With b.dxf edited, for example, this joins pair 1's lines from the single run, then the
    // taken lines of pairs 2 and 3, and the closing line follows.
    for (std::size_t pair = 0; pair < 3; ++pair) {
      expected += c.taken[pair] ? takenLines[pair]
                                : lines.substr(starts[pair], starts[pair + 1] - starts[pair]);
    }
    expected += lines.substr(starts[3]);
    EXPECT_EQ(resumed.out, expected) << c.what;
  }
}

TEST(Resume, ReadsACutStatusFileToItsLastWholeLine) {
  ResumedFolder folder;
  startChain(folder);
  const std::string status = readBytes(folder.dir / "run-1.status");
  // The first line whole, the second cut in its middle: pair 1 is taken.
  const std::size_t firstEnd = status.find('\n') + 1;
  // Thirty bytes of the second line remain, without its line end. The totals line is gone too, so
  // a resume cannot depend on it.
  writeBytes(folder.dir / "cut.status", status.substr(0, firstEnd + 30));
  const RunResult resumed = runParallel({"--resume=cut.status", "batch.txt"}, folder.dir.path());
  EXPECT_EQ(resumed.exitStatus, 0);
  EXPECT_EQ(resumed.err, "");
  EXPECT_EQ(resumed.out.substr(0, kBanner.size() + takenLine("a.dxf", 1, "b.dxf").size()),
            kBanner + takenLine("a.dxf", 1, "b.dxf"));
  // The search starts one past the banner, which steps over the start of pair 1's taken line.
  // Finding no other shows that pairs 2 and 3 were converted again.
  EXPECT_EQ(resumed.out.find("Taken", kBanner.size() + 1), std::string::npos);
}

// Each refusal has to come before any work: exit status 1, no report, one message that names the
// cause, and both files of the ring byte for byte as they were.
TEST(Resume, RefusesWhatItCannotResumeAndNamesIt) {
  struct Case {
    const char* what;
    std::string batch;
    // A lone "-" leaves first.status unwritten, for the case without a status file.
    std::string status;  // "" for the first run's, cut after its first line
    std::vector<std::string> options;
    std::string err;
  };
  // Pair 2 writes the file pair 1 reads. Once it has run, a.dxf no longer holds pair 1's input,
  // and converting pair 1 again would give something else.
  const std::string ring = "a.dxf\nb.dxf\nb.dxf\na.dxf\n";
  const Case cases[] = {
      {"a ring whose first input the earlier run wrote over, its first output edited",
       ring,
       "",
       {},
       kTool +
           "first.status: pair 1 (batch line 1) reads a.dxf, which pair 2 (batch line 3), later "
           "in the batch, writes: it may have been written over since the earlier run; restore "
           "it as it was before the run, then resume again\n"},
      {"a line that is not a status line",
       ring,
       "{\"pair\":1}\n",
       {},
       kTool + "first.status: line 1 is not a line of a status file\n"},
      {"a status file of another batch",
       "c.dxf\nb.dxf\n",
       "",
       {},
       kTool + "first.status: pair 1 (batch line 1) is not the batch's: resume from a status "
               "file of this batch\n"},
      {"the status file written over",
       ring,
       "",
       {"--status=first.status"},
       kTool + "first.status: the status file cannot be the one the run resumes from\n"},
      {"no status file",
       ring,
       "-",
       {},
       kTool + "first.status: cannot read the status file (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    writeBytes(dir / "a.dxf", kSquare);
    writeBytes(dir / "c.dxf", kSquare);
    writeBytes(dir / "batch.txt", ring);
    // The first run is of the ring in every case. The case with another batch therefore meets a
    // status line for a.dxf to b.dxf where its own pair 1 is c.dxf to b.dxf.
    runParallel({"--status=run.status", "batch.txt"}, dir.path());
    const std::string whole = readBytes(dir / "run.status");
    if (c.status.empty()) {
      // Keeps pair 1's line alone, as if the run had stopped there, although pair 2 has in fact
      // already written over a.dxf.
      writeBytes(dir / "first.status", whole.substr(0, whole.find('\n') + 1));
    } else if (c.status != "-") {
      writeBytes(dir / "first.status", c.status);
    }
    writeBytes(dir / "batch.txt", c.batch);
    // Pair 1's output no longer matches its recorded digest, so the pair cannot be taken and would
    // have to read a.dxf again.
    writeBytes(dir / "b.dxf", "edited");
    const std::string a = readBytes(dir / "a.dxf");
    const std::string b = readBytes(dir / "b.dxf");
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "--resume=first.status");
    args.push_back("batch.txt");
    const RunResult result = runParallel(args, dir.path());
    EXPECT_EQ(result.exitStatus, 1) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
    EXPECT_EQ(readBytes(dir / "a.dxf"), a) << c.what;
    EXPECT_EQ(readBytes(dir / "b.dxf"), b) << c.what;
  }
}

// The counterpart to the refused ring: here the status file is whole and b.dxf untouched. The file
// a.dxf is no longer what pair 1 read, but it is what pair 2 left, so both pairs are taken and
// nothing is read again for conversion.
TEST(Resume, TakesARingThatTheEarlierRunEnded) {
  TempFolder dir;
  writeBytes(dir / "a.dxf", kTwoSquares);
  writeBytes(dir / "batch.txt", "a.dxf\nb.dxf\nb.dxf\na.dxf\n");
  runParallel({"--status=run.status", "batch.txt"}, dir.path());
  const std::string a = readBytes(dir / "a.dxf");
  const RunResult resumed = runParallel({"--resume=run.status", "batch.txt"}, dir.path());
  EXPECT_EQ(resumed.exitStatus, 0);
  EXPECT_EQ(resumed.out, kBanner + takenLine("a.dxf", 2, "b.dxf") + takenLine("b.dxf", 1, "a.dxf") +
                             "Batch Processing of 2 Files Complete.\n");
  EXPECT_EQ(readBytes(dir / "a.dxf"), a);
}

TEST(Resume, KeepsASkipWhoseCauseALaterPairOfItsGroupRemoved) {
  // Pair 1 finds no o.dxf, which pair 2 makes: converting pair 1 again would read it.
  TempFolder dir;
  writeBytes(dir / "a.dxf", kSquare);
  writeBytes(dir / "batch.txt", "o.dxf\np.dxf\na.dxf\no.dxf\n");
  runParallel({"--status=run.status", "batch.txt"}, dir.path());
  const RunResult resumed =
      runParallel({"--strict", "--resume=run.status", "batch.txt"}, dir.path());
  // A skip that is taken counts for --strict just as a fresh one does.
  EXPECT_EQ(resumed.exitStatus, 3);
  EXPECT_EQ(resumed.err, "");
  // The closing line counts only the saved pair, so it says 1 for two pairs taken.
  EXPECT_EQ(resumed.out, kBanner +
                             "Taken from the earlier run: Cannot open o.dxf for reading (No such "
                             "file or directory); pair skipped.\n" +
                             takenLine("a.dxf", 1, "o.dxf") +
                             "Batch Processing of 1 Files Complete.\n");
  bool made = true;
  readBytes(dir / "p.dxf", &made);
  // Pair 1 was not tried again: o.dxf exists by now, so a new attempt would have made p.dxf.
  EXPECT_FALSE(made);
}

// The merge is expected to go on after the first wrong read and name both, one message for each
// group, and to print no merged report.
TEST(Merge, NamesEveryFileThatPairsReadOtherThanOneRunAtOnce) {
  // Two groups in one part, each writing over the input of its first pair, run twice.
  TempFolder dir;
  writeBytes(dir / "a.dxf", kSquare);
  writeBytes(dir / "c.dxf", kTwoSquares);
  writeBytes(dir / "d.dxf", kSquare);
  writeBytes(dir / "f.dxf", kTwoSquares);
  writeBytes(dir / "batch.txt", "a.dxf\nb.dxf\nc.dxf\na.dxf\nd.dxf\ne.dxf\nf.dxf\nd.dxf\n");
  runParallel({"--part", "1/1", "batch.txt"}, dir.path());
  // Only this second report is merged. In it pair 1 reads the a.dxf that pair 2 wrote in the first
  // run, and pair 2 writes the same bytes again because c.dxf never changes. What pair 1 read thus
  // equals what a later pair writes, where a single run would have read the original. Pairs 3 and
  // 4 do the same with d.dxf.
  const RunResult again = runParallel({"--part", "1/1", "batch.txt"}, dir.path());
  writeBytes(dir / "part-1.report", again.out);
  const RunResult merged = runParallel({"--merge", "batch.txt", "part-1.report"}, dir.path());
  EXPECT_EQ(merged.exitStatus, 1);
  EXPECT_EQ(merged.out, "");
  EXPECT_EQ(merged.err,
            kTool +
                "part-1.report: part 1 of 1: pair 1 (batch line 1) read a.dxf as pair 2 "
                "(batch line 3), later in the batch, writes it; restore it as it was before "
                "the run, then run part 1 again\n" +
                kTool +
                "part-1.report: part 1 of 1: pair 3 (batch line 5) read d.dxf as pair 4 "
                "(batch line 7), later in the batch, writes it; restore it as it was "
                "before the run, then run part 1 again\n");
}

}  // namespace
}  // namespace tessmend_test
