// One pair of a batch run: its checks, its conversion and its report lines.
#pragma once

#include <tessmend/convert.h>

#include <cstdint>
#include <string>

#include "batch/named_file.h"
#include "batch/try_fence.h"
#include "platform/files.h"
#include "platform/interruption.h"

namespace tessmend {

// Hears a pair's report lines, each without its line end, as they come.
class ReportSink {
 public:
  virtual void line(const std::string& text) = 0;

 protected:
  ~ReportSink() = default;
};

// What every pair of a run is checked against, the same for all its threads.
struct RunSettings {
  bool extraFace = false;           // every output gets the all-zero extra face
  Reading reading = Reading::scan;  // how every input's faces are read
  bool batchKnown = false;          // batchIdentity holds the batch file's identity
  FileIdentity batchIdentity;       // no output may be written over it
  // ConversionOptions::placedFacesLimit of every input
  std::int64_t placedFacesLimit = 0;
  Pairing pairing = Pairing::inTwos;  // how every input's faces are joined
  bool keepLayers = false;            // ConversionOptions::keepLayers of every input
  // The fence of the run's try; none for a run that is not one try of several
  TryFence fence;
};

// What an output would be written over that the run must keep: the pair's own input or the
// batch file, under whatever name (./, a hard link, a symbolic link) it is given.
enum class OutputClash {
  kNone,
  kOwnInput,
  kBatchFile,
};

// The clash of writing `output` for a pair that reads `input`, as runPair asks it before it
// opens the output; the run and tessmend-check both ask it so.
OutputClash outputClash(const RunSettings& run, const NamedFile& input, const NamedFile& output);

// Opens, checks and converts one pair as a run does, giving its report lines to `report`: a
// pair whose files cannot be used safely gets one line and is skipped; a converted pair gets
// its four or five lines and the empty line after them. An input that the run's reading finds
// is not DXF gets the failure line "Error reading IN (line N is not a group code); ..." (for a
// binary drawing "byte N"), and its output is discarded as after a failed read. Returns whether the
// pair completed (what the closing count counts). `guard` hears of each temporary file; it may be
// nullptr. Pairs that touch different files may run on different threads at once, each with its own
// sink and guard.
bool runPair(const RunSettings& run, InterruptionGuard* guard, const std::string& inputPath,
             const std::string& outputPath, ReportSink& report);

// What one pair read and wrote: each the digest of the whole file (content_digest.h), "" when
// the pair did not read its input or did not change its output, or kUnknownContent when it did
// but what the file holds is not known (it is not a regular file, a read failed, or an output
// written in place is incomplete).
struct PairDigests {
  std::string input;
  std::string output;
};
constexpr const char* kUnknownContent = "?";

// runPair, which also sets `digests` (not null) to what the pair read and wrote: the input's
// bytes as the conversion reads them, and the output as it stands once put in place. Where the
// run's fence is given, every pair writes only while its try holds its turn (holdsTurn), asked
// before the output is opened and again before it is put in place; a pair whose try lost it is
// skipped or its output left unchanged, with lostTurnReason in its line.
bool runPair(const RunSettings& run, InterruptionGuard* guard, const std::string& inputPath,
             const std::string& outputPath, ReportSink& report, PairDigests* digests);

// How a pair ended, as its last report line tells: its output saved; the pair skipped before
// anything was written; a failed read or write that left the output incomplete; or one that left
// the existing output as it was.
enum class PairEnd {
  kSaved,
  kSkipped,
  kFailed,
  kUnchanged,
};

// What a run tells of one pair beyond its lines: how it ended, the counts its lines give and
// what it read and wrote.
struct PairFacts {
  PairEnd end = PairEnd::kSkipped;
  std::int64_t triangles = -1;  // the count of "Total N tris."; -1 for a skipped pair
  std::int64_t quads = -1;      // the count of "N quads saved to"; -1 unless saved
  PairDigests digests;
  bool lostTurn = false;  // the run's try lost its turn at this pair: it writes nothing more
};

// runPair, which also sets `facts` (not null) to what the pair did, its digests as the runPair
// above takes them.
bool runPair(const RunSettings& run, InterruptionGuard* guard, const std::string& inputPath,
             const std::string& outputPath, ReportSink& report, PairFacts* facts);

}  // namespace tessmend
