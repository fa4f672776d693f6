// tessmend-parallel run end to end against tessmend: batches that only a parallel run could get
// wrong, split into parts and merged again, every refusal of a merge, and interruptions while
// several outputs are being written at once.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

#include "batch/content_digest.h"
#include "batch/pair_run.h"
#include "batch/sha256.h"
#include "parallel/command_line.h"
#include "parallel/part_report.h"
#include "support/dxf_text.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

namespace fs = std::filesystem;

// The start of each refusal line the tests expect, kept in one place because they compare standard
// error whole, not by a part of it.
const std::string kTool = "tessmend-parallel: ";
// The C library's message for ENOENT, which the program puts in brackets after a file it cannot
// open.
const std::string kMissing = "No such file or directory";

// Every file under `folder` with its bytes: what two runs must leave the same.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  // A map keeps the names sorted, whatever order the folder walk gives them in; firstDifference
  // relies on that order.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Names are relative to the folder and use forward slashes, so that snapshots of two temporary
    // folders have equal keys when they hold the same files.
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    // A folder has no bytes to read, but it gets an entry of its own, so that one made or lost by
    // a run shows up even when it is empty.
    files[name] = entry.is_directory() ? "<folder>" : readBytes(entry.path().string());
  }
  return files;
}

// The first name at which two snapshots differ, or "" when they are the same.
std::string firstDifference(const std::map<std::string, std::string>& a,
                            const std::map<std::string, std::string>& b) {
  // Both maps are sorted by name, so one walk in step is enough: as long as the names agree, the
  // iterators stand on the same file.
  auto i = a.begin();
  auto j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j) {
    // The smaller name is the one the other snapshot lacks. With a.dxf, c.dxf against a.dxf,
    // b.dxf, c.dxf, the second step compares c.dxf with b.dxf and gives b.dxf.
    if (i->first != j->first) return i->first < j->first ? i->first : j->first;
    if (i->second != j->second) return i->first;
  }
  // One map ran out while all before was equal, so the first name left over in the other is the
  // difference.
  if (i != a.end()) return i->first;
  if (j != b.end()) return j->first;
  return "";
}

// Where two reports part, as "line N: A | B", or "" when they are the same: a report of
// hundreds of pairs is too long to print whole.
std::string firstDifferentLine(const std::string& a, const std::string& b) {
  if (a == b) return "";
  // Index of the first byte of the current line. It moves only within the part both texts share,
  // so it is valid in both of them.
  std::size_t start = 0;
  int line = 1;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '\n') {
      start = i + 1;
      ++line;
    }
  }
  const auto lineAt = [start](const std::string& text) {
    // On a last line with no line end, find gives npos; npos less start is still more than the
    // text has left, and substr cuts the count to what is there.
    return text.substr(start, text.find('\n', start) - start);
  };
  return "line " + std::to_string(line) + ": " + lineAt(a) + " | " + lineAt(b);
}

// A drawing whose content follows from its arguments: two faces for a square, and with oddFace one
// more first face that has no second. Different counts give different bytes, so a pair that read
// the wrong file shows in the comparison.
std::string drawing(int squares, bool crLf, bool oddFace) {
  std::string faces;
  for (int i = 0; i < squares; ++i) faces += kFirstFace + kSecondFace;
  if (oddFace) faces += kFirstFace;
  const std::string text = kSectionStart + faces + kSectionEnd;
  return crLf ? withCrLf(text) : text;
}

// A folder of sources and earlier outputs, and a batch of `pairs` pairs drawn at random from
// `seed` over them: chains through outputs made earlier or later in the batch, outputs written
// by many pairs, sources overwritten while other pairs read them, own inputs, the batch file,
// blank lines, missing files and folders.
struct RandomBatch {
  std::map<std::string, std::string> files;
  std::string batch;
};

// Whether `to` is reached from `from` by the pairs so far, each an edge from its input's name to
// its output's.
bool reaches(const std::multimap<std::string, std::string>& edges, const std::string& from,
             const std::string& to) {
  std::vector<std::string> waiting = {from};
  std::set<std::string> seen;
  while (!waiting.empty()) {
    const std::string at = waiting.back();
    waiting.pop_back();
    if (at == to) return true;
    if (!seen.insert(at).second) continue;
    const auto range = edges.equal_range(at);
    for (auto edge = range.first; edge != range.second; ++edge) waiting.push_back(edge->second);
  }
  return false;
}

