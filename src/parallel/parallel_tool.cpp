#include "parallel/parallel_tool.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "batch/report_lines.h"
#include "batch/batch_file.h"
#include "platform/console.h"
#include "platform/files.h"
#include "parallel/batch_input.h"
#include "parallel/command_line.h"
#include "parallel/merge.h"
#include "parallel/pair_groups.h"
#include "parallel/part_report.h"
#include "dxf/error_number.h"

namespace tessmend {
namespace {

constexpr const char* kTool = "tessmend-parallel: ";

std::size_t jobsFor(const ParallelCommand& command) {
  if (command.jobs != 0) return command.jobs;
  return std::max(1u, std::thread::hardware_concurrency());
}

// One thread runs every pair in batch order, which is what groups are for.
PairGroups inBatchOrder(std::size_t count) {
  PairGroups all(1);
  for (std::size_t i = 0; i < count; ++i) all[0].push_back(i);
  return all;
}

void printError(std::FILE* errors, const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), errors);
  std::fflush(errors);
}

RunSettings settingsFor(const CommandLine& commandLine, const BatchFile& batch) {
  RunSettings run;
  run.extraFace = commandLine.extraFace;
  run.batchKnown = batch.identify(run.batchIdentity);
  return run;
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

// Writes each pair as the records of a part report.
class RecordOutcomes final : public OutcomeSink {
 public:
  explicit RecordOutcomes(std::FILE* report) : report_(report) {}
  void take(std::size_t pair, const PairOutcome& outcome) override {
    put("pair", std::to_string(pair + 1) + (outcome.completed ? " 1" : " 0"));
    for (const std::string& line : outcome.lines) put("line", line);
    if (outcome.completed) ++pairsDone_;
  }
  void put(std::string_view tag, std::string_view payload) {
    const std::string text = recordText(tag, payload);
    std::fwrite(text.data(), 1, text.size(), report_);
  }
  std::int64_t pairsDone() const { return pairsDone_; }

 private:
  std::FILE* report_;
  std::int64_t pairsDone_ = 0;
};

int runWhole(const ParallelCommand& command, std::FILE* console, const GuardSource& guards) {
  printBanner(console);
  const CommandLine commandLine =
      readCommandLine(static_cast<int>(command.tessmendArgs.size()), command.tessmendArgs.data());
  int error = 0;
  BatchFile batch;
  if (!commandLine.valid || !batch.open(commandLine.batchPath, error)) {
    writeReportLine(console, kUsageLine);
    return 0;
  }
  const RunSettings run = settingsFor(commandLine, batch);
  const std::vector<BatchPair> pairs = readAllPairs(batch);
  const std::size_t jobs = jobsFor(command);
  ConsoleOutcomes outcomes(console);
  runGroups(run, pairs, jobs == 1 ? inBatchOrder(pairs.size()) : groupPairs(pairs, jobs), jobs,
            guards, outcomes);
  batch.close();
  writeReportLine(console, closingLine(outcomes.pairsDone()));
  return 0;
}

int runPart(const ParallelCommand& command, std::FILE* report, std::FILE* errors,
            const GuardSource& guards) {
  const CommandLine commandLine =
      readCommandLine(static_cast<int>(command.tessmendArgs.size()), command.tessmendArgs.data());
  std::string batchHash;
  int error = 0;
  BatchFile batch;
  if (!hashFile(commandLine.batchPath, batchHash, error) ||
      !batch.open(commandLine.batchPath, error)) {
    printError(errors, kTool + commandLine.batchPath + ": cannot read the batch file (" +
                           reasonText(error) + ")");
    return 2;
  }
  const RunSettings run = settingsFor(commandLine, batch);
  const std::vector<BatchPair> pairs = readAllPairs(batch);
  // The report names the batch by the hash of its bytes, so the pairs must be those bytes' pairs:
  // a read that failed part way, or a file changed while it was read, gives the engine's retry
  // its turn rather than a report of other pairs under this batch's name.
  std::string hashAfter;
  if (batch.error() != 0 || !hashFile(commandLine.batchPath, hashAfter, error)) {
    const int failure = batch.error() != 0 ? batch.error() : error;
    printError(errors, kTool + commandLine.batchPath + ": cannot read the batch file (" +
                           reasonText(failure) + ")");
    return 2;
  }
  if (hashAfter != batchHash) {
    printError(errors,
               kTool + commandLine.batchPath + ": the batch file changed while it was read");
    return 2;
  }
  const std::size_t jobs = jobsFor(command);
  const PairGroups groups = groupsOfPart(groupPairs(pairs, jobs), command.part, command.parts);

#ifdef _WIN32
  // Record lengths count bytes: text mode would add a CR to every LF.
  _setmode(_fileno(report), _O_BINARY);
#endif
  std::fwrite(kPartReportMagic.data(), 1, kPartReportMagic.size(), report);
  RecordOutcomes outcomes(report);
  outcomes.put("batch", batchHash);
  outcomes.put("part", std::to_string(command.part) + "/" + std::to_string(command.parts));
  runGroups(run, pairs, groups, jobs, guards, outcomes);
  batch.close();
  outcomes.put("count", std::to_string(outcomes.pairsDone()));
  outcomes.put("end", "");
  errno = 0;
  if (std::fflush(report) != 0 || std::ferror(report)) {
    printError(errors, std::string(kTool) + "cannot write the part report (" +
                           reasonText(errnoOr(EIO)) + ")");
    return 1;
  }
  return 0;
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
    case ParallelMode::kBadUsage:
      break;
  }
  printError(errors, kParallelUsageLine);
  return 2;
}

}  // namespace tessmend
