#include "parallel/merge.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "batch/batch_file.h"
#include "batch/batch_text.h"
#include "batch/pair_run.h"
#include "batch/report_lines.h"
#include "batch/tool_options.h"
#include "dxf/conversion.h"
#include "dxf/error_number.h"
#include "parallel/command_line.h"
#include "parallel/part_report.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tessmend {
namespace {

// A whole file's bytes, or why they could not be read.
struct FileBytes {
  int error = 0;  // 0, or the errno of the failure
  std::string bytes;
};

FileBytes readWholeFile(const std::string& path) {
  FileBytes read;
  FileHandle file = openForReading(path, read.error);
  if (!file) {
    assert(read.error != 0);
    return read;
  }
  std::string& bytes = read.bytes;
  std::size_t got = 0;
  do {
    const std::size_t size = bytes.size();
    bytes.resize(size + kBatchBlockSize);
    errno = 0;
    got = std::fread(&bytes[size], 1, kBatchBlockSize, file.get());
    bytes.resize(size + got);
  } while (got == kBatchBlockSize);
  if (std::ferror(file.get())) read.error = errnoOr(EIO);
  return read;
}

std::string partText(std::size_t part, std::size_t parts) {
  return "part " + std::to_string(part) + " of " + std::to_string(parts);
}

std::string pairText(std::size_t number) {
  return "pair " + std::to_string(number) + " (batch line " + std::to_string(2 * number - 1) + ")";
}

std::string readOption(Reading reading) {
  return std::string("--read=") + readingName(reading);
}

// Why a merge is refused, in the one line that tells it; nothing when it may go on.
struct Refusal {
  bool refused = false;
  std::string why;
};

Refusal refusal(std::string why) {
  assert(!why.empty());
  return {true, std::move(why)};
}

// One part report as read, with the bytes its lines point into.
struct LoadedPart {
  std::string path;
  std::string bytes;
  PartReport report;
};

// Reads and checks one report on its own.
Refusal loadPart(const std::string& path, LoadedPart& loaded) {
  loaded.path = path;
  FileBytes read = readWholeFile(path);
  if (read.error != 0) {
    return refusal(path + ": cannot read the part report (" + reasonText(read.error) + ")");
  }
  loaded.bytes = std::move(read.bytes);
  std::size_t stop = 0;
  switch (scanPartReport(loaded.bytes, loaded.report, stop)) {
    case PartScan::kComplete:
      return {};
    case PartScan::kNotPartReport:
      if (loaded.bytes.compare(0, kOptionlessPartReportMagic.size(), kOptionlessPartReportMagic) ==
          0) {
        return refusal(path +
                       ": a part report of an earlier tessmend-parallel, which does not tell how " +
                       "its part was run: run the part again");
      }
      if (loaded.bytes.compare(0, kFlowlessPartReportMagic.size(), kFlowlessPartReportMagic) == 0) {
        return refusal(
            path + ": a part report of an earlier tessmend-parallel, which does not tell what " +
            "its pairs read and wrote: run the part again");
      }
      return refusal(path + ": not a part report");
    case PartScan::kAltered:
      return refusal(path + ": the records of " +
                     partText(loaded.report.part, loaded.report.parts) +
                     " do not match their digest: the report was changed after its part wrote " +
                     "it; run the part again");
    case PartScan::kCutShort:
      return refusal(path + ": cut short at byte " + std::to_string(stop) +
                     ": the part did not run to its end");
    case PartScan::kMalformed:
      break;
  }
  return refusal(path + ": malformed record at byte " + std::to_string(stop));
}

// The refusal of `loaded` beside `first`, the first report given, for the batch `batchPath`
// whose bytes hash to `batchHash`: another batch, other options or another split.
Refusal partMismatch(const LoadedPart& loaded, const LoadedPart& first,
                     const std::string& batchPath, const std::string& batchHash) {
  const PartReport& report = loaded.report;
  if (report.batchHash != batchHash) {
    return refusal(loaded.path + ": a part of another batch (SHA-256 " + report.batchHash +
                   "), not of " + batchPath + " (SHA-256 " + batchHash + ")");
  }
  if (report.reading != first.report.reading) {
    return refusal(loaded.path + ": a part run with " + readOption(report.reading) + ", but " +
                   first.path + " with " + readOption(first.report.reading));
  }
  if (report.extraFace != first.report.extraFace) {
    return refusal(loaded.path + ": a part run " + (report.extraFace ? "with" : "without") +
                   " the extra face, but " + first.path +
                   (report.extraFace ? " without" : " with") + " it");
  }
  if (report.parts != first.report.parts) {
    return refusal(loaded.path + ": " + partText(report.part, report.parts) + ", but " +
                   first.path + " is a part of " + std::to_string(first.report.parts));
  }
  return {};
}

// The refusal of `parts`, read and each well formed, unless they are every part of one split of
// the batch `batchPath`, whose bytes hash to `batchHash`, each once.
Refusal checkParts(const std::string& batchPath, const std::string& batchHash,
                   const std::vector<LoadedPart>& parts) {
  assert(!parts.empty());
  const LoadedPart& first = parts.front();
  std::vector<const LoadedPart*> byPart(first.report.parts + 1, nullptr);
  for (const LoadedPart& loaded : parts) {
    Refusal mismatch = partMismatch(loaded, first, batchPath, batchHash);
    if (mismatch.refused) return mismatch;
    const std::size_t part = loaded.report.part;
    assert(part >= 1 && part < byPart.size());
    if (byPart[part] != nullptr) {
      return refusal(partText(part, loaded.report.parts) +
                     " is given twice: " + byPart[part]->path + " and " + loaded.path);
    }
    byPart[part] = &loaded;
  }
  for (std::size_t part = 1; part < byPart.size(); ++part) {
    if (byPart[part] == nullptr) return refusal(partText(part, first.report.parts) + " is missing");
  }
  return {};
}

// The refusal of `parts` unless the pairs they record are every pair of the batch `batchPath`
// of `pairCount` pairs, each once. `byNumber` gets every recorded pair by its number.
Refusal checkPairNumbers(const std::string& batchPath, std::size_t pairCount,
                         const std::vector<LoadedPart>& parts,
                         std::vector<const RecordedPair*>& byNumber) {
  byNumber.assign(pairCount + 1, nullptr);
  std::vector<const LoadedPart*> holder(pairCount + 1, nullptr);
  for (const LoadedPart& loaded : parts) {
    for (const RecordedPair& pair : loaded.report.pairs) {
      if (pair.number > pairCount) {
        return refusal(loaded.path + ": pair " + std::to_string(pair.number) + ", but " +
                       batchPath + " has " + std::to_string(pairCount) + " pairs");
      }
      if (byNumber[pair.number] != nullptr) {
        return refusal(pairText(pair.number) + " is in two part reports: " +
                       holder[pair.number]->path + " and " + loaded.path);
      }
      byNumber[pair.number] = &pair;
      holder[pair.number] = &loaded;
    }
  }
  for (std::size_t number = 1; number <= pairCount; ++number) {
    if (byNumber[number] == nullptr) return refusal(pairText(number) + " is in no part report");
  }
  return {};
}

// What a part's pairs did to one of its files, in batch order, so far.
struct FileFlow {
  const RecordedPair* writer = nullptr;       // the last pair that changed it
  const RecordedPair* firstReader = nullptr;  // the first pair that read it before any change
  std::string_view original;                  // what that pair read
};

// The check of what one part's pairs read and wrote, pair by pair in batch order.
class FlowCheck {
 public:
  FlowCheck(const LoadedPart& loaded, const std::vector<std::string>& inputs,
            std::map<std::string_view, const RecordedPair*>& originals)
      : loaded_(loaded),
        inputs_(inputs),
        originals_(originals),
        part_(partText(loaded.report.part, loaded.report.parts)),
        rerun_("run part " + std::to_string(loaded.report.part) + " again"),
        restore_("restore it as it was before the run, then " + rerun_) {}