// A batch of `pairs` pairs over a few sources and outputs, chains, repeated and missing files;
// without `rings`, no pair writes a file that leads, through the pairs before it, to its input.
RandomBatch randomBatch(unsigned seed, int pairs, bool rings = true) {
  std::multimap<std::string, std::string> edges;  // by the files' names, "./" dropped
  std::mt19937 random(seed);
  const auto pick = [&](int count) { return static_cast<int>(random() % unsigned(count)); };
  RandomBatch made;
  constexpr int kSources = 12;
  constexpr int kOutputs = 40;
  for (int i = 0; i < kSources; ++i) {
    made.files["src/s" + std::to_string(i) + ".dxf"] = drawing(i + 1, i % 3 == 0, i % 4 == 1);
  }
  for (int i = 0; i < kOutputs; i += 7) made.files["out/o" + std::to_string(i) + ".dxf"] = "old";
  for (int i = 0; i < pairs; ++i) {
    std::string input;
    const int in = pick(100);
    if (in < 50) {
      input = "src/s" + std::to_string(pick(kSources)) + ".dxf";
    } else if (in < 88) {
      input = "out/o" + std::to_string(pick(kOutputs)) + ".dxf";
    } else if (in < 93) {
      input = "src/missing.dxf";
    } else if (in < 97) {
      input = "";
    } else {
      input = "batch.txt";
    }
    std::string output;
    const int out = pick(100);
    if (out < 80) {
      output = (pick(2) == 0 ? "out/o" : "out/./o") + std::to_string(pick(kOutputs)) + ".dxf";
    } else if (out < 90) {
      output = "src/s" + std::to_string(pick(kSources)) + ".dxf";
    } else if (out < 95) {
      output = input;
    } else if (out < 97) {
      output = "batch.txt";
    } else {
      output = "nowhere/x.dxf";
    }
    std::string outputName = output;
    if (outputName.rfind("out/./", 0) == 0) outputName.erase(4, 2);
    if (!rings && !input.empty() && outputName != input && reaches(edges, outputName, input)) {
      --i;
      continue;
    }
    edges.emplace(input, outputName);
    made.batch += input + (pick(4) == 0 ? "\r\n" : "\n") + output + "\n";
  }
  return made;
}

// Lays out the start of a run. A run overwrites sources and even the batch file, so a folder
// serves for one run and the next needs a new one.
void putFiles(const TempFolder& dir, const RandomBatch& made) {
  fs::create_directory(dir / "src");
  fs::create_directory(dir / "out");
  for (const auto& file : made.files) writeBytes(dir / file.first, file.second);
  writeBytes(dir / "batch.txt", made.batch);
}

// Runs a program that must succeed as a whole. Pairs that fail, as many in a random batch do,
// leave the status at 0 and standard error empty; they are told in the report on standard output.
RunResult runChecked(const std::vector<std::string>& args, const std::string& folder,
                     const char* program = TESSMEND_PARALLEL_EXE) {
  // The checks below are EXPECT, not ASSERT, because a function that returns a value cannot use
  // ASSERT, and the callers still compare the output after a failure.
  RunResult result = runProgram(program, args, folder);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  return result;
}

TEST(ParallelRun, ManyPairsInRandomOrderGiveTessmendsFilesAndReport) {
  // The result may not depend on the number of workers: several, one, the program's own choice and
  // far more than there are sources.
  const std::vector<std::vector<std::string>> options = {
      {"-j", "4"}, {"-j", "1"}, {}, {"-j", "64"}};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Drawn once for a seed and used for both programs, so that they start from the same bytes.
    const RandomBatch made = randomBatch(seed, 300);
    TempFolder single;
    putFiles(single, made);
    // tessmend takes the pairs one after the other; its report and the folder it leaves are the
    // measure for the runs below.
    RunResult expected = runChecked({"batch.txt"}, single.path(), TESSMEND_EXE);
    for (const std::vector<std::string>& option : options) {
      TempFolder parallel;
      putFiles(parallel, made);
      std::vector<std::string> args = option;
      args.push_back("batch.txt");
      RunResult result = runChecked(args, parallel.path());
      const std::string what = option.empty() ? "no -j" : "-j " + option[1];
      EXPECT_EQ(firstDifferentLine(result.out, expected.out), "") << what;
      // The snapshots take in the sources, the batch file and any temporary file left behind, not
      // just the outputs.
      EXPECT_EQ(firstDifference(snapshot(parallel.path()), snapshot(single.path())), "") << what;
    }
  }
}

