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
#include "batch/try_fence.h"
#include "dxf/error_number.h"
#include "parallel/command_line.h"
#include "parallel/merge.h"
#include "parallel/pair_groups.h"
#include "parallel/part_report.h"
#include "parallel/resume.h"
#include "parallel/status_file.h"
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
  run.pairing = command.pairing;
  run.keepLayers = command.keepLayers;
  run.batchKnown = batch.identify(run.batchIdentity);
  run.fence.path = command.fencePath;
  run.fence.turn = command.fenceTurn;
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

// The exit status of a whole run: 0, or with --strict 2 when the batch could not be read and 3
// when a pair did not complete.
constexpr int kStrictUnread = 2;
constexpr int kStrictIncomplete = 3;

// Prints each pair's lines as a single run prints them, and counts the pairs that completed.
// In a resumed run each pair taken from the earlier run gets one line and the empty line, in
// its place in batch order.
class ConsoleOutcomes final : public OutcomeSink {
 public:
  explicit ConsoleOutcomes(std::FILE* console) : console_(console) {}
  ConsoleOutcomes(std::FILE* console, const PairPaths& pairs, const ResumePlan& plan)
      : console_(console), pairs_(&pairs), plan_(&plan) {}

  void take(std::size_t pair, const PairOutcome& outcome) override {
    printTakenBefore(pair);
    for (const std::string& line : outcome.lines) writeReportLine(console_, line);
    if (outcome.completed) ++pairsDone_;
    ++pairsGiven_;
  }
  // Prints the pairs taken from the earlier run that no pair run comes after.
  void finish() { printTakenBefore(pairs_ == nullptr ? 0 : pairs_->size()); }

  std::int64_t pairsDone() const { return pairsDone_; }
  // Whether every pair given or taken completed.
  bool allDone() const { return pairsDone_ == pairsGiven_; }

 private:
  void printTakenBefore(std::size_t pair) {
    for (; plan_ != nullptr && nextTaken_ < pair; ++nextTaken_) {
      if (!plan_->taken[nextTaken_]) continue;
      const BatchPair& taken = (*pairs_)[nextTaken_];
      const PairStatus& earlier = plan_->earlier[nextTaken_];
      const bool saved = earlier.facts.end == PairEnd::kSaved;
      // The line that ends the pair's report, and the empty line after a conversion.
      writeReportLine(console_,
                      "Taken from the earlier run: " +
                          (saved ? taken.input + ", " + std::to_string(earlier.facts.quads) +
                                       " quads saved to " + taken.output + "..."
                                 : earlier.reason));
      if (earlier.facts.end != PairEnd::kSkipped) writeReportLine(console_, "");
      if (saved) ++pairsDone_;
      ++pairsGiven_;
    }
  }

  std::FILE* console_;
  const PairPaths* pairs_ = nullptr;
  const ResumePlan* plan_ = nullptr;
  std::size_t nextTaken_ = 0;
  std::int64_t pairsDone_ = 0;
  std::int64_t pairsGiven_ = 0;
};

// The status of `pair` of `pairs` as its run gave it.
PairStatus statusOf(const PairPaths& pairs, std::size_t pair, const PairOutcome& outcome) {
  PairStatus status;
  const BatchPair& batchPair = pairs[pair];
  status.pair = pair + 1;
  status.inputLine = batchPair.line;
  status.outputLine = batchPair.outputLineRead ? batchPair.line + 1 : 0;
  status.input = batchPair.input;
  status.output = batchPair.output;
  status.facts = outcome.facts;
  // The line that tells why a pair did not save is its last that is not empty.
  for (const std::string& line : outcome.lines) {
    if (!line.empty() && !outcome.completed) status.reason = line;
  }
  return status;
}

// Writes each pair's status line as soon as the pair has run.
class StatusOutcomes final : public CompletionSink {
 public:
  StatusOutcomes(StatusFile& file, const PairPaths& pairs) : file_(file), pairs_(pairs) {}
  void completed(std::size_t pair, const PairOutcome& outcome) override {
    file_.write(statusOf(pairs_, pair, outcome));
  }
  // A pair run once the file takes no more lines would be run without a record, and a resumed
  // run would take the group's record as the whole of what ran.
  bool stopsRun() const override { return file_.failed(); }

 private:
  StatusFile& file_;
  const PairPaths& pairs_;
};

