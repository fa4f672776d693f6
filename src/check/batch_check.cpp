#include "check/batch_check.h"

#include <tessmend/convert.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch_file.h"
#include "batch/command_line.h"
#include "batch/named_file.h"
#include "batch/ordered_workers.h"
#include "batch/output_plan.h"
#include "batch/pair_run.h"
#include "batch/shared_input.h"
#include "batch/tool_options.h"
#include "check/batch_output_form.h"
#include "check/codes_drawing_check.h"
#include "check/drawing_check.h"
#include "check/file_index.h"
#include "check/finding.h"
#include "dxf/conversion.h"
#include "dxf/face_groups.h"
#include "dxf/input_stream.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tessmend {
namespace {

// The way out for a drawing that only tessmend's scan spoils.
constexpr const char* kScanAloneText =
    "every face of this drawing comes out as meant with tessmend-parallel --read=codes, which "
    "reads it by group codes as a DXF reader does";

// A finding's line as the check prints it: "PATH:LINE: warning: TEXT".
std::string findingLine(const std::string& path, const Finding& finding) {
  return path + ":" + std::to_string(finding.line) + ": warning: " + finding.text;
}

// Prints findings' lines and counts them. One thread prints at a time: the batch's own, before
// and after the pairs, or the one that hands a pair's findings on in their turn.
class Printer {
 public:
  explicit Printer(std::FILE* console) : console_(console) {}

  void print(const std::string& line) { print(line, 1); }
  // Prints a line that tells of `findings` findings.
  void print(const std::string& line, std::int64_t findings) {
    writeReportLine(console_, line);
    count_ += findings;
  }
  void print(const std::string& path, const Finding& finding) { print(findingLine(path, finding)); }
  std::int64_t count() const { return count_; }
  // Counts a drawing that comes out as meant only by group codes.
  void countScanAlone() { ++scanAlone_; }
  std::int64_t scanAlone() const { return scanAlone_; }

 private:
  std::FILE* console_;
  std::int64_t count_ = 0;
  std::int64_t scanAlone_ = 0;
};

// The lines of one pair, handed on in the pair's turn, so that they come in batch order
// whatever the threads do: its drawing's, at `drawingPath`, as they are found once the turn is
// the pair's, and kept until then.
class PairLines final : public FindingSink {
 public:
  PairLines(OrderedWorkers& workers, std::size_t turn, Printer& printer, std::string drawingPath)
      : workers_(workers), turn_(turn), printer_(printer), drawingPath_(std::move(drawingPath)) {}

  void give(const std::string& path, const Finding& finding) {
    workers_.give(
        turn_, [&printer = printer_, line = findingLine(path, finding)] { printer.print(line); });
  }
  void report(const Finding& finding) override { give(drawingPath_, finding); }
  // Prints `line`, which tells of `findings` findings, in the pair's turn.
  void giveLine(std::string line, std::int64_t findings) {
    workers_.give(turn_, [&printer = printer_, line = std::move(line), findings] {
      printer.print(line, findings);
    });
  }
  // Tells, in the pair's turn, that its drawing comes out as meant only by group codes.
  void scanAlone() {
    report({1, kScanAloneText});
    countScanAlone();
  }
  void countScanAlone() {
    workers_.give(turn_, [&printer = printer_] { printer.countScanAlone(); });
  }
  void close() { workers_.close(turn_); }

 private:
  OrderedWorkers& workers_;
  std::size_t turn_;
  Printer& printer_;
  std::string drawingPath_;
};

// How each drawing is checked.
struct DrawingSettings {
  Reading reading = Reading::scan;
  CheckSettings check;
  bool brief = false;  // one line a drawing, its findings counted by kind
};

// A drawing's findings counted by kind, for the one line that --brief prints of it.
class BriefCount final : public FindingSink {
 public:
  void report(const Finding& finding) override {
    ++count_;
    // A finding of no kind tells of the drawing as a whole: its words up to the first colon.
    const std::string kind =
        finding.kind != nullptr ? finding.kind : finding.text.substr(0, finding.text.find(':'));
    for (auto& known : kinds_) {
      if (known.first == kind) {
        ++known.second;
        return;
      }
    }
    kinds_.emplace_back(kind, 1);
  }
  std::int64_t count() const { return count_; }

