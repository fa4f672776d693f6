#include "check/batch_check.h"

#include <tessmend/convert.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch_file.h"
#include "batch/named_file.h"
#include "batch/output_plan.h"
#include "batch/pair_run.h"
#include "batch/report_lines.h"
#include "batch/tool_options.h"
#include "check/batch_file_index.h"
#include "check/batch_output_form.h"
#include "check/codes_drawing_check.h"
#include "check/drawing_check.h"
#include "check/finding.h"
#include "check/input_source.h"
#include "dxf/input_stream.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tessmend {
namespace {

// Prints findings as "PATH:LINE: warning: TEXT" and counts them. One thread prints at a time:
// the batch's own, or a drawing's worker while the batch waits for it.
class Printer {
 public:
  explicit Printer(std::FILE* console) : console_(console) {}

  void print(const std::string& path, const Finding& finding) {
    writeReportLine(console_,
                    path + ":" + std::to_string(finding.line) + ": warning: " + finding.text);
    ++count_;
  }
  std::int64_t count() const { return count_; }

 private:
  std::FILE* console_;
  std::int64_t count_ = 0;
};

// The check of one input drawing on its one opening, run on a worker while the batch goes on.
// Its findings are kept until the batch's printing reaches the drawing, and go straight to the
// printer from then on, so that the lines come in batch order whatever the threads do.
class DrawingJob final : public FindingSink {
 public:
  DrawingJob(std::string path, FileHandle file, Reading reading, CheckSettings settings,
             Printer& printer)
      : path_(std::move(path)),
        file_(std::move(file)),
        reading_(reading),
        settings_(settings),
        printer_(printer) {}

  // Reads the drawing and reports what it finds; closes the input when done.
  void run();
  // Prints the findings kept so far, then each as it comes, until the check is done.
  void print();

  void report(const Finding& finding) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (direct_) {
      printer_.print(path_, finding);
    } else {
      kept_.push_back(finding);
    }
  }

 private:
  void readError(int error) {
    report({1, "the file cannot be read to its end (" + reasonText(error) +
                   "): tessmend's output would be incomplete"});
  }

  std::string path_;
  FileHandle file_;
  Reading reading_;
  CheckSettings settings_;
  Printer& printer_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<Finding> kept_;
  bool direct_ = false;
  bool done_ = false;
};

void DrawingJob::run() {
  {
    SharedInput input(std::move(file_));
    if (reading_ == Reading::codes) {
      // Reads the drawing by group codes as the run with --read=codes converts it.
      SharedInput::Reading source(input);
      InputStream in(source);
      const CodesDrawingCheck checked = checkDrawingByCodes(in, *this, settings_);
      if (checked.readError != 0) readError(checked.readError);
    } else {
      // Tessmend's reader and a DXF reader, each on its own reading of the one opening.
      SharedInput::Reading scannedSource(input);
      SharedInput::Reading groupedSource(input);
      InputStream scanned(scannedSource);
      InputStream grouped(groupedSource);
      const DrawingCheck checked = checkDrawing(scanned, grouped, *this, settings_);
      if (checked.readError != 0) readError(checked.readError);
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = true;
  finished_.notify_one();
}

void DrawingJob::print() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (const Finding& finding : kept_) printer_.print(path_, finding);
  kept_ = std::vector<Finding>();
  direct_ = true;
  finished_.wait(lock, [&] { return done_; });
}

// Workers that check drawings in the order they are handed over, as many at once as the machine
// has cores; a thread is started only when a drawing waits for one.
class DrawingWorkers {
 public:
  explicit DrawingWorkers(std::size_t most) : most_(most) {}
  DrawingWorkers(const DrawingWorkers&) = delete;
  DrawingWorkers& operator=(const DrawingWorkers&) = delete;
  ~DrawingWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Has `job` (which must outlive the workers or be printed first) run on a worker.
  void start(DrawingJob* job) {
    bool wanted = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(job);
      wanted = idle_ == 0 && threads_.size() < most_;
    }
    ready_.notify_one();
    if (wanted) addThread();
  }

 private:
  void addThread() {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Without a thread of its own the work is done by the threads there are, or here.
      if (threads_.empty()) runWaiting();
    }
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
      --idle_;
      if (waiting_.empty()) return;
      DrawingJob* job = waiting_.front();
      waiting_.pop_front();
      lock.unlock();
      job->run();
      lock.lock();
    }
  }

  void runWaiting() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!waiting_.empty()) {
      DrawingJob* job = waiting_.front();
      waiting_.pop_front();
      lock.unlock();
      job->run();
      lock.lock();
    }
  }

  std::size_t most_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<DrawingJob*> waiting_;
  std::size_t idle_ = 0;
  bool closing_ = false;
};