// The part reports of `parts` parts of the batch in `folder`, each run as a machine of its own
// would (at once, on POSIX), written to files in `reports`; their paths.
std::vector<std::string> runParts(const std::string& folder, std::size_t parts,
                                  const TempFolder& reports, const std::string& option = "") {
  std::vector<std::string> paths;
  std::vector<RunResult> results;
#ifndef _WIN32
  // Holds the started programs in part order, so that waiting for them in turn puts the result of
  // part n at results[n - 1].
  std::vector<RunningProgram> running;
#endif
  for (std::size_t part = 1; part <= parts; ++part) {
    std::vector<std::string> args = {"-j", "2", "--part",
                                     std::to_string(part) + "/" + std::to_string(parts)};
    // An empty option must add no argument, as an empty string would reach the program as one.
    // Options go ahead of the batch name.
    if (!option.empty()) args.push_back(option);
    args.push_back("batch.txt");
#ifdef _WIN32
    results.push_back(runProgram(TESSMEND_PARALLEL_EXE, args, folder));
#else
    // Starting all parts before waiting for the first lets them overlap in one folder, so a
    // dependency split between two parts could show as a wrong file.
    running.push_back(startProgram(TESSMEND_PARALLEL_EXE, args, folder));
#endif
  }
#ifndef _WIN32
  for (RunningProgram& program : running) results.push_back(program.wait());
#endif
  for (std::size_t part = 1; part <= parts; ++part) {
    const RunResult& result = results[part - 1];
    EXPECT_EQ(result.exitStatus, 0) << part;
    EXPECT_EQ(result.err, "") << part;
    paths.push_back(reports / ("part-" + std::to_string(part) + ".report"));
    // The report is stored as the program wrote it, with no change of line ends, since its closing
    // digest is taken over its bytes.
    writeBytes(paths.back(), result.out);
  }
  return paths;
}

// Expects nothing of the status itself, because many callers want a refusal. Line ends are brought
// to LF in both streams, so that the expected text can be written with "\n" on each platform.
RunResult merge(const std::string& folder, const std::vector<std::string>& reports,
                const std::string& batch = "batch.txt") {
  std::vector<std::string> args = {"--merge", batch};
  args.insert(args.end(), reports.begin(), reports.end());
  RunResult result = runProgram(TESSMEND_PARALLEL_EXE, args, folder);
  consoleToLf(result.out);
  consoleToLf(result.err);
  return result;
}

TEST(ParallelParts, MergedPartsGiveTheReportAndFilesOfOneRun) {
  struct Case {
    unsigned seed;
    int pairs;
    std::size_t parts;
    const char* option;
  };
  // A batch of 6 pairs has at most 6 groups: 9 parts leave some with none.
  const Case cases[] = {{7, 120, 1, ""}, {8, 120, 3, "-a"}, {9, 6, 9, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.parts) + " parts");
    // A part refuses a ring, which a whole run converts.
    const RandomBatch made = randomBatch(c.seed, c.pairs, false);
    TempFolder single;
    putFiles(single, made);
    std::vector<std::string> singleArgs = {"batch.txt"};
    if (*c.option != '\0') singleArgs.insert(singleArgs.begin(), c.option);
    RunResult expected = runChecked(singleArgs, single.path(), TESSMEND_EXE);
    consoleToLf(expected.out);

    TempFolder split;
    TempFolder reports;
    putFiles(split, made);
    const std::vector<std::string> paths = runParts(split.path(), c.parts, reports, c.option);
    const RunResult merged = merge(split.path(), paths);
    EXPECT_EQ(merged.exitStatus, 0);
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(firstDifferentLine(merged.out, expected.out), "");
    EXPECT_EQ(firstDifference(snapshot(split.path()), snapshot(single.path())), "");
  }
}

