#include "check/batch_check.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "check/drawing_check.h"
#include "check/finding.h"
#include "batch/batch_file.h"
#include "batch/batch_text.h"
#include "platform/console.h"
#include "platform/files.h"
#include "batch/named_file.h"
#include "batch/report_lines.h"
#include "batch/tool_options.h"
#include "dxf/face_writer.h"
#include "dxf/input_stream.h"

#ifdef _WIN32
#include "platform/windows_text.h"
#endif

namespace tessmend {
namespace {

constexpr char kCtrlZ = 26;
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

// What the text of the batch file shows that its lines no longer do.
struct RawFacts {
  bool unmarkedUtf16 = false;
  std::int64_t ctrlZLine = 0;  // the line of a Ctrl-Z that hides more text, or 0
};

// Reads the batch file's text (a byte order mark skipped, UTF-16 decoded, as tessmend reads it)
// one block at a time, so memory stays bounded.
RawFacts scanRawBatch(std::FILE* file) {
  RawFacts facts;
  BatchText text(file);
  std::vector<char> block(kBatchBlockSize);
  std::int64_t line = 1;
  bool nulInFirstLine = false;
  std::int64_t ctrlZAt = 0;
  int error = 0;
  for (;;) {
    const std::size_t got = text.read(block.data(), block.size(), error);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const char c = block[i];
      if (ctrlZAt != 0) {
        // Blanks and line ends after the Ctrl-Z lose nothing; anything else is text tessmend
        // never reads.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
          facts.ctrlZLine = ctrlZAt;
          break;
        }
        continue;
      }
      if (c == kCtrlZ) {
        ctrlZAt = line;
      } else if (c == '\n') {
        ++line;
      } else if (c == '\0' && line == 1) {
        nulInFirstLine = true;
      }
    }
    if (facts.ctrlZLine != 0 || got < block.size()) break;
  }
  // UTF-16 with its byte order mark reads as meant; without one, its NULs cut every path.
  facts.unmarkedUtf16 = text.encoding() == BatchEncoding::kBytes && nulInFirstLine;
  return facts;
}

// Findings of the whole file, not of one pair, waiting for their place in line order.
std::vector<Finding> fileFindings(const RawFacts& facts) {
  std::vector<Finding> findings;
  if (facts.unmarkedUtf16) {
    findings.push_back({1,
                        "the file is UTF-16 text without a byte order mark, which tessmend "
                        "reads byte by byte"});
  }
  if (facts.ctrlZLine != 0) {
    findings.push_back(
        {facts.ctrlZLine, "Ctrl-Z ends the batch here: the lines after it are not read"});
  }
  return findings;
}

// What later pairs are checked against.
struct PairRecord {
  std::int64_t line = 0;
  bool reads = false;   // tessmend reads its input
  bool writes = false;  // tessmend writes its output
  NamedFile input;
  NamedFile output;
};

