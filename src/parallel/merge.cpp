#include "parallel/merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string_view>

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

bool readWholeFile(const std::string& path, std::string& bytes, int& error) {
  FileHandle file = openForReading(path, error);
  if (!file) return false;
  bytes.clear();
  std::size_t got = 0;
  do {
    const std::size_t size = bytes.size();
    bytes.resize(size + kBatchBlockSize);
    errno = 0;
    got = std::fread(&bytes[size], 1, kBatchBlockSize, file.get());
    bytes.resize(size + got);
  } while (got == kBatchBlockSize);
  if (std::ferror(file.get())) {
    error = errnoOr(EIO);
    return false;
  }
  return true;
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

// One part report as read, with the bytes its lines point into.
struct LoadedPart {
  std::string path;
  std::string bytes;
  PartReport report;
};

// Reads and checks one report on its own; returns the refusal, or "" when it may be merged.
std::string loadPart(const std::string& path, LoadedPart& loaded) {
  loaded.path = path;
  int error = 0;
  if (!readWholeFile(path, loaded.bytes, error)) {
    return path + ": cannot read the part report (" + reasonText(error) + ")";
  }
  std::size_t stop = 0;
  switch (scanPartReport(loaded.bytes, loaded.report, stop)) {
    case PartScan::kComplete:
      return "";
    case PartScan::kNotPartReport:
      if (loaded.bytes.compare(0, kOptionlessPartReportMagic.size(), kOptionlessPartReportMagic) ==
          0) {
        return path + ": a part report of an earlier tessmend-parallel, which does not tell how " +
               "its part was run: run the part again";
      }
      if (loaded.bytes.compare(0, kFlowlessPartReportMagic.size(), kFlowlessPartReportMagic) == 0) {
        return path + ": a part report of an earlier tessmend-parallel, which does not tell what " +
               "its pairs read and wrote: run the part again";
      }
      return path + ": not a part report";
    case PartScan::kAltered:
      return path + ": the records of " + partText(loaded.report.part, loaded.report.parts) +
             " do not match their digest: the report was changed after its part wrote it; run " +
             "the part again";
    case PartScan::kCutShort:
      return path + ": cut short at byte " + std::to_string(stop) +
             ": the part did not run to its end";
    case PartScan::kMalformed:
      break;
  }
  return path + ": malformed record at byte " + std::to_string(stop);
}

// The refusal of a merge of `parts`, read and each well formed, for the batch of `pairCount`
// pairs whose bytes hash to `batchHash`; "" when they may be merged. `byNumber` gets every
// recorded pair by its number.
std::string checkSplit(const std::string& batchPath, const std::string& batchHash,
                       std::size_t pairCount, const std::vector<LoadedPart>& parts,
                       std::vector<const RecordedPair*>& byNumber) {
  const LoadedPart& first = parts.front();
  std::vector<const LoadedPart*> byPart(first.report.parts + 1, nullptr);
  for (const LoadedPart& loaded : parts) {
    const PartReport& report = loaded.report;
    if (report.batchHash != batchHash) {
      return loaded.path + ": a part of another batch (SHA-256 " + report.batchHash + "), not of " +
             batchPath + " (SHA-256 " + batchHash + ")";
    }
    if (report.reading != first.report.reading) {
      return loaded.path + ": a part run with " + readOption(report.reading) + ", but " +
             first.path + " with " + readOption(first.report.reading);
    }
    if (report.extraFace != first.report.extraFace) {
      return loaded.path + ": a part run " + (report.extraFace ? "with" : "without") +
             " the extra face, but " + first.path + (report.extraFace ? " without" : " with") +
             " it";
    }
    if (report.parts != first.report.parts) {
      return loaded.path + ": " + partText(report.part, report.parts) + ", but " + first.path +
             " is a part of " + std::to_string(first.report.parts);
    }
    if (byPart[report.part] != nullptr) {
      return partText(report.part, report.parts) + " is given twice: " + byPart[report.part]->path +
             " and " + loaded.path;
    }
    byPart[report.part] = &loaded;
  }
  for (std::size_t part = 1; part < byPart.size(); ++part) {
    if (byPart[part] == nullptr) return partText(part, first.report.parts) + " is missing";
  }

  byNumber.assign(pairCount + 1, nullptr);
  std::vector<const LoadedPart*> holder(pairCount + 1, nullptr);
  for (const LoadedPart& loaded : parts) {
    for (const RecordedPair& pair : loaded.report.pairs) {
      if (pair.number > pairCount) {
        return loaded.path + ": pair " + std::to_string(pair.number) + ", but " + batchPath +
               " has " + std::to_string(pairCount) + " pairs";
      }
      if (byNumber[pair.number] != nullptr) {
        return pairText(pair.number) + " is in two part reports: " + holder[pair.number]->path +
               " and " + loaded.path;
      }
      byNumber[pair.number] = &pair;
      holder[pair.number] = &loaded;
    }
  }
  for (std::size_t number = 1; number <= pairCount; ++number) {
    if (byNumber[number] == nullptr) return pairText(number) + " is in no part report";
  }
  return "";
}

// What a part's pairs did to one of its files, in batch order, so far.
struct FileFlow {
  const RecordedPair* writer = nullptr;       // the last pair that changed it
  const RecordedPair* firstReader = nullptr;  // the first pair that read it before any change
  std::string_view original;                  // what that pair read
};

// The refusal of a part whose pairs did not read what one run of the batch reads, or "". In one
// run a pair reads what the last earlier pair wrote to the file, or, before any wrote it, what
// the file held when the run began, the same for every such pair, and never what a later pair
// writes to it: that is an output put there before this run (an earlier try of the part, a run
// before), and the part read the file that pair replaces. `inputs` are the batch's input paths,
// by pair number. `originals` holds, by input path, the first pair of the parts checked so far
// that read it before any pair wrote it: pairs of other parts read one name in one folder, and
// so one file, and must agree on it too.
std::string checkFlow(const LoadedPart& loaded, const std::vector<std::string>& inputs,
                      std::map<std::string_view, const RecordedPair*>& originals) {
  std::vector<const RecordedPair*> inOrder;
  for (const RecordedPair& pair : loaded.report.pairs) inOrder.push_back(&pair);
  std::sort(inOrder.begin(), inOrder.end(),
            [](const RecordedPair* a, const RecordedPair* b) { return a->number < b->number; });
  const std::string part = partText(loaded.report.part, loaded.report.parts);
  const std::string rerun = "run part " + std::to_string(loaded.report.part) + " again";
  const std::string restore = "restore it as it was before the run, then " + rerun;
  const auto refusal = [&](const RecordedPair& reader, const char* how, const RecordedPair& other,
                           const std::string& then) {
    return loaded.path + ": " + part + ": " + pairText(reader.number) + " read " +
           inputs[reader.number] + " " + how + " " + pairText(other.number) + then;
  };
  std::map<std::size_t, FileFlow> files;
  for (const RecordedPair* pair : inOrder) {
    const bool known = !pair->input.empty() && pair->input != kUnknownContent;
    if (known && pair->inputFile != 0) {
      FileFlow& file = files[pair->inputFile];
      if (file.writer != nullptr) {
        if (file.writer->output != kUnknownContent && file.writer->output != pair->input) {
          return refusal(*pair, "other than", *file.writer, " wrote it; " + rerun);
        }
      } else if (file.firstReader == nullptr) {
        file.firstReader = pair;
        file.original = pair->input;
      } else if (file.original != pair->input) {
        return refusal(*pair, "other than", *file.firstReader, " read it; " + restore);
      }
      if (file.writer == nullptr) {
        const auto first = originals.emplace(inputs[pair->number], pair).first->second;
        if (first->input != pair->input) {
          return refusal(*pair, "other than", *first, " read it; " + restore);
        }
      }
    }
    if (!pair->output.empty() && pair->outputFile != 0) {
      FileFlow& file = files[pair->outputFile];
      if (file.firstReader != nullptr && pair->output == file.original) {
        return refusal(*file.firstReader, "as", *pair,
                       ", later in the batch, writes it; " + restore);
      }
      file.writer = pair;
    }
  }
  return "";
}

int refuse(std::FILE* errors, const std::string& why) {
  printToolError(errors, kParallelTool, why);
  return 1;
}

// Reads the batch at `path` in one pass: how many pairs it has, their inputs by pair number
// (from 1) and the digest of its bytes. False with `error` set when it cannot be read to its end.
bool countPairs(const std::string& path, std::size_t& pairCount, std::vector<std::string>& inputs,
                std::string& digest, int& error) {
  BatchFile batch;
  if (!batch.open(path, error)) return false;
  pairCount = 0;
  inputs.assign(1, "");
  BatchPair pair;
  while (batch.next(pair)) {
    ++pairCount;
    inputs.push_back(pair.input);
  }
  BatchTail tail;
  if (!batch.finish(tail, error)) return false;
  digest = tail.digest;
  return true;
}

}  // namespace

int mergeParts(const std::string& batchPath, const std::vector<std::string>& reportPaths,
               std::FILE* console, std::FILE* errors) {
  std::string batchHash;
  std::size_t pairCount = 0;
  std::vector<std::string> inputs;
  int error = 0;
  if (!countPairs(batchPath, pairCount, inputs, batchHash, error)) {
    return refuse(errors, batchPath + ": cannot read the batch file (" + reasonText(error) + ")");
  }

  std::vector<LoadedPart> parts(reportPaths.size());
  for (std::size_t i = 0; i < reportPaths.size(); ++i) {
    const std::string refusal = loadPart(reportPaths[i], parts[i]);
    if (!refusal.empty()) return refuse(errors, refusal);
  }
  std::vector<const RecordedPair*> byNumber;
  const std::string refusal = checkSplit(batchPath, batchHash, pairCount, parts, byNumber);
  if (!refusal.empty()) return refuse(errors, refusal);
  std::map<std::string_view, const RecordedPair*> originals;
  for (const LoadedPart& loaded : parts) {
    const std::string stale = checkFlow(loaded, inputs, originals);
    if (!stale.empty()) return refuse(errors, stale);
  }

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
