// The command lines of tessmend-parallel and tessmend-check: their own options in the usual
// spellings, `--`, --help and --version, and tessmend's command line after them as tessmend
// takes it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/tool_options.h"
#include "check/batch_check.h"
#include "parallel/command_line.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

using tessmend::ParallelMode;

// Each row is parsed as a full command line and compared field by field. Nothing is started, so
// the batch file names need not exist.
TEST(ParallelCommandLine, TakesTheUsualSpellingsAndEndsItsOptionsAtDoubleDash) {
  struct Case {
    std::vector<const char*> args;  // after the program name
    ParallelMode mode;
    // Stays 0 when the row gives no job count, as in "-- b". Rows that expect neither kRun nor
    // kPart hold 0 here and in the next two fields only as filler, since the loop does not compare
    // them.
    std::size_t jobs;
    // The number before the slash: "--part=2/3" gives 2. It is 0 for a run that is not split.
    std::size_t part;
    // Counts what is left once the tool's own options and the first "--" are taken off. "-j 2 --
    // -j b" leaves the program name, "-j" and "b", so 3.
    std::size_t tessmendArgs;  // with the program name
  };
  // Neighbouring rows differ by one detail that changes the result. "-j 0 --help" asks for help in
  // spite of the zero, but in "-j --help" the second word is used up as the value of -j, so the
  // line is refused. "--jobs4" and "-" are no options of the tool and pass through as tessmend's
  // first argument. "-a -j" runs because -j stands last, in the batch file's place, while in "-a
  // -j 4 b" it stands before other arguments and is refused unless "--" came first.
  const Case cases[] = {
      {{"-j4", "b"}, ParallelMode::kRun, 4, 0, 2},
      {{"--jobs=4", "b"}, ParallelMode::kRun, 4, 0, 2},
      {{"--jobs", "4", "b"}, ParallelMode::kRun, 4, 0, 2},
      {{"--part=2/3", "-j8", "b"}, ParallelMode::kPart, 8, 2, 2},
      {{"--", "b"}, ParallelMode::kRun, 0, 0, 2},
      {{"-j", "2", "--", "-j", "b"}, ParallelMode::kRun, 2, 0, 3},
      {{"--", "-a", "-j", "4", "b"}, ParallelMode::kRun, 0, 0, 5},
      // tessmend's option may be any argument, and its batch file any name.
      {{"-a", "-j"}, ParallelMode::kRun, 0, 0, 3},
      {{"--jobs4", "b"}, ParallelMode::kRun, 0, 0, 3},
      {{"-", "b"}, ParallelMode::kRun, 0, 0, 3},
      {{"--help"}, ParallelMode::kHelp, 0, 0, 0},
      {{"-j", "4", "--help", "b"}, ParallelMode::kHelp, 0, 0, 0},
      {{"--version", "-j", "0"}, ParallelMode::kVersion, 0, 0, 0},
      {{"--merge", "-j", "4", "b", "p"}, ParallelMode::kBadUsage, 0, 0, 0},
      {{"-j", "4", "--merge", "b", "p"}, ParallelMode::kBadUsage, 0, 0, 0},
      {{"--merge=1", "b", "p"}, ParallelMode::kBadUsage, 0, 0, 0},
      {{"-j", "0", "--help"}, ParallelMode::kHelp, 0, 0, 0},
      {{"-j", "--help"}, ParallelMode::kBadUsage, 0, 0, 0},
      {{"-jx", "b"}, ParallelMode::kBadUsage, 0, 0, 0},
      {{"--jobs=", "b"}, ParallelMode::kBadUsage, 0, 0, 0},
      {{"--jobs"}, ParallelMode::kBadUsage, 0, 0, 0},
      {{"-j4", "--jobs=4", "b"}, ParallelMode::kBadUsage, 0, 0, 0},
      // The tool's options come first: one after tessmend's first argument is out of place.
      {{"-a", "-j", "4", "b"}, ParallelMode::kBadUsage, 0, 0, 0},
      {{"-a", "b", "--part=1/2"}, ParallelMode::kBadUsage, 0, 0, 0},
      {{"-a", "--", "b"}, ParallelMode::kBadUsage, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Entry 0 is the program name, as in main. No null pointer follows the last entry, so the
    // count passed with the array is its only bound.
    std::vector<const char*> argv = {"tessmend-parallel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    // The joined arguments label a failure, since the rows carry no names.
    for (const char* arg : c.args) line += std::string(" ") + arg;
    const tessmend::ParallelCommand command =
        tessmend::readParallelCommand(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(command.mode, c.mode) << line;
    // Help, version and refused lines promise nothing beyond their mode, and their argument list
    // may be empty, which back() below must not meet.
    if (command.mode != ParallelMode::kRun && command.mode != ParallelMode::kPart) continue;
    EXPECT_EQ(command.jobs, c.jobs) << line;
    EXPECT_EQ(command.part, c.part) << line;
    EXPECT_EQ(command.tessmendArgs.size(), c.tessmendArgs) << line;
    // Together with the count this shows that options are taken from the front: the last word
    // given is still the last one handed on.
    EXPECT_EQ(command.tessmendArgs.back(), argv.back()) << line;
  }
}

// Shows that the value must match exactly in case and length, that repeating the option is refused
// even with the same value, and that scan is what a line without the option gets.
TEST(ParallelCommandLine, ReadTakesScanOrCodesOnceAndNotWithMerge) {
  using tessmend::Reading;
  struct Case {
    std::vector<const char*> args;  // after the program name
    ParallelMode mode;
    // Only filler in the kBadUsage rows, where the loop stops before comparing it.
    Reading reading;
  };
  // "--read=codes" alone is still a run: a missing batch file is not bad usage of the tool's own
  // options. "--read b" is refused because b is taken as the value, not as the batch file.
  const Case cases[] = {
      {{"b"}, ParallelMode::kRun, Reading::scan},
      {{"--read=scan", "b"}, ParallelMode::kRun, Reading::scan},
      {{"--read=codes", "b"}, ParallelMode::kRun, Reading::codes},
      {{"--read", "codes", "-a", "b"}, ParallelMode::kRun, Reading::codes},
      {{"-j", "2", "--read=codes", "--part", "1/2", "b"}, ParallelMode::kPart, Reading::codes},
      {{"--part=1/2", "--read=codes", "--", "-a", "b"}, ParallelMode::kPart, Reading::codes},
      // tessmend's first argument may spell it: it is then the extra-face option.
      {{"--", "--read=codes", "b"}, ParallelMode::kRun, Reading::scan},
      {{"--read=codes"}, ParallelMode::kRun, Reading::codes},
      {{"--read"}, ParallelMode::kBadUsage, Reading::scan},
      {{"--read=", "b"}, ParallelMode::kBadUsage, Reading::scan},
      {{"--read=CODES", "b"}, ParallelMode::kBadUsage, Reading::scan},
      {{"--read=code", "b"}, ParallelMode::kBadUsage, Reading::scan},
      {{"--read", "b"}, ParallelMode::kBadUsage, Reading::scan},
      {{"--read=scan", "--read=scan", "b"}, ParallelMode::kBadUsage, Reading::scan},
      {{"--read=codes", "--merge", "b", "p"}, ParallelMode::kBadUsage, Reading::scan},
      {{"--merge", "--read=codes", "b", "p"}, ParallelMode::kBadUsage, Reading::scan},
      {{"-a", "--read=codes", "b"}, ParallelMode::kBadUsage, Reading::scan},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tessmend-parallel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const char* arg : c.args) line += std::string(" ") + arg;
    const tessmend::ParallelCommand command =
        tessmend::readParallelCommand(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(command.mode, c.mode) << line;
    // A refused line leaves the reading unspecified here. The other rows all expect kRun or kPart,
    // so no further mode needs skipping.
    if (command.mode == ParallelMode::kBadUsage) continue;
    EXPECT_EQ(command.reading, c.reading) << line;
  }
}

// The value of --placed-faces, where the digits stop being one.
TEST(ToolCommandLine, PlacedFacesLimitIsAPositiveWholeNumber) {
  struct Case {
    const char* text;
    std::int64_t limit;  // 0: not valid
  };
  // The bounds are tested from both sides: 2^62 is accepted and 2^62 + 1 is not. The twenty nines
  // exceed even an unsigned 64-bit number, so a reader that let the value wrap could return some
  // other limit instead of 0. A leading zero, a sign or anything after the digits also makes the
  // text invalid.
  const Case cases[] = {
      {"1", 1},
      {"4194304", 4194304},
      {"4611686018427387904", std::int64_t{1} << 62},  // 2^62, the most
      {"4611686018427387905", 0},
      {"99999999999999999999", 0},
      {"0", 0},
      {"012", 0},
      {"", 0},
      {"+5", 0},
      {"-5", 0},
      {"5x", 0},
      {"1e6", 0},
  };
  for (const Case& c : cases) {
    // The quotes make the empty text visible in a failure message.
    EXPECT_EQ(tessmend::readPlacedFacesLimit(c.text), c.limit) << '"' << c.text << '"';
  }
}

TEST(ParallelCommandLine, PlacedFacesOnceAndNotWithMerge) {
  struct Case {
    std::vector<const char*> args;  // after the program name
    ParallelMode mode;
    // 0 stands for no limit given. It cannot be confused with a value from the user, because
    // "--placed-faces=0" is itself refused.
    std::int64_t limit;
  };
  const Case cases[] = {
      {{"b"}, ParallelMode::kRun, 0},
      {{"--placed-faces=8000000", "--read=codes", "b"}, ParallelMode::kRun, 8000000},
      {{"--placed-faces", "5", "--part", "1/2", "b"}, ParallelMode::kPart, 5},
      {{"--placed-faces=0", "b"}, ParallelMode::kBadUsage, 0},
      {{"--placed-faces=5", "--placed-faces=5", "b"}, ParallelMode::kBadUsage, 0},
      {{"--placed-faces=5", "--merge", "b", "p"}, ParallelMode::kBadUsage, 0},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"tessmend-parallel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const tessmend::ParallelCommand command =
        tessmend::readParallelCommand(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(command.mode, c.mode) << c.args[0];
    // The limit is compared only for accepted lines; a refused one is judged by its mode alone.
    if (command.mode == ParallelMode::kBadUsage) continue;
    EXPECT_EQ(command.placedFacesLimit, c.limit) << c.args[0];
  }
}

// Each command line run end to end in a folder with one convertible pair.
TEST(ToolCommandLines, PrintWhatEachAsksForWithItsExitStatus) {
  // All the runs below share this folder, and each conversion writes q.dxf again. The folder must
  // outlive the loop, as it is the working folder in which the relative names are found.
  TempFolder dir;
  writeBytes(dir / "a.dxf", kSquare);
  // One pair, input then output, which is why the reports close with a count of 1.
  writeBytes(dir / "batch.txt", "a.dxf\nq.dxf\n");
  // The square holds 2 triangles, so the report reads "Total 2 tris." and, halved, "1 quads saved
  // to q.dxf...".
  const std::string run = kBanner + pairReport("a.dxf", "q.dxf", 2) + closing(1);
  const std::string runWithFace =
      kBanner + pairReportWithExtraFace("a.dxf", "q.dxf", 2) + closing(1);
  // tessmend-parallel prints its usage on standard error, whereas tessmend-check prints its own on
  // standard output, so the two texts sit in different columns of the table.
  const std::string parallelUsage = std::string(tessmend::kParallelUsageLine) + "\n";
  const std::string parallelHelp =
      std::string(tessmend::kParallelUsageLine) + "\n" + tessmend::kParallelOptionLines + "\n";
  const std::string checkUsage = std::string(tessmend::kCheckUsageLine) + "\n";
  const std::string checkHelp =
      std::string(tessmend::kCheckUsageLine) + "\n" + tessmend::kCheckOptionLines + "\n";
  const std::string checked = "0 warnings in 1 pair.\n";
  // The literals are joined by the compiler, so TESSMEND_VERSION has to be defined as a string
  // literal. The space in front separates it from the program name added in the rows.
  const std::string version = " " TESSMEND_VERSION "\n";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int exitStatus;
    std::string out;
    std::string err;
  };
  const char* const parallel = TESSMEND_PARALLEL_EXE;
  const char* const check = TESSMEND_CHECK_EXE;
  // The exit status tells whose command line was wrong. tessmend-parallel gives 2 for its own
  // options, but 0 with the banner and tessmend's usage when the arguments left for tessmend do
  // not fit. tessmend-check gives 2 for either, and 1 when it ran and found something to warn of.
  // After "--" or "-a", "--help" is a batch file name, and no such file is in the folder.
  const Case cases[] = {
      {parallel, {"-j4", "batch.txt"}, 0, run, ""},
      {parallel, {"-j", "4", "batch.txt"}, 0, run, ""},
      {parallel, {"--jobs=4", "batch.txt"}, 0, run, ""},
      {parallel, {"--", "batch.txt"}, 0, run, ""},
      {parallel, {"-a", "batch.txt"}, 0, runWithFace, ""},
      {parallel, {"-j", "2", "--", "-a", "batch.txt"}, 0, runWithFace, ""},
      {parallel, {"--read=scan", "batch.txt"}, 0, run, ""},
      {parallel, {"--read=codes", "batch.txt"}, 0, run, ""},
      {parallel, {"--read", "codes", "-j2", "-a", "batch.txt"}, 0, runWithFace, ""},
      {parallel, {"--read=codes", "a", "b", "batch.txt"}, 0, kBanner + kUsage, ""},
      {parallel, {"--read=other", "batch.txt"}, 2, "", parallelUsage},
      // tessmend's command line after the options gives tessmend's report for it.
      {parallel, {"-a", "b", "batch.txt"}, 0, kBanner + kUsage, ""},
      {parallel, {"--", "-a", "-j", "4", "batch.txt"}, 0, kBanner + kUsage, ""},
      {parallel, {"-a", "-j", "4", "batch.txt"}, 2, "", parallelUsage},
      {parallel, {"-j0", "batch.txt"}, 2, "", parallelUsage},
      {parallel, {"--help"}, 0, parallelHelp, ""},
      {parallel, {"--version"}, 0, "tessmend-parallel" + version, ""},
      {check, {"batch.txt"}, 0, checked, ""},
      {check, {"--", "-a", "batch.txt"}, 0, checked, ""},
      {check,
       {"--", "--help"},
       2,
       "--help: error: cannot read the batch file (No such file or directory)\n",
       ""},
      {check,
       {"-a", "--help"},
       2,
       "--help: error: cannot read the batch file (No such file or directory)\n",
       ""},
      {check, {"-a", "b", "batch.txt"}, 2, checkUsage, ""},
      {check, {"--read=codes", "batch.txt"}, 0, checked, ""},
      {check, {"--read", "scan", "-a", "batch.txt"}, 0, checked, ""},
      // tessmend's own command line with an option of the newer tools first: told.
      {check,
       {"--", "--read=codes", "batch.txt"},
       1,
       "batch.txt:1: warning: the first argument --read=codes is an option of tessmend-parallel "
       "or tessmend-check, not of tessmend, which takes it for its own option and gives every "
       "output the extra face\n1 warning in 1 pair.\n",
       ""},
      {check, {"--read=other", "batch.txt"}, 2, checkUsage, ""},
      {check, {"--read=scan", "--read=codes", "batch.txt"}, 2, checkUsage, ""},
      {check, {"--read"}, 2, checkUsage, ""},
      {check, {"--help"}, 0, checkHelp, ""},
      {check, {"--version", "batch.txt"}, 0, "tessmend-check" + version, ""},
  };
  for (const Case& c : cases) {
    std::string line = c.program;
    for (const std::string& arg : c.args) line += " " + arg;
    // Not const, because the line ends of both texts are converted in place below.
    RunResult result = runProgram(c.program, c.args, dir.path());
    // Has to come before the comparisons, whose expected texts use LF. On Windows it also fails
    // the row if a line ended in LF alone; elsewhere it is true whatever the text.
    EXPECT_TRUE(consoleToLf(result.out)) << line;
    EXPECT_TRUE(consoleToLf(result.err)) << line;
    // A program that crashed or never started leaves -1 here, which no row expects.
    EXPECT_EQ(result.exitStatus, c.exitStatus) << line;
    EXPECT_EQ(result.out, c.out) << line;
    // Both streams are compared whole, so a message sent to the wrong one fails the row even if
    // its wording is right.
    EXPECT_EQ(result.err, c.err) << line;
  }
}

}  // namespace
}  // namespace tessmend_test