// Whether the step of the status file `path` that gave `error` went well; prints on `errors`
// why not.
bool statusWritten(int error, const std::string& path, std::FILE* errors) {
  if (error == 0) return true;
  printToolError(errors, kParallelTool,
                 path + ": cannot write the status file (" + reasonText(error) + ")");
  return false;
}

// Writes a part report: its head, the records of each pair as the run gives them on, with the
// files it read and wrote by their numbers in `files`, then its count, digest and end. From the
// first pair whose try lost its turn on, it writes nothing more: the later try writes its report
// at the same name, and a merge must never take this one, which stays cut short.
class PartReportWriter final : public OutcomeSink {
 public:
  PartReportWriter(std::FILE* report, const std::vector<PairFiles>& files)
      : report_(report), files_(files) {}

  void writeHead(const std::string& batchHash, std::size_t part, std::size_t parts,
                 const RunSettings& run) {
    write(kPartReportMagic);
    writeRecord("batch", batchHash);
    writeRecord("part", std::to_string(part) + "/" + std::to_string(parts));
    writeRecord("options", optionsText(run.reading, run.extraFace, run.pairing, run.keepLayers));
  }
  void take(std::size_t pair, const PairOutcome& outcome) override {
    if (outcome.facts.lostTurn && lostAt_ == 0) lostAt_ = pair + 1;
    if (lostAt_ != 0) return;
    writeRecord("pair", std::to_string(pair + 1) + (outcome.completed ? " 1" : " 0"));
    for (const std::string& line : outcome.lines) writeRecord("line", line);
    writeRecord("flow", flowText(files_[pair].input, outcome.facts.digests.input,
                                 files_[pair].output, outcome.facts.digests.output));
    if (outcome.completed) ++pairsDone_;
  }
  // The number, from 1, of the first pair whose try had lost its turn; 0 for none.
  std::size_t lostAt() const { return lostAt_; }
  void writeEnd() {
    if (lostAt_ != 0) return;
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
  std::size_t lostAt_ = 0;
};

int runFollowed(const ParallelCommand& command, std::FILE* console, std::FILE* errors,
                const GuardSource& guards);

int runWhole(const ParallelCommand& command, std::FILE* console, std::FILE* errors,
             const GuardSource& guards) {
  if (!command.statusPath.empty() || !command.resumePath.empty()) {
    return runFollowed(command, console, errors, guards);
  }
  printBanner(console);
  const CommandLine commandLine = tessmendCommandLine(command);
  BatchFile batch;
  if (!commandLine.valid || batch.open(commandLine.batchPath) != 0) {
    writeReportLine(console, kUsageLine);
    return command.strict ? kStrictUnread : 0;
  }
  const RunSettings run = settingsFor(command, commandLine, batch);
  const PairPaths pairs = readPairs(batch);
  const std::size_t jobs = jobsFor(command);
  ConsoleOutcomes outcomes(console);
  runGroups(run, pairs, jobs == 1 ? inBatchOrder(pairs.size()) : groupPairs(pairs, jobs), jobs,
            guards, outcomes);
  batch.close();
  writeReportLine(console, closingLine(outcomes.pairsDone()));
  return command.strict && !outcomes.allDone() ? kStrictIncomplete : 0;
}

// The earlier run's status file `path` read back, or false with what is wrong printed on
// `errors`.
bool readEarlierStatus(const std::string& path, StatusReading& reading, std::FILE* errors) {
  reading = readStatusFile(path);
  if (reading.error != 0) {
    printToolError(errors, kParallelTool,
                   path + ": cannot read the status file (" + reasonText(reading.error) + ")");
    return false;
  }
  if (reading.badLine != 0) {
    printToolError(
        errors, kParallelTool,
        path + ": line " + std::to_string(reading.badLine) + " is not a line of a status file");
    return false;
  }
  return true;
}

// What a resumed run takes from the earlier one, or false with the reasons it cannot resume
// printed on `errors`, one line each.
bool planFromStatus(const ParallelCommand& command, const PairPaths& pairs,
                    const PairGroups& groups, const std::vector<PairFiles>& files, ResumePlan& plan,
                    std::FILE* errors) {
  plan.taken.assign(pairs.size(), false);
  plan.earlier.resize(pairs.size());
  if (command.resumePath.empty()) return true;
  FileIdentity resumed;
  FileIdentity written;
  if (!command.statusPath.empty() && identifyPath(command.resumePath, resumed) &&
      identifyPath(command.statusPath, written) && resumed == written) {
    printToolError(errors, kParallelTool,
                   command.statusPath + ": the status file cannot be the one the run resumes from");
    return false;
  }
  StatusReading reading;
  if (!readEarlierStatus(command.resumePath, reading, errors)) return false;
  plan = planResume(pairs, groups, files, reading.pairs);
  for (const std::string& refusal : plan.refusals) {
    printToolError(errors, kParallelTool, command.resumePath + ": " + refusal);
  }
  return plan.refusals.empty();
}

// `groups` without the pairs `plan` takes from the earlier run; with `jobs` 1, the pairs left in
// one group in batch order, as a run on one thread takes them.
PairGroups groupsToRun(const PairGroups& groups, const ResumePlan& plan, std::size_t jobs) {
  PairGroups left;
  for (const PairGroups::Group group : groups) {
    bool started = false;
    for (const std::size_t pair : group) {
      if (plan.taken[pair]) continue;
      if (!started) left.startGroup();
      started = true;
      left.addPair(pair);
    }
  }
  if (jobs != 1) return left;
  std::vector<std::size_t> inOrder;
  for (const PairGroups::Group group : left) {
    inOrder.insert(inOrder.end(), group.begin(), group.end());
  }
  std::sort(inOrder.begin(), inOrder.end());
  PairGroups all;
  all.startGroup();
  for (const std::size_t pair : inOrder) all.addPair(pair);
  return all;
}

// A whole run with a status file, resumed from an earlier one's or not: the report of runWhole,
// each pair taken from the earlier run told by a line of its own. The status file holds the pairs
// taken first, then each pair as it completes.
int runFollowed(const ParallelCommand& command, std::FILE* console, std::FILE* errors,
                const GuardSource& guards) {
  const CommandLine commandLine = tessmendCommandLine(command);
  BatchFile batch;
  if (!commandLine.valid || batch.open(commandLine.batchPath) != 0) {
    printBanner(console);
    writeReportLine(console, kUsageLine);
    return command.strict ? kStrictUnread : 0;
  }
  const RunSettings run = settingsFor(command, commandLine, batch);
  const PairPaths pairs = readPairs(batch);
  const std::size_t jobs = jobsFor(command);
  std::vector<PairFiles> files;
  const PairGroups groups = groupPairs(pairs, jobs, files);
  ResumePlan plan;
  if (!planFromStatus(command, pairs, groups, files, plan, errors)) return 1;
  StatusFile status;
  const bool followed = !command.statusPath.empty();
  // A resumed run's status file holds every pair it takes before it stands: one cut before
  // that would lose what the earlier run did.
  const bool resumed = !command.resumePath.empty();
  if (followed &&
      !statusWritten(status.open(command.statusPath, resumed), command.statusPath, errors)) {
    return 1;
  }
  for (std::size_t pair = 0; followed && pair < pairs.size(); ++pair) {
    if (!plan.taken[pair]) continue;
    PairStatus earlier = plan.earlier[pair];
    earlier.earlier = true;
    status.write(earlier);
  }
  if (followed && resumed && !statusWritten(status.publish(), command.statusPath, errors)) {
    return 1;
  }
  printBanner(console);
  ConsoleOutcomes outcomes(console, pairs, plan);
  StatusOutcomes statusOutcomes(status, pairs);
  runGroups(run, pairs, groupsToRun(groups, plan, jobs), jobs, guards, outcomes, followed,
            followed ? &statusOutcomes : nullptr);
  outcomes.finish();
  batch.close();
  writeReportLine(console, closingLine(outcomes.pairsDone()));
  if (followed && !statusWritten(status.finish(0, 0), command.statusPath, errors)) return 1;
  return command.strict && !outcomes.allDone() ? kStrictIncomplete : 0;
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

// `files` with the input of every pair that cannot write its output left out (0): one whose
// output is the batch file, or stands in a folder that does not exist, and one whose input does
// not exist and no other pair writes. Such a pair is skipped on every try, so it carries
// nothing round a ring.
std::vector<PairFiles> writingFiles(const PairPaths& pairs, const std::vector<PairFiles>& files,
                                    const RunSettings& run) {
  std::vector<bool> written;
  for (const PairFiles& pairFiles : files) {
    if (pairFiles.output >= written.size()) written.resize(pairFiles.output + 1, false);
    if (pairFiles.output != pairFiles.input) written[pairFiles.output] = true;
  }
  std::vector<PairFiles> writing = files;
  for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
    const std::string& output = pairs[pair].output;
    const std::string folder = folderPart(output);
    FileIdentity identity;
    const bool overBatch =
        run.batchKnown && identifyPath(output, identity) && identity == run.batchIdentity;
    const bool noFolder = !folder.empty() && pathKind(folder) != PathKind::kFolder;
    const std::size_t input = files[pair].input;
    const bool noInput = pathKind(pairs[pair].input) == PathKind::kMissing &&
                         (input >= written.size() || !written[input]);
    if (overBatch || noFolder || noInput) writing[pair].input = 0;
  }
  return writing;
}

// Whether the batch holds a group whose pairs write over each other's inputs in a ring, which
// no part may run: a part tried again over what its first try wrote would read what one run of
// the files as they now stand reads, and its report could not be told from one run's. Prints a
// line on `errors` for each such group, naming its pairs.
bool refusesRings(const PairPaths& pairs, const PairGroups& groups,
                  const std::vector<PairFiles>& files, const RunSettings& run,
                  const ParallelCommand& command, const std::string& batchPath, std::FILE* errors) {
  const PairGroups rings = ringsOf(groups, writingFiles(pairs, files, run));
  for (const PairGroups::Group ring : rings) {
    std::string named;
    for (const std::size_t pair : ring) {
      named += (named.empty() ? "pair " : ", pair ") + std::to_string(pair + 1) + " (batch line " +
               std::to_string(pairs[pair].line) + ")";
    }
    printToolError(errors, kParallelTool,
                   batchPath + ": part " + std::to_string(command.part) + " of " +
                       std::to_string(command.parts) + ": " + named +
                       " write over each other's inputs in a ring, which a part tried again "
                       "cannot tell from one run; convert them in a run of their own");
  }
  return !rings.empty();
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
  const PairGroups allGroups = groupPairs(pairs, jobs, files);
  if (refusesRings(pairs, allGroups, files, run, command, commandLine.batchPath, errors)) return 1;
  const PairGroups groups = groupsOfPart(allGroups, command.part, command.parts);

  // A try that starts after a later one writes not even its report's head, nor its status file: the later try's
  // report may stand at the same name.
  const std::string part = std::to_string(command.part) + "/" + std::to_string(command.parts);
  if (!holdsTurn(run.fence)) {
    printToolError(errors, kParallelTool,
                   "part " + part + ": " + lostTurnReason(run.fence) + "; this try writes nothing");
    return 3;
  }

  StatusFile status;
  const bool followed = !command.statusPath.empty();
  if (followed && !statusWritten(status.open(command.statusPath), command.statusPath, errors)) {
    return 1;
  }
  StatusOutcomes statusOutcomes(status, pairs);

  // Record lengths count bytes: text mode would add a CR to every LF.
  setBinaryMode(report);
  PartReportWriter writer(report, files);
  writer.writeHead(tail.digest, command.part, command.parts, run);
  runGroups(run, pairs, groups, jobs, guards, writer, true, followed ? &statusOutcomes : nullptr);
  batch.close();
  writer.writeEnd();
  const bool statusEnded = !followed || statusWritten(status.finish(command.part, command.parts),
                                                      command.statusPath, errors);
  if (!reportWritten(report, errors) || !statusEnded) return 1;
  if (writer.lostAt() != 0) {
    printToolError(errors, kParallelTool,
                   "part " + part + ": " + lostTurnReason(run.fence) + " at pair " +
                       std::to_string(writer.lostAt()) +
                       "; this try wrote nothing more and its report stays cut short");
    return 3;
  }
  return 0;
}

}  // namespace

int runParallelTool(int argc, const char* const argv[], std::FILE* console, std::FILE* errors,
                    const GuardSource& guards) {
  const ParallelCommand command = readParallelCommand(argc, argv);
  switch (command.mode) {
    case ParallelMode::kRun:
      return runWhole(command, console, errors, guards);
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
  if (command.misuse != nullptr) printToolError(errors, kParallelTool, command.misuse);
  printToolText(errors, kParallelUsageLine);
  return 2;
}

}  // namespace tessmend