// A part refuses, before it writes anything, a group whose pairs write over each other's inputs
// in a ring: tried again over what a first try wrote, it could not tell that from one run.
TEST(ParallelParts, APartRefusesARingBeforeItWrites) {
  TempFolder dir;
  writeBytes(dir / "a.dxf", drawing(1, false, false));
  writeBytes(dir / "b.dxf", drawing(2, false, false));
  writeBytes(dir / "c.dxf", drawing(3, false, false));
  const std::string a = readBytes(dir / "a.dxf");
  const std::string b = readBytes(dir / "b.dxf");
  writeBytes(dir / "batch.txt", "c.dxf\nq.dxf\na.dxf\nb.dxf\nb.dxf\n./a.dxf\n");
  for (const char* part : {"1/1", "1/2", "2/2"}) {
    const RunResult result =
        runProgram(TESSMEND_PARALLEL_EXE, {"--part", part, "batch.txt"}, dir.path());
    EXPECT_EQ(result.exitStatus, 1) << part;
    EXPECT_EQ(result.out, "") << part;
    EXPECT_NE(result.err.find("pair 2 (batch line 3), pair 3 (batch line 5) write over each "
                              "other's inputs in a ring"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(readBytes(dir / "a.dxf"), a);
    EXPECT_EQ(readBytes(dir / "b.dxf"), b);
    EXPECT_FALSE(fs::exists(dir / "q.dxf"));
  }
  // A whole run converts the ring, in batch order, as tessmend does.
  EXPECT_EQ(runProgram(TESSMEND_PARALLEL_EXE, {"batch.txt"}, dir.path()).exitStatus, 0);
}

// A part report with the given pairs, as --part writes one.
std::string partReportText(const tessmend::PartReport& report) {
  using tessmend::recordText;
  std::string text(tessmend::kPartReportMagic);
  text += recordText("batch", report.batchHash);
  text += recordText("part", std::to_string(report.part) + "/" + std::to_string(report.parts));
  text += recordText("options", tessmend::optionsText(report.reading, report.extraFace));
  std::int64_t completed = 0;
  for (const tessmend::RecordedPair& pair : report.pairs) {
    text += recordText("pair", std::to_string(pair.number) + (pair.completed ? " 1" : " 0"));
    for (const std::string_view line : pair.lines) text += recordText("line", line);
    text += recordText(
        "flow", tessmend::flowText(pair.inputFile, pair.input, pair.outputFile, pair.output));
    if (pair.completed) ++completed;
  }
  text += recordText("count", std::to_string(completed));
  return text + tessmend::closingRecords(tessmend::contentDigestOf(text));
}

std::string sha256(const std::string& bytes) {
  tessmend::Sha256 hash;
  hash.update(bytes.data(), bytes.size());
  return hash.hexDigest();
}

TEST(ParallelParts, MergeRefusesWhatWouldLoseOrRepeatAPair) {
  // Four independent pairs, so that two parts hold two each and three parts split 2, 1, 1.
  TempFolder dir;
  TempFolder reports;
  std::string batch;
  for (int i = 0; i < 4; ++i) {
    // Each pair has an input and an output of its own, so no pair ties another to its part and the
    // split is decided by the balancing alone.
    writeBytes(dir / ("in" + std::to_string(i) + ".dxf"), kSquare);
    batch += "in" + std::to_string(i) + ".dxf\nout" + std::to_string(i) + ".dxf\n";
  }
  writeBytes(dir / "batch.txt", batch);
  writeBytes(dir / "other.txt", "in0.dxf\nother.dxf\n");
  const std::string hash = sha256(batch);
  const std::vector<std::string> two = runParts(dir.path(), 2, reports);
  TempFolder reportsOfThree;
  const std::vector<std::string> three = runParts(dir.path(), 3, reportsOfThree);
  const std::string first = two[0];
  const std::string second = two[1];
  // The same split run with another reading, and with the extra face.
  TempFolder reportsOfCodes;
  const std::vector<std::string> codes = runParts(dir.path(), 2, reportsOfCodes, "--read=codes");
  TempFolder reportsWithFace;
  const std::vector<std::string> withFace = runParts(dir.path(), 2, reportsWithFace, "-a");

  // Reports made from part 1 of 2: by another batch, cut short, with a pair more or less.
  const auto variant = [&](const std::string& name, const std::string& bytes) {
    // Variants lie beside the two real reports under names of their own, so the real ones stay
    // whole for the merges at the end.
    writeBytes(reports / name, bytes);
    return reports / name;
  };
  TempFolder otherDir;
  writeBytes(otherDir / "batch.txt", "in0.dxf\nother.dxf\n");
  writeBytes(otherDir / "in0.dxf", kSquare);
  TempFolder otherReports;
  // A batch of one pair split in two: part 1 holds the pair. It is a whole and valid report,
  // refused just for the batch it belongs to.
  const std::string other = runParts(otherDir.path(), 2, otherReports)[0];
  const std::string firstBytes = readBytes(first);
  // Takes off the last 7 bytes, the end record, so what is left stops between two records; the
  // refusal names that length as the place of the cut.
  const std::string noEnd = variant("no-end.report", firstBytes.substr(0, firstBytes.size() - 7));
  // Stops inside a record instead of between two, and must be refused in the same words, with byte
  // 90 as the place.
  const std::string cut = variant("cut.report", firstBytes.substr(0, 90));
  // An earlier version's report: its own first line, and no options record.
  std::string optionless = firstBytes;
  const std::string options = tessmend::recordText("options", "read=scan extra-face=0");
  ASSERT_NE(optionless.find(options), std::string::npos);
  // The closing records stay as they were and no longer fit. The refusal expected speaks of the
  // earlier version, so the first line has to be judged before the digest.
  optionless.erase(optionless.find(options), options.size());
  optionless.replace(0, tessmend::kPartReportMagic.size(),
                     std::string(tessmend::kOptionlessPartReportMagic));
  const std::string earlier = variant("earlier.report", optionless);
  // The version before: its own first line, and no record of what its pairs read and wrote.
  std::string flowless = firstBytes;
  // Changes nothing but the first line, so the refusal must come from that line alone.
  flowless.replace(0, tessmend::kPartReportMagic.size(),
                   std::string(tessmend::kFlowlessPartReportMagic));
  const std::string before = variant("before.report", flowless);
  // One byte of a report line changed, the report still well formed.
  std::string changed = firstBytes;
  ASSERT_NE(changed.find("Total 2 tris."), std::string::npos);
  // "Total " is 6 bytes long, so this turns the 2 into a 4. The length stays the same and the
  // digest alone can tell.
  changed[changed.find("Total 2 tris.") + 6] = '4';
  const std::string altered = variant("altered.report", changed);
  tessmend::PartReport parsed;
  std::size_t stop = 0;
  ASSERT_EQ(tessmend::scanPartReport(firstBytes, parsed, stop), tessmend::PartScan::kComplete);
  // Single pairs go to the lightest part, the first of equals: 1 and 3 to part 1.
  ASSERT_EQ(parsed.pairs.size(), 2u);
  ASSERT_EQ(parsed.pairs[0].number, 1u);
  ASSERT_EQ(parsed.pairs[1].number, 3u);
  tessmend::PartReport fewer = parsed;
  fewer.pairs.pop_back();
  const std::string lost = variant("lost.report", partReportText(fewer));
  tessmend::PartReport more = parsed;
  more.pairs.push_back(more.pairs.front());
  // A copy of pair 1 under the number 2, which part 2 holds as well; the same copy is then
  // numbered 5, one past the four pairs of the batch.
  more.pairs.back().number = 2;
  const std::string repeated = variant("repeated.report", partReportText(more));
  more.pairs.back().number = 5;
  const std::string beyond = variant("beyond.report", partReportText(more));

  struct Case {
    const char* what;
    std::vector<std::string> reports;
    std::string line;
    std::string batch = "batch.txt";
  };
  // The order of the reports counts: the first one sets the split and the options, and a later one
  // that differs is named. So codes[1] after first is refused for --read=codes, but second after
  // codes[0] for --read=scan.
  const Case cases[] = {
      {"a missing part", {first}, "part 2 of 2 is missing"},
      {"a part given twice",
       {first, second, first},
       "part 1 of 2 is given twice: " + first + " and " + first},
      {"no end record",
       {noEnd, second},
       noEnd + ": cut short at byte " + std::to_string(firstBytes.size() - 7) +
           ": the part did not run to its end"},
      {"a cut record",
       {first, cut},
       cut + ": cut short at byte 90: the part did not run to its end"},
      {"another batch",
       {other, second},
       other + ": a part of another batch (SHA-256 " + sha256("in0.dxf\nother.dxf\n") +
           "), not of batch.txt (SHA-256 " + hash + ")"},
      {"another split",
       {first, three[1]},
       three[1] + ": part 2 of 3, but " + first + " is a part of 2"},
      {"another reading",
       {first, codes[1]},
       codes[1] + ": a part run with --read=codes, but " + first + " with --read=scan"},
      {"another reading first",
       {codes[0], second},
       second + ": a part run with --read=scan, but " + codes[0] + " with --read=codes"},
      {"the extra face in one part",
       {first, withFace[1]},
       withFace[1] + ": a part run with the extra face, but " + first + " without it"},
      {"the extra face in the other part",
       {withFace[0], second},
       second + ": a part run without the extra face, but " + withFace[0] + " with it"},
      {"an earlier version's report",
       {earlier, second},
       earlier + ": a part report of an earlier tessmend-parallel, which does not tell how its "
                 "part was run: run the part again"},
      {"the version before's report",
       {before, second},
       before + ": a part report of an earlier tessmend-parallel, which does not tell what its "
                "pairs read and wrote: run the part again"},
      {"a report changed after its part wrote it",
       {second, altered},
       altered + ": the records of part 1 of 2 do not match their digest: the report was "
                 "changed after its part wrote it; run the part again"},
      {"not a part report", {first, "batch.txt"}, "batch.txt: not a part report"},
      {"a report that cannot be read",
       {first, "none.report"},
       "none.report: cannot read the part report (" + kMissing + ")"},
      {"a pair in no report", {lost, second}, "pair 3 (batch line 5) is in no part report"},
      {"a pair in two reports",
       {repeated, second},
       "pair 2 (batch line 3) is in two part reports: " + repeated + " and " + second},
      {"a pair beyond the batch", {beyond, second}, beyond + ": pair 5, but batch.txt has 4 pairs"},
      {"a batch that cannot be read",
       {first, second},
       "none.txt: cannot read the batch file (" + kMissing + ")",
       "none.txt"},
  };
  for (const Case& c : cases) {
    const RunResult result = merge(dir.path(), c.reports, c.batch);
    EXPECT_EQ(result.exitStatus, 1) << c.what;
    // A refused merge prints nothing at all, so half a report cannot be taken for a whole one.
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(result.err, kTool + c.line + "\n") << c.what;
  }
  // Each refused set, completed, merges.
  EXPECT_EQ(merge(dir.path(), {second, first}).exitStatus, 0);
  EXPECT_EQ(merge(dir.path(), three).exitStatus, 0);
  EXPECT_EQ(merge(dir.path(), codes).exitStatus, 0);
  EXPECT_EQ(merge(dir.path(), withFace).exitStatus, 0);
}

// Runs part `part` of `parts` of batch.txt in `folder` again, over its earlier report.
void runPartAgain(const std::string& folder, std::size_t part, std::size_t parts,
                  const TempFolder& reports) {
  const RunResult result = runChecked(
      {"--part", std::to_string(part) + "/" + std::to_string(parts), "batch.txt"}, folder);
  // The report goes to the name runParts uses, so a list of paths made earlier then leads to the
  // new report.
  writeBytes(reports / ("part-" + std::to_string(part) + ".report"), result.out);
}

TEST(ParallelParts, APartTriedAgainOverWhatItsFirstTryWroteIsRefusedUnlessItReadsTheSame) {
  // Two groups, a part each: pair 2 writes over the input of pair 1, and pair 4 reads what
  // pair 3 writes.
  const std::string original = drawing(1, false, false);
  const std::map<std::string, std::string> files = {
      {"a.dxf", original}, {"c.dxf", drawing(2, false, false)}, {"d.dxf", drawing(3, true, true)}};
  // Pairs 1 and 2 are tied by a.dxf, pairs 3 and 4 by e.dxf, and no file is shared between the two
  // groups.
  const std::string batch = "a.dxf\nb.dxf\nc.dxf\na.dxf\nd.dxf\ne.dxf\ne.dxf\nf.dxf\n";
  TempFolder single;
  TempFolder split;
  for (const TempFolder* dir : {&single, &split}) {
    for (const auto& file : files) writeBytes(*dir / file.first, file.second);
    writeBytes(*dir / "batch.txt", batch);
  }
  RunResult expected = runChecked({"batch.txt"}, single.path(), TESSMEND_EXE);
  consoleToLf(expected.out);
  TempFolder reports;
  const std::vector<std::string> paths = runParts(split.path(), 2, reports);
  // Used after each retry that should count: the report and the files must both be those of one
  // run, since a retry also writes its outputs again.
  const auto mergesToOneRun = [&] {
    const RunResult merged = merge(split.path(), paths);
    EXPECT_EQ(merged.exitStatus, 0);
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(firstDifferentLine(merged.out, expected.out), "");
    EXPECT_EQ(firstDifference(snapshot(split.path()), snapshot(single.path())), "");
  };

  // Part 2 tried again writes e.dxf before it reads it again: one run's result.
  runPartAgain(split.path(), 2, 2, reports);
  mergesToOneRun();

  // Part 1 tried again reads as a.dxf what its pair 2 wrote there.
  runPartAgain(split.path(), 1, 2, reports);
  const RunResult refused = merge(split.path(), paths);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, kTool + paths[0] +
                             ": part 1 of 2: pair 1 (batch line 1) read a.dxf as pair 2 (batch "
                             "line 3), later in the batch, writes it; restore it as it was "
                             "before the run, then run part 1 again\n");

  // With a.dxf as it was, the part tried once more is one run's again.
  writeBytes(split / "a.dxf", original);
  runPartAgain(split.path(), 1, 2, reports);
  mergesToOneRun();
}

TEST(ParallelParts, PartsThatReadAnInputThatChangedBetweenThemAreRefused) {
  // Two pairs read a.dxf, a part each; it changes after the first part ran.
  TempFolder dir;
  TempFolder reports;
  writeBytes(dir / "a.dxf", kSquare);
  writeBytes(dir / "batch.txt", "a.dxf\nx.dxf\na.dxf\ny.dxf\n");
  // The parts are run one at a time here rather than by runParts, to leave room for the change
  // between them.
  runPartAgain(dir.path(), 1, 2, reports);
  writeBytes(dir / "a.dxf", drawing(2, false, false));
  runPartAgain(dir.path(), 2, 2, reports);
  // The names runPartAgain gave the reports; part 2 comes second and is the one refused, as pair 1
  // is the earlier reader.
  const std::vector<std::string> paths = {reports / "part-1.report", reports / "part-2.report"};
  const RunResult result = merge(dir.path(), paths);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kTool + paths[1] +
                            ": part 2 of 2: pair 2 (batch line 3) read a.dxf other than pair 1 "
                            "(batch line 1) read it; restore it as it was before the run, then "
                            "run part 2 again\n");
}