  // The refusal of what `pair` read, against what the pairs before it read and wrote.
  Refusal checkRead(const RecordedPair& pair) {
    const bool known = !pair.input.empty() && pair.input != kUnknownContent;
    if (!known || pair.inputFile == 0) return {};
    FileFlow& file = files_[pair.inputFile];
    if (file.writer != nullptr) {
      if (file.writer->output != kUnknownContent && file.writer->output != pair.input) {
        return refuse(pair, "other than", *file.writer, " wrote it; " + rerun_);
      }
      return {};
    }
    if (file.firstReader == nullptr) {
      file.firstReader = &pair;
      file.original = pair.input;
    } else if (file.original != pair.input) {
      return refuse(pair, "other than", *file.firstReader, " read it; " + restore_);
    }
    const RecordedPair* first = originals_.emplace(inputs_[pair.number], &pair).first->second;
    if (first->input != pair.input) {
      return refuse(pair, "other than", *first, " read it; " + restore_);
    }
    return {};
  }

  // The refusal of what `pair` wrote, against what the pairs before it read; records it.
  Refusal checkWrite(const RecordedPair& pair) {
    if (pair.output.empty() || pair.outputFile == 0) return {};
    FileFlow& file = files_[pair.outputFile];
    // The pairs after it read what it wrote, refused or not.
    const bool stale = file.firstReader != nullptr && pair.output == file.original;
    const RecordedPair* reader = file.firstReader;
    file.writer = &pair;
    if (stale) return refuse(*reader, "as", pair, ", later in the batch, writes it; " + restore_);
    return {};
  }

