#include "batch/pair_run.h"

#include <utility>

#include "batch/content_digest.h"
#include "batch/named_file.h"
#include "batch/output_file.h"
#include "batch/shared_input.h"
#include "batch/try_fence.h"
#include "dxf/conversion.h"

namespace tessmend {
namespace {

// The conversion of runPair with `digest` set to the digest of the input's bytes as read, and of
// the rest of a regular file that the reading left (after a Ctrl-Z, or where a drawing stops
// being DXF); kUnknownContent when a read failed or the input is not a regular file.
ConversionResult convertDigesting(std::FILE* input, bool regular, OutputFile& output,
                                  const ConversionOptions& options, std::string& digest) {
  ContentDigest content;
  DigestingSource source(input, content);
  ConversionResult result;
  {
    InputStream in(source);
    OutputStream out(output.file());
    result = convertDrawing(in, out, options);
  }
  const bool whole = result.readError == 0 && regular && source.readToEnd() == 0;
  digest = whole ? content.hexDigest() : kUnknownContent;
  return result;
}

// The conversion of an input that is not a regular file (a FIFO, a pipe, a device), its bytes
// kept as they arrive: the reading by group codes may read a drawing ahead and come back.
ConversionResult convertKept(FileHandle input, OutputFile& output,
                             const ConversionOptions& options) {
  SharedInput kept(std::move(input));
  SharedInput::Reader reader(kept);
  InputStream in(reader);
  OutputStream out(output.file());
  return convertDrawing(in, out, options);
}

// Where in a drawing read by group codes: "line N" of a text drawing, "byte N" of a binary one.
std::string placeText(bool binary, std::int64_t at) {
  return (binary ? "byte " : "line ") + std::to_string(at);
}

// The digest of what the pair left in its output: "" when a replacing output was left as it was;
// the file's own once complete, read back where it was put, by its name in its folder; and
// kUnknownContent for an output written in place that is incomplete, one that is not a regular
// file, whose content reading cannot tell or would use up, and one no longer at its name.
std::string writtenDigest(const OutputFile& output, bool replacing, bool completed) {
  if (replacing && !completed) return "";
  if (!completed) return kUnknownContent;
  int error = 0;
  FileHandle file = output.readBack(error);
  if (!file) return kUnknownContent;
  std::string digest;
  return digestToEnd(file.get(), digest) ? digest : kUnknownContent;
}

// The conversion of the open `input` into `output` by `run`'s options, with the input's digest
// into `digests` when given.
ConversionResult convertInput(const RunSettings& run, const std::string& inputPath,
                              FileHandle input, OutputFile& output, PairDigests* digests) {
  ConversionOptions options;
  options.extraFace = run.extraFace;
  options.reading = run.reading;
  options.placedFacesLimit = run.placedFacesLimit;
  options.pairing = run.pairing;
  options.keepLayers = run.keepLayers;
  if (digests == nullptr && options.reading == Reading::scan) {
    return convertDrawing(input.get(), output.file(), options);
  }
  // Only a digest, and a reading by codes that may read the input again, ask what it is.
  const bool regular = pathKind(inputPath) == PathKind::kRegular;
  if (options.reading == Reading::codes && !regular) {
    ConversionResult result = convertKept(std::move(input), output, options);
    if (digests != nullptr) digests->input = kUnknownContent;
    return result;
  }
  if (digests == nullptr) return convertDrawing(input.get(), output.file(), options);
  return convertDigesting(input.get(), regular, output, options, digests->input);
}

// The line that ends the report of a conversion that gave `result`, after its count and
// "Writing" lines: why it failed, or the quads saved.
std::string lastPairLine(const RunSettings& run, const std::string& inputPath,
                         const std::string& outputPath, const ConversionResult& result,
                         bool lostTurn, const std::string& outcome) {
  const auto readFailed = [&](const std::string& reason) {
    return "Error reading " + inputPath + " (" + reason + "); " + outcome;
  };
  if (result.readError != 0) return readFailed(reasonText(result.readError));
  if (result.placedFacesPastLimitAt >= 0) {
    return readFailed("the INSERT at " +
                      placeText(result.notGroupCodeInBinary, result.placedFacesPastLimitAt) +
                      " passes the limit of " + std::to_string(result.placedFacesLimit) +
                      " faces placed by INSERTs");
  }
  if (result.notGroupCodeAt >= 0) {
    return readFailed(placeText(result.notGroupCodeInBinary, result.notGroupCodeAt) +
                      " is not a group code");
  }
  if (result.endsEarlyAt >= 0) {
    return readFailed("the drawing ends at " +
                      placeText(result.endsEarlyInBinary, result.endsEarlyAt) + ", before its EOF");
  }
  if (lostTurn) {
    return "Error writing " + outputPath + " (" + lostTurnReason(run.fence) + "); " + outcome;
  }
  if (result.writeError != 0) {
    return "Error writing " + outputPath + " (" + reasonText(result.writeError) + "); " + outcome;
  }
  return std::to_string(result.quads) + " quads saved to " + outputPath + "...";
}

// Converts one pair whose files are open and reports it; returns whether it completed. An
// output that was being replaced is put in place only when complete; otherwise it is as it
// was, and the report says so.
bool convertOpenPair(const RunSettings& run, const std::string& inputPath,
                     const std::string& outputPath, FileHandle input, OutputFile& output,
                     ReportSink& report, PairFacts* facts, bool& lostTurn) {
  PairDigests* digests = facts != nullptr ? &facts->digests : nullptr;
  report.line("Rebuilding quads for " + inputPath + "...");
  // The input is closed once converted, as convertInput takes it.
  ConversionResult result = convertInput(run, inputPath, std::move(input), output, digests);
  const bool replacing = output.replaces();
  const bool refused = result.refused();
  bool wrote = result.readError == 0 && !refused && result.writeError == 0;
  // A later try of the part may have started while this one converted: what this one wrote
  // then goes nowhere.
  if (wrote && replacing && !holdsTurn(run.fence)) {
    lostTurn = true;
    wrote = false;
  }
  if (wrote) {
    // A close or a rename can be the first to report a failed write.
    result.writeError = output.commit(digests != nullptr);
  } else {
    output.discard();
  }
  const std::string outcome = replacing ? outputPath + " left unchanged." : "output incomplete.";

  report.line("Total " + std::to_string(result.triangles) + " tris.");
  report.line("Writing quads to " + outputPath);
  if (run.extraFace) report.line("Writing extra face...");
  report.line(lastPairLine(run, inputPath, outputPath, result, lostTurn, outcome));
  report.line("");
  const bool completed = result.readError == 0 && !refused && result.writeError == 0 && !lostTurn;
  if (facts != nullptr) {
    facts->end = completed ? PairEnd::kSaved : replacing ? PairEnd::kUnchanged : PairEnd::kFailed;
    facts->triangles = result.triangles;
    facts->quads = completed ? result.quads : -1;
    digests->output = writtenDigest(output, replacing, completed);
  }
  return completed;
}

}  // namespace

OutputClash outputClash(const RunSettings& run, const NamedFile& input, const NamedFile& output) {
  // Writing the output replaces it. An input that does not exist yet (one that tessmend-check
  // knows an earlier pair makes) is still the output when it has the output's name.
  if (sameFile(output, input)) return OutputClash::kOwnInput;
  if (run.batchKnown && sameFile(output, nameIdentity(run.batchIdentity))) {
    return OutputClash::kBatchFile;
  }
  return OutputClash::kNone;
}

bool runPair(const RunSettings& run, InterruptionGuard* guard, const std::string& inputPath,
             const std::string& outputPath, ReportSink& report) {
  return runPair(run, guard, inputPath, outputPath, report, static_cast<PairFacts*>(nullptr));
}

bool runPair(const RunSettings& run, InterruptionGuard* guard, const std::string& inputPath,
             const std::string& outputPath, ReportSink& report, PairDigests* digests) {
  if (digests == nullptr) return runPair(run, guard, inputPath, outputPath, report);
  PairFacts facts;
  const bool completed = runPair(run, guard, inputPath, outputPath, report, &facts);
  *digests = facts.digests;
  return completed;
}

namespace {

// runPair with `lostTurn` set where the fence stopped the pair.
bool runHeldPair(const RunSettings& run, InterruptionGuard* guard, const std::string& inputPath,
                 const std::string& outputPath, ReportSink& report, PairFacts* facts,
                 bool& lostTurn) {
  int error = 0;
  FileHandle input = openForReading(inputPath, error);
  if (!input) {
    report.line("Cannot open " + inputPath + " for reading (" + reasonText(error) +
                "); pair skipped.");
    return false;
  }
  // One plan of the output answers both questions: what it is now, and how it is written.
  OutputPlan plan = planOutput(outputPath);
  // An output that does not exist yet is not the open input nor the batch file.
  NamedFile inputName;
  if (plan.existing.identified) {
    inputName = nameOpenFile(input.get());
    switch (outputClash(run, inputName, nameIdentity(plan.existing.identity))) {
      case OutputClash::kOwnInput:
        report.line("Cannot write " + outputPath + " over its own input; pair skipped.");
        return false;
      case OutputClash::kBatchFile:
        report.line("Cannot write " + outputPath + " over the batch file; pair skipped.");
        return false;
      case OutputClash::kNone:
        break;
    }
  }
  // What is written in place is checked again once open, against the same files.
  KeptFiles kept;
  kept.inputKnown = inputName.known;
  kept.input = inputName.identity;
  kept.batchKnown = run.batchKnown;
  kept.batch = run.batchIdentity;
  // A try that lost its turn opens no output: one written in place would change as it opens.
  if (!holdsTurn(run.fence)) {
    lostTurn = true;
    report.line("Cannot write " + outputPath + " (" + lostTurnReason(run.fence) +
                "); pair skipped.");
    return false;
  }
  OutputFile output;
  if (!output.open(std::move(plan), kept, guard, error)) {
    report.line("Cannot open " + outputPath + " for writing (" + reasonText(error) +
                "); pair skipped.");
    return false;
  }
  return convertOpenPair(run, inputPath, outputPath, std::move(input), output, report, facts,
                         lostTurn);
}

}  // namespace

bool runPair(const RunSettings& run, InterruptionGuard* guard, const std::string& inputPath,
             const std::string& outputPath, ReportSink& report, PairFacts* facts) {
  if (facts != nullptr) *facts = PairFacts{};
  bool lostTurn = false;
  const bool completed = runHeldPair(run, guard, inputPath, outputPath, report, facts, lostTurn);
  if (facts != nullptr) facts->lostTurn = lostTurn;
  return completed;
}

}  // namespace tessmend