TEST(ParallelParts, MergeHoldsEveryReadToWhatOneRunReads) {
  // One part: pair 2 reads what pair 1 writes, pair 3 reads pair 1's input too.
  TempFolder dir;
  writeBytes(dir / "a.dxf", kSquare);
  writeBytes(dir / "batch.txt", "a.dxf\nb.dxf\nb.dxf\nc.dxf\na.dxf\nd.dxf\n");
  TempFolder reports;
  const std::string path = runParts(dir.path(), 1, reports)[0];
  // The merge of the untouched report: its output is what the accepted edits below must still
  // give.
  const RunResult whole = merge(dir.path(), {path});
  ASSERT_EQ(whole.exitStatus, 0);
  const std::string bytes = readBytes(path);
  tessmend::PartReport parsed;
  std::size_t stop = 0;
  ASSERT_EQ(tessmend::scanPartReport(bytes, parsed, stop), tessmend::PartScan::kComplete);
  ASSERT_EQ(parsed.pairs.size(), 3u);
  // What a run records: the file a.dxf read twice, b.dxf written and then read.
  EXPECT_EQ(parsed.pairs[0].inputFile, parsed.pairs[2].inputFile);
  EXPECT_EQ(parsed.pairs[0].outputFile, parsed.pairs[1].inputFile);
  EXPECT_EQ(parsed.pairs[0].input, parsed.pairs[2].input);
  EXPECT_EQ(parsed.pairs[0].output, parsed.pairs[1].input);
  EXPECT_NE(parsed.pairs[0].input, parsed.pairs[0].output);

  // The cases below need this to differ from the digests the part recorded, so that the pair given
  // it disagrees with the rest.
  const std::string other(32, 'e');
  const std::string unknown = tessmend::kUnknownContent;
  // The / binds tighter than the +, so the path is joined first and then set between the program's
  // name and the part.
  const std::string refusedAs = kTool + reports / "edited.report" + ": part 1 of 1: ";
  struct Case {
    const char* what;
    std::size_t pair;  // from 0
    bool input;        // the input's digest, else the output's
    std::string digest;
    std::string line;  // "" when the merge takes it
  };
  // The first two edits contradict another pair and are refused. An unknown digest gives nothing
  // to compare with, on the reading or the writing side, and an empty one stands for a read of
  // nothing; these three pass.
  const Case cases[] = {
      {"a read of an output other than it was written", 1, true, other,
       refusedAs + "pair 2 (batch line 3) read b.dxf other than pair 1 (batch line 1) wrote it; "
                   "run part 1 again\n"},
      {"two reads of an input that differ", 2, true, other,
       refusedAs + "pair 3 (batch line 5) read a.dxf other than pair 1 (batch line 1) read it; "
                   "restore it as it was before the run, then run part 1 again\n"},
      {"a read of what is not known", 1, true, unknown, ""},
      {"a write of what is not known", 0, false, unknown, ""},
      {"a read of nothing", 2, true, "", ""},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that an edit does not carry over into the next.
    tessmend::PartReport edited = parsed;
    (c.input ? edited.pairs[c.pair].input : edited.pairs[c.pair].output) = c.digest;
    writeBytes(reports / "edited.report", partReportText(edited));
    const RunResult result = merge(dir.path(), {reports / "edited.report"});
    EXPECT_EQ(result.exitStatus, c.line.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(result.err, c.line) << c.what;
    // The edits touch digests but no report line, so an accepted merge prints the same report as
    // the untouched one.
    EXPECT_EQ(result.out, c.line.empty() ? whole.out : "") << c.what;
  }
}

TEST(ParallelParts, OwnUsageErrorsAndAnUnreadableBatchEndThePartWithStatusTwo) {
  TempFolder dir;
  // The batch file exists, though empty, so the usage errors cannot come from a missing file.
  writeBytes(dir / "batch.txt", "");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::string usage(tessmend::kParallelUsageLine);
  // The usage cases cover a count of zero, one that is no number and one left out, a part beyond
  // the number of parts, a part without a batch and a merge without reports.
  const Case cases[] = {
      {{"-j", "0", "batch.txt"}, usage},
      {{"-j", "many", "batch.txt"}, usage},
      {{"-j"}, usage},
      {{"--part", "3/2", "batch.txt"}, usage},
      {{"--part", "1/2"}, usage},
      {{"--merge", "batch.txt"}, usage},
      {{"--part", "1/2", "none.txt"},
       kTool + "none.txt: cannot read the batch file (" + kMissing + ")"},
  };
  for (const Case& c : cases) {
    RunResult result = runProgram(TESSMEND_PARALLEL_EXE, c.args, dir.path());
    consoleToLf(result.err);
    // Status 2 means that nothing was run. A merge that cannot read its batch ends with 1 instead,
    // as the merge test expects.
    EXPECT_EQ(result.exitStatus, 2) << c.args[0];
    EXPECT_EQ(result.out, "") << c.args[0];
    EXPECT_EQ(result.err, c.line + "\n") << c.args[0];
  }
}

#ifndef _WIN32

// Opens the write end of the FIFO `path` once `child` has opened it for reading; -1 if it does
// not within ten seconds or ends first.
int openFifoWriter(RunningProgram& child, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && !child.ended()) {
    // Without O_NONBLOCK, open would wait for a reader and hang the test if the child never came.
    // With it, open fails at once while no reader is there, and the loop tries again until the
    // deadline.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// Looks in the folder itself and not below it, which is enough where the outputs lie directly in
// it. The order found is up to the system, so callers use the count or compare with an empty list.
std::vector<std::string> temporariesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tessmend-") != std::string::npos) found.push_back(name);
  }
  return found;
}

