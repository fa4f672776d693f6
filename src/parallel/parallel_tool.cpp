#include "parallel/parallel_tool.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_file.h"
#include "batch/command_line.h"
#include "batch/content_digest.h"
#include "batch/report_lines.h"
#include "batch/tool_options.h"
#include "dxf/error_number.h"
#include "parallel/command_line.h"
#include "parallel/merge.h"
#include "parallel/pair_groups.h"
#include "parallel/part_report.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tessmend {
namespace {

std::size_t jobsFor(const ParallelCommand& command) {
  if (command.jobs != 0) return command.jobs;
  return std::max(1u, std::thread::hardware_concurrency());
}

// One thread runs every pair in batch order, which is what groups are for.
PairGroups inBatchOrder(std::size_t count) {
  PairGroups all;
  all.startGroup();
  for (std::size_t i = 0; i < count; ++i) all.addPair(i);
  return all;
}

RunSettings settingsFor(const ParallelCommand& command, const CommandLine& commandLine,
                        const BatchFile& batch) {
  RunSettings run;
  run.extraFace = commandLine.extraFace;
  run.reading = command.reading;
  run.placedFacesLimit = command.placedFacesLimit;
  run.batchKnown = batch.identify(run.batchIdentity);
  return run;
}

CommandLine tessmendCommandLine(const ParallelCommand& command) {
  return readCommandLine(static_cast<int>(command.tessmendArgs.size()),
                         command.tessmendArgs.data());
}

// Every pair of the open `batch`, as tessmend reads them.
PairPaths readPairs(BatchFile& batch) {
  PairPaths pairs;
  BatchPair pair;
  while (batch.next(pair)) pairs.add(pair);
  pairs.trim();
  return pairs;
}

// Prints each pair's lines as a single run prints them, and counts the pairs that completed.
class ConsoleOutcomes final : public OutcomeSink {
 public:
  explicit ConsoleOutcomes(std::FILE* console) : console_(console) {}
  void take(std::size_t, const PairOutcome& outcome) override {
    for (const std::string& line : outcome.lines) writeReportLine(console_, line);
    if (outcome.completed) ++pairsDone_;
  }
  std::int64_t pairsDone() const { return pairsDone_; }

 private:
  std::FILE* console_;
  std::int64_t pairsDone_ = 0;
};

// Writes a part report: its head, the records of each pair as the run gives them on, with the
// files it read and wrote by their numbers in `files`, then its count, digest and end.
class PartReportWriter final : public OutcomeSink {
 public:
  PartReportWriter(std::FILE* report, const std::vector<PairFiles>& files)
      : report_(report), files_(files) {}

  void writeHead(const std::string& batchHash, std::size_t part, std::size_t parts,
                 const RunSettings& run) {
    write(kPartReportMagic);
    writeRecord("batch", batchHash);
    writeRecord("part", std::to_string(part) + "/" + std::to_string(parts));
    writeRecord("options", optionsText(run.reading, run.extraFace));
  }
  void take(std::size_t pair, const PairOutcome& outcome) override {
    writeRecord("pair", std::to_string(pair + 1) + (outcome.completed ? " 1" : " 0"));
    for (const std::string& line : outcome.lines) writeRecord("line", line);
    writeRecord("flow", flowText(files_[pair].input, outcome.digests.input, files_[pair].output,
                                 outcome.digests.output));
    if (outcome.completed) ++pairsDone_;
  }
  void writeEnd() {
    writeRecord("count", std::to_string(pairsDone_));
    write(closingRecords(digest_.hexDigest()));
  }

 private:
  void write(std::string_view text) {
    digest_.update(text.data(), text.size());
    std::fwrite(text.data(), 1, text.size(), report_);
  }
  void writeRecord(std::string_view tag, std::string_view payload) {
    write(recordText(tag, payload));
  }