struct BatchState {
  bool batchKnown = false;
  FileIdentity batchIdentity;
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

// The folder part of `path`, in the program's encoding.
std::string folderOf(const std::string& path) {
#ifdef _WIN32
  // A narrow std::filesystem::path is read in a code page; the wide form is the one every open
  // reads, and its UTF-8 names the same file.
  return utf8Text(std::filesystem::path(wideText(path)).parent_path().native());
#else
  return std::filesystem::path(path).parent_path().native();
#endif
}

bool folderExists(const std::string& path) {
  const std::string folder = folderOf(path);
  return folder.empty() || pathKind(folder) == PathKind::kFolder;
}

// Whether the existing regular file `path` starts as every tessmend output does; anything else
// that exists there is a file the run would lose.
bool isForeignFile(const std::string& path) {
  if (pathKind(path) != PathKind::kRegular) return false;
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

// The output's findings, at its line; records whether tessmend would write it.
void checkOutput(const BatchState& state, std::FILE* input, const std::string& outputPath,
                 PairRecord& pair, std::vector<Finding>& findings) {
  const std::int64_t line = pair.line + 1;
  if (outputPath.empty()) return;
  FileIdentity inputIdentity;
  const bool ownInput = input != nullptr
                            ? pair.output.known && identifyFile(input, inputIdentity) &&
                                  pair.output.identity == inputIdentity
                            : sameFile(pair.input, pair.output);
  if (ownInput) {
    findings.push_back({line, "output is its own input: tessmend skips the pair"});
    return;
  }
  if (pair.output.known && state.batchKnown && pair.output.identity == state.batchIdentity) {
    findings.push_back({line, "output is the batch file: tessmend skips the pair"});
    return;
  }
  if (!folderExists(outputPath)) {
    findings.push_back({line, "output folder does not exist"});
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
  if (pair.output.known && isForeignFile(outputPath)) {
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

// Reads the drawing twice, as tessmend's reader on `scannedFile`, the input already open, and
// as a DXF reader on a second opening, and prints what differs.
void checkInputDrawing(const std::string& inputPath, FileHandle scannedFile, Printer& printer) {
  int error = 0;
  FileHandle groupedFile = openForReading(inputPath, error);
  if (!groupedFile) return;
  InputStream scanned(scannedFile.get());
  InputStream grouped(groupedFile.get());
  DrawingSink sink(printer, inputPath);
  const DrawingCheck checked = checkDrawing(scanned, grouped, sink);
  if (checked.readError != 0) {
    printer.print(inputPath,
                  {1, "the file cannot be read to its end (" + reasonText(checked.readError) +
                          "): tessmend's output would be incomplete"});
  }
}

// Prints, in line order, the waiting file findings up to `lastLine` and then `findings`.
void printInOrder(const std::string& batchPath, std::vector<Finding>& waiting,
                  std::int64_t lastLine, std::vector<Finding> findings, Printer& printer) {
  std::vector<Finding> ordered;
  std::vector<Finding> later;
  for (Finding& finding : waiting) {
    (finding.line <= lastLine ? ordered : later).push_back(finding);
  }
  waiting = later;
  ordered.insert(ordered.end(), findings.begin(), findings.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  for (const Finding& finding : ordered) printer.print(batchPath, finding);
}

// Checks one pair as tessmend would run it, prints its findings, and records it.
void checkPair(const std::string& batchPath, BatchState& state, std::vector<Finding>& waiting,
               std::int64_t line, const std::string& inputPath, const std::string& outputPath,
               bool outputLineRead, Printer& printer) {
  std::vector<Finding> findings;
  PairRecord pair;
  pair.line = line;
  pair.input = nameFile(inputPath);
  pair.output = nameFile(outputPath);
  checkPathText(inputPath, line, findings);
  if (outputLineRead) {
    checkPathText(outputPath, line + 1, findings);
  } else {
    findings.push_back({line, "input path has no output path after it: tessmend skips the pair"});
  }
  int error = 0;
  FileHandle input = openForReading(inputPath, error);
  if (input) {
    pair.reads = true;
  } else if (!pair.input.known && writtenEarlier(state, pair.input)) {
    pair.reads = true;  // a chain: an earlier pair makes this input
  } else {
    findings.push_back({line, "input cannot be opened (" + reasonText(error) + ")"});
  }
  if (pair.reads) checkOutput(state, input.get(), outputPath, pair, findings);

  printInOrder(batchPath, waiting, line + 1, findings, printer);
  if (input) checkInputDrawing(inputPath, std::move(input), printer);
  state.pairs.push_back(pair);
}

// "1 warning", "2 warnings".
std::string counted(std::int64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

int runCheck(int argc, const char* const argv[], std::FILE* console) {
  // The tool's own options come first; what follows is tessmend's command line.
  const ToolArguments arguments = readToolOptions(argc, argv, nullptr, 0);
  if (arguments.request == ToolRequest::kHelp) {
    printToolText(console, std::string(kCheckUsageLine) + "\n" + kCheckOptionLines);
    return 0;
  }
  if (arguments.request == ToolRequest::kVersion) {
    printToolText(console, versionLine("tessmend-check"));
    return 0;
  }
  const std::vector<const char*> given = commandLineAfter(arguments, argc, argv, "tessmend-check");
  const CommandLine commandLine = readCommandLine(static_cast<int>(given.size()), given.data());
  if (!commandLine.valid) {
    writeReportLine(console, kCheckUsageLine);
    return 2;
  }
  const std::string batchPath = commandLine.batchPath;
  int error = 0;
  FileHandle rawFile = openForReading(batchPath, error);
  BatchFile batch;
  if (!rawFile || !batch.open(batchPath, error)) {
    writeReportLine(console,
                    batchPath + ": error: cannot read the batch file (" + reasonText(error) + ")");
    return 2;
  }
  BatchState state;
  state.batchKnown = batch.identify(state.batchIdentity);
  std::vector<Finding> waiting = fileFindings(scanRawBatch(rawFile.get()));
  rawFile.close();

  Printer printer(console);
  std::int64_t line = 1;
  std::string inputPath;
  std::string outputPath;
  for (;; line += 2) {
    if (batch.readPath(inputPath) != 1) {
      if (!inputPath.empty()) {
        waiting.push_back({line, "last line has no line end: tessmend reads no pair from it"});
      }
      break;
    }
    // As in tessmend, a missing output line gives the empty path.
    const bool outputLineRead = batch.readPath(outputPath) == 1 || !outputPath.empty();
    checkPair(batchPath, state, waiting, line, inputPath, outputPath, outputLineRead, printer);
  }
  printInOrder(batchPath, waiting, std::numeric_limits<std::int64_t>::max(), {}, printer);
  const std::int64_t pairs = static_cast<std::int64_t>(state.pairs.size());
  writeReportLine(console,
                  counted(printer.count(), "warning") + " in " + counted(pairs, "pair") + ".");
  return printer.count() == 0 ? 0 : 1;
}

}  // namespace tessmend