  // "PATH: N warnings: K of KIND, ...", the kinds in the order first met.
  std::string line(const std::string& path) const {
    std::string text =
        path + ": " + std::to_string(count_) + (count_ == 1 ? " warning" : " warnings");
    const char* separator = ": ";
    for (const auto& kind : kinds_) {
      text += separator + std::to_string(kind.second) + " of " + kind.first;
      separator = ", ";
    }
    return text;
  }

 private:
  std::int64_t count_ = 0;
  std::vector<std::pair<std::string, std::int64_t>> kinds_;
};

// The check of one input drawing on its one opening.
struct DrawingJob {
  std::string path;
  FileHandle file;
  DrawingSettings settings;
};

void reportReadError(int error, FindingSink& sink) {
  sink.report({1, "the file cannot be read to its end (" + reasonText(error) +
                      "): tessmend's output would be incomplete"});
}

// Reads the drawing and reports what it finds to `sink`; closes the input when done.
// Checks the drawing of `job` into `sink`; whether only tessmend's scan spoils it.
bool checkDrawingInto(DrawingJob& job, FindingSink& sink) {
  SharedInput input(std::move(job.file));
  if (job.settings.reading == Reading::codes) {
    // Reads the drawing by group codes as the run with --read=codes converts it.
    SharedInput::Reader source(input);
    InputStream in(source);
    const CodesDrawingCheck checked = checkDrawingByCodes(in, sink, job.settings.check);
    if (checked.readError != 0) reportReadError(checked.readError, sink);
    return false;
  } else {
    // Tessmend's reader and a DXF reader, each on its own reading of the one opening.
    SharedInput::Reader scannedSource(input);
    SharedInput::Reader groupedSource(input);
    InputStream scanned(scannedSource);
    InputStream grouped(groupedSource);
    const DrawingCheck checked = checkDrawing(scanned, grouped, sink, job.settings.check);
    if (checked.readError != 0) reportReadError(checked.readError, sink);
    return checked.scanAlone;
  }
}

// Reads the drawing and reports what it finds in the pair's lines, every finding or, with
// --brief, one line of them; closes the input when done.
void checkDrawingOf(DrawingJob& job, PairLines& lines) {
  if (!job.settings.brief) {
    if (checkDrawingInto(job, lines)) lines.scanAlone();
    return;
  }
  BriefCount count;
  job.settings.check.all = true;
  const bool scanAlone = checkDrawingInto(job, count);
  if (count.count() == 0) return;
  lines.giveLine(count.line(job.path) +
                     (scanAlone ? "; tessmend-parallel --read=codes converts it as meant" : ""),
                 count.count());
  if (scanAlone) lines.countScanAlone();
}

// One pair as its turn hands it on: the findings about its two lines, with the file findings
// that belong among them, and what is read of its files on a worker.
struct PairSlot {
  std::int64_t line = 0;
  std::vector<Finding> findings;  // in line order
  // The file findings at or before its lines and after the last pair's.
  std::size_t fileFindingsBegin = 0;
  std::size_t fileFindingsEnd = 0;
  // An existing output too large to read on the spot, open at its start, whose whole form is
  // read on the worker, and the line of its finding; none held for none.
  FileHandle formFile;
  std::int64_t formLine = 0;
  std::unique_ptr<DrawingJob> drawing;  // none when its drawing is not checked