 private:
  Refusal refuse(const RecordedPair& reader, const char* how, const RecordedPair& other,
                 const std::string& then) const {
    return refusal(loaded_.path + ": " + part_ + ": " + pairText(reader.number) + " read " +
                   inputs_[reader.number] + " " + how + " " + pairText(other.number) + then);
  }

  const LoadedPart& loaded_;
  const std::vector<std::string>& inputs_;
  std::map<std::string_view, const RecordedPair*>& originals_;
  const std::string part_;
  const std::string rerun_;
  const std::string restore_;
  std::map<std::size_t, FileFlow> files_;
};

// The refusal of a part whose pairs did not read what one run of the batch reads. In one run a
// pair reads what the last earlier pair wrote to the file, or, before any wrote it, what the
// file held when the run began, the same for every such pair, and never what a later pair
// writes to it: that is an output put there before this run (an earlier try of the part, a run
// before), and the part read the file that pair replaces. `inputs` are the batch's input paths,
// by pair number. `originals` holds, by input path, the first pair of the parts checked so far
// that read it before any pair wrote it: pairs of other parts read one name in one folder, and
// so one file, and must agree on it too. Every file read other than one run reads it gets its
// refusal, the first found for it, in `refusals`, so that all of them can be restored at once.
void checkFlow(const LoadedPart& loaded, const std::vector<std::string>& inputs,
               std::map<std::string_view, const RecordedPair*>& originals,
               std::vector<Refusal>& refusals) {
  std::vector<const RecordedPair*> inOrder;
  for (const RecordedPair& pair : loaded.report.pairs) inOrder.push_back(&pair);
  std::sort(inOrder.begin(), inOrder.end(),
            [](const RecordedPair* a, const RecordedPair* b) { return a->number < b->number; });
  FlowCheck check(loaded, inputs, originals);
  std::set<std::size_t> refusedFiles;
  for (const RecordedPair* pair : inOrder) {
    const Refusal staleRead = check.checkRead(*pair);
    if (staleRead.refused && refusedFiles.insert(pair->inputFile).second) {
      refusals.push_back(staleRead);
    }
    const Refusal staleWrite = check.checkWrite(*pair);
    if (staleWrite.refused && refusedFiles.insert(pair->outputFile).second) {
      refusals.push_back(staleWrite);
    }
  }
}

int refuse(std::FILE* errors, const std::string& why) {
  printToolError(errors, kParallelTool, why);
  return 1;
}

// A batch as the merge reads it, in one pass.
struct MergedBatch {
  int error = 0;  // 0, or the errno of the failure to read it to its end
  std::size_t pairCount = 0;
  std::vector<std::string> inputs;  // by pair number, from 1
  std::string digest;               // the SHA-256 of its bytes
};

MergedBatch readMergedBatch(const std::string& path) {
  MergedBatch read;
  BatchFile batch;
  read.error = batch.open(path);
  if (read.error != 0) return read;
  read.inputs.assign(1, "");
  BatchPair pair;
  while (batch.next(pair)) {
    ++read.pairCount;
    read.inputs.push_back(pair.input);
  }
  const BatchTail tail = batch.finish();
  read.error = tail.error;
  read.digest = tail.digest;
  return read;
}

}  // namespace

int mergeParts(const std::string& batchPath, const std::vector<std::string>& reportPaths,
               std::FILE* console, std::FILE* errors) {
  const MergedBatch batch = readMergedBatch(batchPath);
  if (batch.error != 0) {
    return refuse(errors,
                  batchPath + ": cannot read the batch file (" + reasonText(batch.error) + ")");
  }
  const std::size_t pairCount = batch.pairCount;

  std::vector<LoadedPart> parts(reportPaths.size());
  for (std::size_t i = 0; i < reportPaths.size(); ++i) {
    const Refusal unread = loadPart(reportPaths[i], parts[i]);
    if (unread.refused) return refuse(errors, unread.why);
  }
  std::vector<const RecordedPair*> byNumber;
  Refusal split = checkParts(batchPath, batch.digest, parts);
  if (!split.refused) split = checkPairNumbers(batchPath, pairCount, parts, byNumber);
  if (split.refused) return refuse(errors, split.why);
  std::map<std::string_view, const RecordedPair*> originals;
  std::vector<Refusal> stale;
  for (const LoadedPart& loaded : parts) checkFlow(loaded, batch.inputs, originals, stale);
  for (const Refusal& file : stale) printToolError(errors, kParallelTool, file.why);
  if (!stale.empty()) return 1;

  printBanner(console);
  std::int64_t pairsDone = 0;
  for (std::size_t number = 1; number <= pairCount; ++number) {
    for (const std::string_view line : byNumber[number]->lines) writeReportLine(console, line);
    if (byNumber[number]->completed) ++pairsDone;
  }
  writeReportLine(console, closingLine(pairsDone));
  return 0;
}

}  // namespace tessmend