TEST(ParallelRun, EndingSignalRemovesTheTemporaryFileOfEveryWorker) {
  // Both the number of pairs and the number of workers, so that all pairs can be in work at once.
  constexpr int kPairs = 4;
  // What the outputs hold before the run; it must still be there afterwards, since no drawing is
  // ever finished.
  const std::string earlier = writtenFile(writtenQuad("7. 7. 7., 8. 7. 7., 8. 8. 7., 7. 8. 7."));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempFolder dir;
    std::string batch;
    for (int i = 0; i < kPairs; ++i) {
      const std::string n = std::to_string(i);
      // A FIFO as input stops a worker at a known point: it reads what the test has written and
      // then waits while the write end stays open.
      ASSERT_EQ(mkfifo((dir / ("in" + n + ".fifo")).c_str(), 0600), 0);
      writeBytes(dir / ("out" + n + ".dxf"), earlier);
      batch += "in" + n + ".fifo\nout" + n + ".dxf\n";
    }
    writeBytes(dir / "batch.txt", batch);
    RunningProgram child = startProgram(TESSMEND_PARALLEL_EXE,
                                        {"-j", std::to_string(kPairs), "batch.txt"}, dir.path());
    // Every worker waits in the middle of its drawing, its temporary file made.
    std::vector<int> writers;
    for (int i = 0; i < kPairs; ++i) {
      const int fd = openFifoWriter(child, dir / ("in" + std::to_string(i) + ".fifo"));
      // With fewer than four pairs in work, a later FIFO would never be opened, so this also shows
      // that the four run side by side.
      ASSERT_GE(fd, 0) << "the program did not open input " << i;
      writers.push_back(fd);
      const std::string start = kSectionStart + kFirstFace;
      // A section start and one face without the end of the section: enough to begin an output,
      // not enough to finish it.
      ASSERT_EQ(write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A temporary file may appear some time after the bytes were sent, so the folder is polled; a
    // signal sent too early would prove nothing about a worker that had made no file yet.
    while (temporariesIn(dir.path()).size() < kPairs &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(temporariesIn(dir.path()).size(), std::size_t{kPairs});
    ASSERT_TRUE(child.sendSignal(signal));
    const RunResult result = child.wait();
    // Closed only once the program has ended. Closing sooner would give the workers the end of
    // their input, and they could go on without the signal.
    for (const int fd : writers) close(fd);
    // The program must die of the signal itself rather than exit with a status, so that its parent
    // can tell it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(result.waitStatus));
    // WTERMSIG has a meaning only when a signal ended the process, so it is not read after an
    // ordinary exit.
    if (WIFSIGNALED(result.waitStatus)) {
      EXPECT_EQ(WTERMSIG(result.waitStatus), signal);
    }
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<std::string>{});
    for (int i = 0; i < kPairs; ++i) {
      // The earlier bytes show that an unfinished drawing stayed in its temporary file and never
      // replaced the output.
      EXPECT_EQ(readBytes(dir / ("out" + std::to_string(i) + ".dxf")), earlier) << i;
    }
  }
}

#endif

}  // namespace
}  // namespace tessmend_test