  // Whether anything is left to read for the pair.
  bool hasWork() const { return formFile || drawing != nullptr; }
};

// What later pairs are checked against: the outputs of the pairs that write and the inputs of
// the pairs that read, each with the first pair that names it.
struct BatchState {
  RunSettings run;  // the batch file the run keeps
  FileIndex written;
  FileIndex read;
};

// The findings a path's own text gives.
void checkPathText(const std::string& path, std::int64_t line, std::vector<Finding>& findings) {
  if (path.empty()) {
    findings.push_back({line, "blank line: tessmend reads it as an empty path"});
  } else if (path.back() == ' ') {
    findings.push_back({line, "path ends with a blank"});
  } else if (path.back() == '\r') {
    findings.push_back({line, "path ends with a CR"});
  } else if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    // As a file manager copies a path: the quotes are no part of the name.
    findings.push_back({line, "path is in double quotes: tessmend takes them as part of the name"});
  }
}

constexpr const char* kForeignText =
    "output exists and is not a tessmend output: it will be replaced";

// An existing output up to this size is read on the spot; a larger one on a worker, beside the
// other pairs' checks, since its whole form must be read.
constexpr long kFormOnTheSpotMax = long{1} << 20;

// Adds the finding at `line` for the existing output `path` that is not a tessmend output, for
// a small file; leaves a large one to the worker, in `slot`.
void checkForm(const OutputPlan& plan, std::int64_t line, PairSlot& slot) {
  // Read in the folder the plan holds and only where the planned file still stands there, as
  // the run writes it: a name swapped meanwhile for a FIFO or a link must not hold the check.
  FileHandle file;
  PathFacts facts;
  if (plan.place.openExisting(plan.name, OpenFolder::Access::kRead, plan.onLink, file, facts) !=
          0 ||
      facts.kind != PathKind::kRegular || !facts.identified ||
      !(facts.identity == plan.existing.identity)) {
    return;
  }
  // A size that cannot be told (past what a long holds, on some systems) counts as large.
  const long size = std::fseek(file.get(), 0, SEEK_END) == 0 ? std::ftell(file.get()) : -1L;
  if (size >= 0 && size <= kFormOnTheSpotMax && std::fseek(file.get(), 0, SEEK_SET) == 0) {
    if (!hasOutputForm(file.get())) slot.findings.push_back({line, kForeignText});
    return;
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return;
  slot.formFile = std::move(file);
  slot.formLine = line;
}

std::string pairAt(std::int64_t line) {
  return "the pair at line " + std::to_string(line);
}

// The finding for an output that tessmend refuses to open, with the run's own reason.
std::string refusalText(const std::string& outputPath, const OutputPlan& plan) {
  // A folder missing from the path as written is the usual slip, and is told in its own words.
  if (plan.error == ENOENT && plan.target == outputPath) return "output folder does not exist";
  return "output cannot be opened for writing (" + reasonText(plan.error) +
         "): tessmend skips the pair";
}

// The output's findings, at its line; records the output when tessmend would write it. The
// checks come in the run's order: the output must not be the input or the batch file, then it
// must open.
void checkOutput(BatchState& state, std::FILE* input, const NamedFile& inputName,
                 const std::string& outputPath, std::int64_t pairLine, PairSlot& slot) {
  const std::int64_t line = pairLine + 1;
  std::vector<Finding>& findings = slot.findings;
  // The empty path's own finding tells that tessmend skips the pair.
  if (outputPath.empty()) return;
  const OutputPlan plan = planOutput(outputPath);
  const NamedFile output = nameFile(plan.target);
  // The run asks of a clash only where its plan found a file: a refusal that found none, such as
  // a link it does not follow, is that refusal whatever the name leads to.
  const bool refusedUnfound = plan.way == OutputWay::kRefuse && !plan.existing.identified;
  // An input that an earlier pair makes is known by its name until then.
  switch (
      refusedUnfound
          ? OutputClash::kNone
          : outputClash(state.run, input != nullptr ? nameOpenFile(input) : inputName, output)) {
    case OutputClash::kOwnInput:
      findings.push_back({line, "output is its own input: tessmend skips the pair"});
      return;
    case OutputClash::kBatchFile:
      findings.push_back({line, "output is the batch file: tessmend skips the pair"});
      return;
    case OutputClash::kNone:
      break;
  }
  if (plan.way == OutputWay::kRefuse) {
    findings.push_back({line, refusalText(outputPath, plan)});
    return;
  }
  // Whether a program reads a FIFO is told only by opening it, which would end that reader's
  // input when closed: the check says what the run does either way.
  if (plan.existing.fifo) {
    findings.push_back({line, "output is a FIFO: tessmend skips the pair (" + reasonText(ENXIO) +
                                  ") unless a program is reading it"});
  }
  const std::int64_t writer = state.written.find(output);
  state.written.add(output, pairLine);
  if (writer != 0) findings.push_back({line, "output is also written by " + pairAt(writer)});
  if (const std::int64_t reader = state.read.find(output)) {
    findings.push_back(
        {line, "output is the input of " + pairAt(reader) + ", which will be replaced"});
    return;
  }
  if (plan.existing.kind == PathKind::kRegular) checkForm(plan, line, slot);
}

// Checks one pair's two lines as tessmend would run them, records the pair, and opens its input
// once for the check of its drawing.
PairSlot checkPair(BatchState& state, const BatchPair& given, DrawingSettings drawings) {
  PairSlot slot;
  slot.line = given.line;
  std::vector<Finding>& findings = slot.findings;
  const NamedFile input = nameFile(given.input);
  checkPathText(given.input, given.line, findings);
  if (given.outputLineRead) {
    checkPathText(given.output, given.line + 1, findings);
  } else {
    findings.push_back(
        {given.line, "input path has no output path after it: tessmend skips the pair"});
  }
  int error = 0;
  FileHandle file = openForReading(given.input, error);
  // A chain: an earlier pair writes this input, and the run reads what it wrote.
  const std::int64_t maker = state.written.find(input);
  if (maker != 0) {
    findings.push_back({given.line, "input is the output of " + pairAt(maker) +
                                        ": tessmend reads its quads and merges them as if they "
                                        "were triangles"});
  } else if (!file) {
    findings.push_back({given.line, "input cannot be opened (" + reasonText(error) + ")"});
  }
  const bool reads = file || maker != 0;
  if (reads) {
    checkOutput(state, file.get(), input, given.output, given.line, slot);
    state.read.add(input, given.line);
  }
  sortInLineOrder(findings);
  // What the input holds now is not what a chain's run reads.
  if (file && maker == 0) {
    slot.drawing.reset(new DrawingJob{given.input, std::move(file), drawings});
  }
  return slot;
}

// Findings of the whole file, not of one pair, known once it has been read to its end, in line
// order.
std::vector<Finding> fileFindings(const BatchFile& batch, const BatchTail& tail,
                                  std::int64_t nextLine) {
  std::vector<Finding> findings;
  // UTF-16 with its byte order mark reads as meant; without one, its NULs cut every path.
  if (batch.encoding() == BatchEncoding::kBytes && tail.nulInFirstLine) {
    findings.push_back({1,
                        "the file is UTF-16 text without a byte order mark, which tessmend "
                        "reads byte by byte"});
  }
  if (tail.ctrlZLine != 0) {
    findings.push_back(
        {tail.ctrlZLine, "Ctrl-Z ends the batch here: the lines after it are not read"});
  }
  // Text on the last line that no line end closes, whatever ended the list there; the whole file
  // as that line, when its lines end in CR alone.
  const std::string& unterminated = batch.unterminatedLine();
  if (nextLine == 1 && unterminated.find('\r') != std::string::npos) {
    findings.push_back({1,
                        "the lines end in CR alone, which tessmend does not take for line "
                        "ends: it reads the whole file as one line, and no pair from it"});
  } else if (!unterminated.empty()) {
    findings.push_back({nextLine, "last line has no line end: tessmend reads no pair from it"});
  }
  sortInLineOrder(findings);
  return findings;
}

// Whether the batch file is a DXF drawing: a text one's first group, or its second after a
// comment, is 0 SECTION; a binary one opens with its sentinel.
bool isDrawing(const std::vector<BatchPair>& pairs) {
  if (pairs.empty()) return false;
  if (pairs[0].input.rfind("AutoCAD Binary DXF", 0) == 0) return true;
  for (std::size_t k = 0; k < pairs.size() && k < 2; ++k) {
    if (trimmedValue(pairs[k].input) == "0" && trimmedValue(pairs[k].output) == "SECTION") {
      return true;
    }
  }
  return false;
}

// Whether a first argument that tessmend takes for its option is an option of the newer tools:
// a long option, or -j with its count.
bool isNewerToolOption(std::string_view argument) {
  return argument.rfind("--", 0) == 0 || argument.rfind("-j", 0) == 0;
}

// Hands on, in the pair's turn, the batch findings of `slot` merged in line order with its file
// findings, then its drawing's findings as they are found. Reads what is left of its files first.
void handOnPair(const std::string& batchPath, const std::vector<Finding>& fileFindings,
                PairSlot& slot, PairLines& lines) {
  if (slot.formFile && !hasOutputForm(slot.formFile.get())) {
    // Where it would stand had it been read on the spot: after the findings of its line.
    const Finding foreign{slot.formLine, kForeignText};
    slot.findings.insert(
        std::upper_bound(slot.findings.begin(), slot.findings.end(), foreign, isEarlierLine),
        foreign);
  }
  auto own = slot.findings.begin();
  std::size_t file = slot.fileFindingsBegin;
  // A file finding comes before a pair's finding on the same line.
  for (;;) {
    const bool fileNext = file < slot.fileFindingsEnd &&
                          (own == slot.findings.end() || fileFindings[file].line <= own->line);
    if (fileNext) {
      lines.give(batchPath, fileFindings[file++]);
    } else if (own != slot.findings.end()) {
      lines.give(batchPath, *own++);
    } else {
      break;
    }
  }
  if (slot.drawing) checkDrawingOf(*slot.drawing, lines);
  lines.close();
}

// At most so many drawings are checked at once, whatever the machine: with twice as many waiting
// to be printed, each with its input and perhaps a temporary file open, the check stays well
// inside the usual limit of 1,024 open files.
constexpr std::size_t kMostDrawingThreads = 128;

// How many drawings are checked at once: one a core.
std::size_t drawingThreads() {
  const std::size_t cores = std::thread::hardware_concurrency();
  if (cores == 0) return 1;
  return cores < kMostDrawingThreads ? cores : kMostDrawingThreads;
}

// Checks every pair of `pairs` in batch order and prints its lines in its turn, with the file
// findings of `waiting` from `nextWaiting` that stand at or before them; returns once all are
// printed, `nextWaiting` past them. The pairs' own lines are checked here, their drawings and
// large outputs read on workers.
void checkPairs(BatchState& state, const std::vector<BatchPair>& pairs,
                const std::string& batchPath, const std::vector<Finding>& waiting,
                std::size_t& nextWaiting, DrawingSettings drawings, Printer& printer) {
  // A bounded window of pairs waits to be printed, so that open inputs and kept findings stay
  // bounded too.
  const std::size_t threads = drawingThreads();
  const std::size_t window = 2 * threads;
  // The calling thread checks the pairs' lines, and the drawings have a thread a core.
  OrderedWorkers workers(threads + 1);
  for (std::size_t turn = 0; turn < pairs.size(); ++turn) {
    auto slot = std::make_shared<PairSlot>(checkPair(state, pairs[turn], drawings));
    slot->fileFindingsBegin = nextWaiting;
    while (nextWaiting < waiting.size() && waiting[nextWaiting].line <= slot->line + 1) {
      ++nextWaiting;
    }
    slot->fileFindingsEnd = nextWaiting;
    const auto handOn = [&workers, &printer, &batchPath, &waiting, slot, turn] {
      PairLines lines(workers, turn, printer, slot->drawing ? slot->drawing->path : "");
      handOnPair(batchPath, waiting, *slot, lines);
    };
    if (slot->hasWork()) {
      workers.add([handOn](std::size_t) { handOn(); });
    } else {
      handOn();
    }
    if (turn + 1 > window) workers.waitForTurn(turn + 1 - window);
  }
  workers.finish();
}

// "1 warning", "2 warnings".
std::string counted(std::int64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

constexpr std::size_t kReadOption = 0;
constexpr std::size_t kAllOption = 1;
constexpr std::size_t kPlacedFacesOption = 2;
constexpr std::size_t kBriefOption = 3;
constexpr std::size_t kPairingOption = 4;
constexpr std::size_t kKeepLayersOption = 5;
// One option a line, so that options added apart merge cleanly.
// clang-format off
constexpr ToolOption kCheckOptions[] = {
    {'\0', "read", true},
    {'\0', "all", false},
    {'\0', "placed-faces", true},
    {'\0', "brief", false},
    {'\0', "pairing", true},
    {'\0', "keep-layers", false},
};
// clang-format on
constexpr std::size_t kCheckOptionCount = sizeof kCheckOptions / sizeof kCheckOptions[0];

// What the check's options ask for.
struct GivenSettings {
  bool valid = false;  // false for a mode that is not one or an option given twice
  DrawingSettings drawings;
  FaceOptions faces;             // --keep-layers changes nothing the check reads
  const char* misuse = nullptr;  // what is wrong, where a line tells it
};

// Where --pairing and --keep-layers need the reading by group codes: the misuse to tell.
const char* layoutMisuse(const GivenSettings& options) {
  if (options.drawings.reading == Reading::codes) return nullptr;
  if (options.faces.keepLayers) return kKeepLayersWithoutCodes;
  if (options.faces.pairing != Pairing::inTwos) {
    return "--pairing=shared-edge is checked with --read=codes only";
  }
  return nullptr;
}

// Sets `flag`, an option without a value; false when it was given before.
bool takeFlag(bool& flag) {
  if (flag) return false;
  flag = true;
  return true;
}

// Takes --placed-faces or --read into `drawings`; false when given before or its value is wrong.
bool takeValueOption(const GivenOption& option, DrawingSettings& drawings, bool& readGiven) {
  if (option.option == kPlacedFacesOption) {
    const std::int64_t limit = readPlacedFacesLimit(option.value);
    if (drawings.check.placedFacesLimit != 0 || limit == 0) return false;
    drawings.check.placedFacesLimit = limit;
    return true;
  }
  if (option.option != kReadOption || readGiven) return false;
  readGiven = true;
  const NamedReading named = readingNamed(option.value);
  if (!named.known) return false;
  drawings.reading = named.reading;
  return true;
}

GivenSettings settingsOf(const std::vector<GivenOption>& given) {
  GivenSettings options;
  bool readGiven = false;
  for (const GivenOption& option : given) {
    if (option.option == kPairingOption || option.option == kKeepLayersOption) {
      if (!takeFaceOption(option.option == kKeepLayersOption, option.value, options.faces)) {
        return {};
      }
      continue;
    }
    if (option.option == kAllOption || option.option == kBriefOption) {
      if (!takeFlag(option.option == kAllOption ? options.drawings.check.all
                                                : options.drawings.brief)) {
        return {};
      }
      continue;
    }
    if (!takeValueOption(option, options.drawings, readGiven)) return {};
  }
  options.drawings.check.pairing = options.faces.pairing;
  options.misuse = layoutMisuse(options);
  options.valid = options.misuse == nullptr;
  return options;
}

}  // namespace

int runCheck(int argc, const char* const argv[], std::FILE* console) {
  // The tool's own options come first; what follows is tessmend's command line.
  const ToolArguments arguments = readToolOptions(argc, argv, kCheckOptions, kCheckOptionCount);
  if (arguments.request == ToolRequest::kHelp) {
    printToolText(console, std::string(kCheckUsageLine) + "\n" + kCheckOptionLines);
    return 0;
  }
  if (arguments.request == ToolRequest::kVersion) {
    printToolText(console, versionLine("tessmend-check"));
    return 0;
  }
  const GivenSettings options = settingsOf(arguments.options);
  if (arguments.request == ToolRequest::kBadUsage || !options.valid) {
    if (options.misuse != nullptr) {
      writeReportLine(console, std::string("tessmend-check: ") + options.misuse);
    }
    writeReportLine(console, kCheckUsageLine);
    return 2;
  }
  const std::vector<const char*> runArguments =
      commandLineAfter(arguments, argc, argv, "tessmend-check");
  const CommandLine commandLine =
      readCommandLine(static_cast<int>(runArguments.size()), runArguments.data());
  if (!commandLine.valid) {
    writeReportLine(console, kCheckUsageLine);
    return 2;
  }
  const std::string batchPath = commandLine.batchPath;
  BatchFile batch;
  if (const int error = batch.open(batchPath)) {
    writeReportLine(console,
                    batchPath + ": error: cannot read the batch file (" + reasonText(error) + ")");
    return 2;
  }
  BatchState state;
  state.run.batchKnown = batch.identify(state.run.batchIdentity);
  // The file is read once, to its end, before anything is printed: what its whole text shows
  // belongs before the pairs it stands beside.
  std::vector<BatchPair> pairs;
  BatchPair given;
  while (batch.next(given)) pairs.push_back(std::move(given));
  // A file that fails to be read to its end tells what it told before the failure.
  const BatchTail tail = batch.finish();
  const std::int64_t nextLine = pairs.empty() ? 1 : pairs.back().line + 2;
  const std::vector<Finding> waiting = fileFindings(batch, tail, nextLine);
  batch.close();

  Printer printer(console);
  // Any first argument is the option to tessmend, even one that names the batch the user meant.
  if (commandLine.extraFace && pathKind(runArguments[1]) == PathKind::kRegular) {
    printer.print(runArguments[1],
                  {1,
                   "the first argument is a file, which tessmend does not read: it takes it "
                   "for the option and gives every output the extra face"});
  } else if (commandLine.extraFace && isNewerToolOption(runArguments[1])) {
    printer.print(batchPath, {1, "the first argument " + std::string(runArguments[1]) +
                                     " is an option of tessmend-parallel or tessmend-check, "
                                     "not of tessmend, which takes it for its own option and "
                                     "gives every output the extra face"});
  }
  std::size_t nextWaiting = 0;
  if (isDrawing(pairs)) {
    // Its lines are no paths: one finding says so, in place of one for each line.
    printer.print(batchPath, {1,
                              "the file is a DXF drawing, not a batch file: tessmend reads its "
                              "lines two at a time as an input and an output path"});
  } else {
    checkPairs(state, pairs, batchPath, waiting, nextWaiting, options.drawings, printer);
  }
  for (; nextWaiting < waiting.size(); ++nextWaiting)
    printer.print(batchPath, waiting[nextWaiting]);
  const std::int64_t pairCount = static_cast<std::int64_t>(pairs.size());
  if (printer.scanAlone() > 0) {
    writeReportLine(console, counted(printer.scanAlone(), "drawing") +
                                 (printer.scanAlone() == 1 ? " comes" : " come") +
                                 " out as meant only with tessmend-parallel --read=codes.");
  }
  writeReportLine(console,
                  counted(printer.count(), "warning") + " in " + counted(pairCount, "pair") + ".");
  return printer.count() == 0 ? 0 : 1;
}

}  // namespace tessmend