  std::FILE* report_;
  const std::vector<PairFiles>& files_;
  ContentDigest digest_;  // of every byte written so far
  std::int64_t pairsDone_ = 0;
};

int runWhole(const ParallelCommand& command, std::FILE* console, const GuardSource& guards) {
  printBanner(console);
  const CommandLine commandLine = tessmendCommandLine(command);
  BatchFile batch;
  if (!commandLine.valid || batch.open(commandLine.batchPath) != 0) {
    writeReportLine(console, kUsageLine);
    return 0;
  }
  const RunSettings run = settingsFor(command, commandLine, batch);
  const PairPaths pairs = readPairs(batch);
  const std::size_t jobs = jobsFor(command);
  ConsoleOutcomes outcomes(console);
  runGroups(run, pairs, jobs == 1 ? inBatchOrder(pairs.size()) : groupPairs(pairs, jobs), jobs,
            guards, outcomes);
  batch.close();
  writeReportLine(console, closingLine(outcomes.pairsDone()));
  return 0;
}

// Reads the batch of a part in one pass: its pairs, and the digest of the very bytes they were
// read from, which names the batch in the report. A read that fails part way gives the engine's
// retry its turn rather than a report of other pairs under this batch's name: it prints the
// failure on `errors` and returns false.
bool readPartBatch(const std::string& path, BatchFile& batch, PairPaths& pairs,
                   BatchTail& tail, std::FILE* errors) {
  int error = batch.open(path);
  if (error == 0) {
    pairs = readPairs(batch);
    tail = batch.finish();
    if (tail.error == 0) return true;
    error = tail.error;
  }
  printToolError(errors, kParallelTool,
                 path + ": cannot read the batch file (" + reasonText(error) + ")");
  return false;
}

// Whether everything written to `report` reached it; prints the failure on `errors` if not.
bool reportWritten(std::FILE* report, std::FILE* errors) {
  errno = 0;
  if (std::fflush(report) == 0 && !std::ferror(report)) return true;
  printToolError(errors, kParallelTool,
                 "cannot write the part report (" + reasonText(errnoOr(EIO)) + ")");
  return false;
}

int runPart(const ParallelCommand& command, std::FILE* report, std::FILE* errors,
            const GuardSource& guards) {
  const CommandLine commandLine = tessmendCommandLine(command);
  BatchFile batch;
  PairPaths pairs;
  BatchTail tail;
  if (!readPartBatch(commandLine.batchPath, batch, pairs, tail, errors)) return 2;
  const RunSettings run = settingsFor(command, commandLine, batch);
  const std::size_t jobs = jobsFor(command);
  std::vector<PairFiles> files;
  const PairGroups groups =
      groupsOfPart(groupPairs(pairs, jobs, files), command.part, command.parts);

  // Record lengths count bytes: text mode would add a CR to every LF.
  setBinaryMode(report);
  PartReportWriter writer(report, files);
  writer.writeHead(tail.digest, command.part, command.parts, run);
  runGroups(run, pairs, groups, jobs, guards, writer, true);
  batch.close();
  writer.writeEnd();
  return reportWritten(report, errors) ? 0 : 1;
}

}  // namespace

int runParallelTool(int argc, const char* const argv[], std::FILE* console, std::FILE* errors,
                    const GuardSource& guards) {
  const ParallelCommand command = readParallelCommand(argc, argv);
  switch (command.mode) {
    case ParallelMode::kRun:
      return runWhole(command, console, guards);
    case ParallelMode::kPart:
      return runPart(command, console, errors, guards);
    case ParallelMode::kMerge:
      return mergeParts(command.batchPath, command.reportPaths, console, errors);
    case ParallelMode::kHelp:
      printToolText(console, std::string(kParallelUsageLine) + "\n" + kParallelOptionLines);
      return 0;
    case ParallelMode::kVersion:
      printToolText(console, versionLine(kParallelTool));
      return 0;
    case ParallelMode::kBadUsage:
      break;
  }
  printToolText(errors, kParallelUsageLine);
  return 2;
}

}  // namespace tessmend
