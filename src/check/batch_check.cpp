#include "check/batch_check.h"

#include <tessmend/convert.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/batch_file.h"
#include "batch/named_file.h"
#include "batch/output_plan.h"
#include "batch/pair_run.h"
#include "batch/report_lines.h"
#include "batch/tool_options.h"
#include "check/codes_drawing_check.h"
#include "check/drawing_check.h"
#include "check/finding.h"
#include "dxf/face_writer.h"
#include "dxf/input_stream.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tessmend {
namespace {

constexpr std::size_t kOutputHeaderSize = kEntitiesHeaderText.size();

// Prints findings as "PATH:LINE: warning: TEXT" and counts them.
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

// Hands a drawing's findings to the printer under the input path as the batch writes it.
class DrawingSink : public FindingSink {
 public:
  DrawingSink(Printer& printer, const std::string& path) : printer_(printer), path_(path) {}
  void report(const Finding& finding) override { printer_.print(path_, finding); }

 private:
  Printer& printer_;
  const std::string& path_;
};

// What later pairs are checked against, and what is printed for the pair.
struct PairRecord {
  std::int64_t line = 0;
  bool reads = false;   // tessmend reads its input
  bool writes = false;  // tessmend writes its output
  bool opened = false;  // the input opens now, so its drawing is checked
  std::string inputPath;
  NamedFile input;
  NamedFile output;               // the file written, after the symbolic links the path starts
  std::vector<Finding> findings;  // about the pair's two lines
};

struct BatchState {
  RunSettings run;  // the batch file the run keeps
  std::vector<PairRecord> pairs;
};

// The findings a path's own text gives.
void checkPathText(const std::string& path, std::int64_t line, std::vector<Finding>& findings) {
  if (path.empty()) {
    findings.push_back({line, "blank line: tessmend reads it as an empty path"});
  } else if (path.back() == ' ') {
    findings.push_back({line, "path ends with a blank"});
  } else if (path.back() == '\r') {
    findings.push_back({line, "path ends with a CR"});
  }
}

// Whether the existing regular file `path` starts as every tessmend output does; anything else
// that exists there is a file the run would lose.
bool isForeignFile(const std::string& path) {
  int openError = 0;
  FileHandle file = openForReading(path, openError);
  if (!file) return false;
  char start[kOutputHeaderSize];
  const std::size_t got = std::fread(start, 1, kOutputHeaderSize, file.get());
  return got != kOutputHeaderSize || std::string_view(start, got) != kEntitiesHeaderText;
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

// The output's findings, at its line; records whether tessmend would write it. The checks come
// in the run's order: the output must not be the input or the batch file, then it must open.
void checkOutput(const BatchState& state, std::FILE* input, const std::string& outputPath,
                 PairRecord& pair) {
  const std::int64_t line = pair.line + 1;
  std::vector<Finding>& findings = pair.findings;
  // The empty path's own finding tells that tessmend skips the pair.
  if (outputPath.empty()) return;
  const OutputPlan plan = planOutput(outputPath);
  pair.output = nameFile(plan.target);
  // An input that an earlier pair makes is known by its name until then.
  switch (outputClash(state.run, input != nullptr ? nameOpenFile(input) : pair.input,
                      pair.output)) {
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
  pair.writes = true;
  for (const PairRecord& earlier : state.pairs) {
    if (earlier.writes && sameFile(earlier.output, pair.output)) {
      findings.push_back({line, "output is also written by " + pairAt(earlier.line)});
      break;
    }
  }
  for (const PairRecord& earlier : state.pairs) {
    if (earlier.reads && sameFile(earlier.input, pair.output)) {
      findings.push_back(
          {line, "output is the input of " + pairAt(earlier.line) + ", which will be replaced"});
      return;
    }
  }
  if (plan.existing.kind == PathKind::kRegular && isForeignFile(plan.target)) {
    findings.push_back({line, "output exists and is not a tessmend output: it will be replaced"});
  }
}

// An input that does not exist yet is fine when an earlier pair writes it.
bool writtenEarlier(const BatchState& state, const NamedFile& input) {
  for (const PairRecord& earlier : state.pairs) {
    if (earlier.writes && sameFile(earlier.output, input)) return true;
  }
  return false;
}

// Checks one pair's two lines as tessmend would run them, and records the pair.
void checkPair(BatchState& state, const BatchPair& given) {
  PairRecord pair;
  pair.line = given.line;
  pair.inputPath = given.input;
  pair.input = nameFile(given.input);
  checkPathText(given.input, pair.line, pair.findings);
  if (given.outputLineRead) {
    checkPathText(given.output, pair.line + 1, pair.findings);
  } else {
    pair.findings.push_back(
        {pair.line, "input path has no output path after it: tessmend skips the pair"});
  }
  int error = 0;
  const FileHandle input = openForReading(given.input, error);
  if (input) {
    pair.reads = true;
    pair.opened = true;
  } else if (!pair.input.known && writtenEarlier(state, pair.input)) {
    pair.reads = true;  // a chain: an earlier pair makes this input
  } else {
    pair.findings.push_back({pair.line, "input cannot be opened (" + reasonText(error) + ")"});
  }
  if (pair.reads) checkOutput(state, input.get(), given.output, pair);
  std::stable_sort(pair.findings.begin(), pair.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  state.pairs.push_back(std::move(pair));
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

// Reads the drawing twice, as tessmend's reader and as a DXF reader, on two openings, and
// prints what differs.
void checkInputDrawing(const std::string& inputPath, Printer& printer) {
  int error = 0;
  FileHandle scannedFile = openForReading(inputPath, error);
  FileHandle groupedFile = openForReading(inputPath, error);
  if (!scannedFile || !groupedFile) return;
  InputStream scanned(scannedFile.get());
  InputStream grouped(groupedFile.get());
  DrawingSink sink(printer, inputPath);
  const DrawingCheck checked = checkDrawing(scanned, grouped, sink, CheckSettings{});
  if (checked.readError != 0) {
    printer.print(inputPath,
                  {1, "the file cannot be read to its end (" + reasonText(checked.readError) +
                          "): tessmend's output would be incomplete"});
  }
}

// Reads the drawing by group codes as the run with --read=codes converts it, and prints what
// spoils its quads, where it stops being DXF, or that it cannot be read.
void checkInputByCodes(const std::string& inputPath, Printer& printer) {
  int error = 0;
  FileHandle file = openForReading(inputPath, error);
  if (!file) return;
  InputStream input(file.get());
  DrawingSink sink(printer, inputPath);
  const CodesDrawingCheck checked = checkDrawingByCodes(input, sink, CheckSettings{});
  if (checked.readError != 0) {
    printer.print(inputPath,
                  {1, "the file cannot be read to its end (" + reasonText(checked.readError) +
                          "): tessmend's output would be incomplete"});
  }
}

// Prints the batch findings of `pair` merged in line order with the file findings at or before
// its lines, then its drawing's findings.
void printPair(const std::string& batchPath, const std::vector<Finding>& fileFindings,
               std::size_t& nextFileFinding, PairRecord& pair, Reading reading, Printer& printer) {
  const std::int64_t lastLine = pair.line + 1;
  auto own = pair.findings.begin();
  // A file finding comes before a pair's finding on the same line.
  for (;;) {
    const bool fileNext =
        nextFileFinding < fileFindings.size() && fileFindings[nextFileFinding].line <= lastLine &&
        (own == pair.findings.end() || fileFindings[nextFileFinding].line <= own->line);
    if (fileNext) {
      printer.print(batchPath, fileFindings[nextFileFinding++]);
    } else if (own != pair.findings.end()) {
      printer.print(batchPath, *own++);
    } else {
      break;
    }
  }
  pair.findings = std::vector<Finding>();
  if (!pair.opened) return;
  if (reading == Reading::codes) {
    checkInputByCodes(pair.inputPath, printer);
  } else {
    checkInputDrawing(pair.inputPath, printer);
  }
}

// "1 warning", "2 warnings".
std::string counted(std::int64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

constexpr ToolOption kCheckOptions[] = {{'\0', "read", true}};
constexpr std::size_t kCheckOptionCount = sizeof kCheckOptions / sizeof kCheckOptions[0];

// The reading the options name; false for a mode that is not one or --read given twice.
bool readingOf(const std::vector<GivenOption>& given, Reading& reading) {
  if (given.size() > 1) return false;
  for (const GivenOption& option : given) {
    if (option.value == "codes") {
      reading = Reading::codes;
    } else if (option.value != "scan") {
      return false;
    }
  }
  return true;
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
  if (arguments.request == ToolRequest::kBadUsage || !readingOf(arguments.options, reading)) {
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
  BatchPair given;
  while (batch.next(given)) checkPair(state, given);
  BatchTail tail;
  int tailError = 0;
  // A file that fails to be read to its end tells what it told before the failure.
  batch.finish(tail, tailError);
  const std::int64_t nextLine = state.pairs.empty() ? 1 : state.pairs.back().line + 2;
  const std::vector<Finding> waiting = fileFindings(batch, tail, nextLine);
  batch.close();

  Printer printer(console);
  std::size_t nextWaiting = 0;
  for (PairRecord& pair : state.pairs)
    printPair(batchPath, waiting, nextWaiting, pair, reading, printer);
  for (; nextWaiting < waiting.size(); ++nextWaiting)
    printer.print(batchPath, waiting[nextWaiting]);
  const std::int64_t pairs = static_cast<std::int64_t>(state.pairs.size());
  writeReportLine(console,
                  counted(printer.count(), "warning") + " in " + counted(pairs, "pair") + ".");
  return printer.count() == 0 ? 0 : 1;
}

}  // namespace tessmend
