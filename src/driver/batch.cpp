#include "driver/batch.h"

#include <cstdint>
#include <string>
#include <utility>

#include "driver/files.h"
#include "driver/output_file.h"
#include "dxf/conversion.h"
#include "dxf/input_stream.h"
#include "dxf/line.h"
#include "dxf/output_stream.h"

namespace tessmend {
namespace {

constexpr const char* kBanner =
    "\n"
    "\n"
    "Tessmend .02b                                                  by Dorvell\n"
    "Meshfixer                                             dorvell@example.com\n"
    "_________________________________________________________________________\n"
    "\n";

// Batch files are read in smaller blocks than drawings: they are short, and a run opens one.
constexpr std::size_t kBatchBlock = std::size_t{1} << 16;

// Every report line is flushed at once so that a script or a log sees each pair as it ends.
void say(std::FILE* console, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), console);
  std::fputc('\n', console);
  std::fflush(console);
}

struct CommandLine {
  bool valid = false;
  bool extraFace = false;
  std::string batchPath;
};

// One argument is the batch file; with two, any first argument switches the extra face on.
CommandLine readCommandLine(int argc, const char* const argv[]) {
  CommandLine line;
  if (argc != 2 && argc != 3) return line;
  line.valid = true;
  line.extraFace = argc == 3;
  line.batchPath = argv[argc - 1];
  return line;
}

// What every pair of a run is checked against.
struct RunContext {
  std::FILE* console;
  bool extraFace;
  bool batchKnown;
  FileIdentity batchIdentity;
  InterruptionGuard* guard;
};

// Writing the output replaces it, so it must not be the input or the batch file itself, under
// whatever name (./, a hard link, a symbolic link) it is given. Returns the end of the report
// line for a clash, or nullptr.
const char* outputClash(const RunContext& run, std::FILE* input, const std::string& outputPath) {
  FileIdentity output;
  if (!identifyPath(outputPath, output)) return nullptr;
  FileIdentity in;
  if (identifyFile(input, in) && output == in) return " over its own input; pair skipped.";
  if (run.batchKnown && output == run.batchIdentity) return " over the batch file; pair skipped.";
  return nullptr;
}

// Converts one pair whose files are open and reports it; returns whether it completed. An
// output that was being replaced is put in place only when complete; otherwise it is as it
// was, and the report says so.
bool convertOpenPair(const RunContext& run, const std::string& inputPath,
                     const std::string& outputPath, FileHandle input, OutputFile& output) {
  say(run.console, "Rebuilding quads for " + inputPath + "...");
  ConversionResult result = convertDrawing(input.get(), output.file(), run.extraFace);
  input.close();
  const bool replacing = output.replaces();
  if (result.readError == 0 && result.writeError == 0) {
    // A close or a rename can be the first to report a failed write.
    result.writeError = output.commit();
  } else {
    output.discard();
  }
  const std::string outcome = replacing ? outputPath + " left unchanged." : "output incomplete.";

  say(run.console, "Total " + std::to_string(result.triangles) + " tris.");
  say(run.console, "Writing quads to " + outputPath);
  if (run.extraFace) say(run.console, "Writing extra face...");
  if (result.readError != 0) {
    say(run.console,
        "Error reading " + inputPath + " (" + reasonText(result.readError) + "); " + outcome);
  } else if (result.writeError != 0) {
    say(run.console,
        "Error writing " + outputPath + " (" + reasonText(result.writeError) + "); " + outcome);
  } else {
    say(run.console, std::to_string(result.quads) + " quads saved to " + outputPath + "...");
  }
  say(run.console, "");
  return result.readError == 0 && result.writeError == 0;
}

// Opens, checks and converts one pair; a pair whose files cannot be used safely gets one line
// and is skipped. Returns whether it completed.
bool runPair(const RunContext& run, const std::string& inputPath, const std::string& outputPath) {
  int error = 0;
  FileHandle input = openForReading(inputPath, error);
  if (!input) {
    say(run.console,
        "Cannot open " + inputPath + " for reading (" + reasonText(error) + "); pair skipped.");
    return false;
  }
  if (const char* clash = outputClash(run, input.get(), outputPath)) {
    say(run.console, "Cannot write " + outputPath + clash);
    return false;
  }
  OutputFile output;
  if (!output.open(outputPath, run.guard, error)) {
    say(run.console,
        "Cannot open " + outputPath + " for writing (" + reasonText(error) + "); pair skipped.");
    return false;
  }
  return convertOpenPair(run, inputPath, outputPath, std::move(input), output);
}

}  // namespace

int runBatch(int argc, const char* const argv[], std::FILE* console, InterruptionGuard* guard) {
  std::fputs(kBanner, console);
  say(console, "");
  const CommandLine commandLine = readCommandLine(argc, argv);
  int error = 0;
  FileHandle batchFile;
  if (commandLine.valid) batchFile = openForReading(commandLine.batchPath, error);
  if (!batchFile) {
    say(console, kUsageLine);
    return 0;
  }
  RunContext run{console, commandLine.extraFace, false, {}, guard};
  run.batchKnown = identifyFile(batchFile.get(), run.batchIdentity);

  InputStream batch(batchFile.get(), kBatchBlock);
  std::int64_t pairsDone = 0;
  std::string inputPath;
  std::string outputPath;
  while (readLine(batch, inputPath) == 1) {
    // The output line belongs to this pair whatever happens to its files, so the batch never
    // falls out of step; a missing last line gives the empty path.
    readLine(batch, outputPath);
    if (runPair(run, inputPath, outputPath)) ++pairsDone;
  }
  batchFile.close();
  say(console, "Batch Processing of " + std::to_string(pairsDone) + " Files Complete.");
  return 0;
}

}  // namespace tessmend