// One pair as the printing takes it: the findings about its two lines, and its drawing's check.
// The form of a large existing output, read beside the drawings' checks: whether it is not a
// tessmend output, and the line of its finding.
struct PendingForm {
  std::future<bool> foreign;
  std::int64_t line = 0;
};

struct PairSlot {
  std::int64_t line = 0;
  std::vector<Finding> findings;
  std::unique_ptr<DrawingJob> drawing;
  PendingForm form;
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

// Whether the existing regular file `path` has the whole form of a tessmend output; anything
// else that exists there is a file the run would lose, even one that starts as an output does.
bool isForeignFile(const std::string& path) {
  int openError = 0;
  FileHandle file = openForReading(path, openError);
  if (!file) return false;
  return !hasOutputForm(file.get());
}

constexpr const char* kForeignText =
    "output exists and is not a tessmend output: it will be replaced";

// An existing output up to this size is read on the spot; a larger one on a thread of its own,
// beside the drawings' checks, since its whole form must be read.
constexpr long kFormOnTheSpotMax = long{1} << 20;

// Adds the finding at `line` for the existing output `path` that is not a tessmend output: now
// for a small file, or once `form` has read a large one.
void checkForm(const std::string& path, std::int64_t line, std::vector<Finding>& findings,
               PendingForm& form) {
  int openError = 0;
  FileHandle file = openForReading(path, openError);
  if (!file) return;
  // A size that cannot be told (past what a long holds, on some systems) counts as large.
  const long size = std::fseek(file.get(), 0, SEEK_END) == 0 ? std::ftell(file.get()) : -1L;
  if (size >= 0 && size <= kFormOnTheSpotMax && std::fseek(file.get(), 0, SEEK_SET) == 0) {
    if (!hasOutputForm(file.get())) findings.push_back({line, kForeignText});
    return;
  }
  file = FileHandle();
  try {
    form.foreign = std::async(std::launch::async, [path] { return isForeignFile(path); });
    form.line = line;
  } catch (const std::system_error&) {
    // Without a thread of its own the file is read here.
    if (isForeignFile(path)) findings.push_back({line, kForeignText});
  }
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
                 const std::string& outputPath, std::int64_t pairLine,
                 std::vector<Finding>& findings, PendingForm& form) {
  const std::int64_t line = pairLine + 1;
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
  if (plan.existing.kind == PathKind::kRegular) checkForm(plan.target, line, findings, form);
}

// Checks one pair's two lines as tessmend would run them, records the pair, and opens its input
// once for the check of its drawing.
PairSlot checkPair(BatchState& state, const BatchPair& given, Reading reading,
                   CheckSettings settings, Printer& printer) {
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
    checkOutput(state, file.get(), input, given.output, given.line, findings, slot.form);
    state.read.add(input, given.line);
  }
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  // What the input holds now is not what a chain's run reads.
  if (file && maker == 0) {
    slot.drawing.reset(new DrawingJob(given.input, std::move(file), reading, settings, printer));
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
  // Text on the last line that no line end closes, whatever ended the list there.
  if (!batch.unterminatedLine().empty()) {
    findings.push_back({nextLine, "last line has no line end: tessmend reads no pair from it"});
  }
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings;
}

// Prints the batch findings of `slot` merged in line order with the file findings at or before
// its lines, then its drawing's findings.
void printPair(const std::string& batchPath, const std::vector<Finding>& fileFindings,
               std::size_t& nextFileFinding, PairSlot& slot, Printer& printer) {
  const std::int64_t lastLine = slot.line + 1;
  if (slot.form.foreign.valid() && slot.form.foreign.get()) {
    // Where it would stand had it been read on the spot: after the findings of its line.
    const Finding foreign{slot.form.line, kForeignText};
    slot.findings.insert(
        std::upper_bound(slot.findings.begin(), slot.findings.end(), foreign,
                         [](const Finding& a, const Finding& b) { return a.line < b.line; }),
        foreign);
  }
  auto own = slot.findings.begin();
  // A file finding comes before a pair's finding on the same line.
  for (;;) {
    const bool fileNext =
        nextFileFinding < fileFindings.size() && fileFindings[nextFileFinding].line <= lastLine &&
        (own == slot.findings.end() || fileFindings[nextFileFinding].line <= own->line);
    if (fileNext) {
      printer.print(batchPath, fileFindings[nextFileFinding++]);
    } else if (own != slot.findings.end()) {
      printer.print(batchPath, *own++);
    } else {
      break;
    }
  }
  if (slot.drawing) slot.drawing->print();
}

// "1 warning", "2 warnings".
std::string counted(std::int64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

constexpr std::size_t kReadOption = 0;
constexpr std::size_t kAllOption = 1;
constexpr ToolOption kCheckOptions[] = {{'\0', "read", true}, {'\0', "all", false}};
constexpr std::size_t kCheckOptionCount = sizeof kCheckOptions / sizeof kCheckOptions[0];

// What the options ask for; false for a mode that is not one or an option given twice.
bool settingsOf(const std::vector<GivenOption>& given, Reading& reading, bool& all) {
  bool readGiven = false;
  for (const GivenOption& option : given) {
    if (option.option == kAllOption) {
      if (all) return false;
      all = true;
      continue;
    }
    if (option.option != kReadOption || readGiven) return false;
    readGiven = true;
    if (option.value == "codes") {
      reading = Reading::codes;
    } else if (option.value != "scan") {
      return false;
    }
  }
  return true;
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
  Reading reading = Reading::scan;
  CheckSettings settings;
  if (arguments.request == ToolRequest::kBadUsage ||
      !settingsOf(arguments.options, reading, settings.all)) {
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
  int error = 0;
  BatchFile batch;
  if (!batch.open(batchPath, error)) {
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
  BatchTail tail;
  int tailError = 0;
  // A file that fails to be read to its end tells what it told before the failure.
  batch.finish(tail, tailError);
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
  }
  // Each pair's lines are checked in batch order, its drawing on a worker; a bounded window of
  // pairs waits to be printed, so that open inputs and kept findings stay bounded too.
  const std::size_t threads = drawingThreads();
  const std::size_t window = 2 * threads;
  std::size_t nextWaiting = 0;
  std::deque<PairSlot> slots;
  {
    DrawingWorkers workers(threads);
    for (const BatchPair& pair : pairs) {
      slots.push_back(checkPair(state, pair, reading, settings, printer));
      if (slots.back().drawing) workers.start(slots.back().drawing.get());
      while (slots.size() > window) {
        printPair(batchPath, waiting, nextWaiting, slots.front(), printer);
        slots.pop_front();
      }
    }
    for (; !slots.empty(); slots.pop_front()) {
      printPair(batchPath, waiting, nextWaiting, slots.front(), printer);
    }
  }
  for (; nextWaiting < waiting.size(); ++nextWaiting)
    printer.print(batchPath, waiting[nextWaiting]);
  const std::int64_t pairCount = static_cast<std::int64_t>(pairs.size());
  writeReportLine(console,
                  counted(printer.count(), "warning") + " in " + counted(pairCount, "pair") + ".");
  return printer.count() == 0 ? 0 : 1;
}

}  // namespace tessmend
