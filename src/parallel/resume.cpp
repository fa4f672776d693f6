#include "parallel/resume.h"

#include <cassert>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "batch/content_digest.h"
#include "platform/files.h"

namespace tessmend {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::string pairName(const std::vector<BatchPair>& pairs, std::size_t pair) {
  return "pair " + std::to_string(pair + 1) + " (batch line " + std::to_string(pairs[pair].line) +
         ")";
}

// The digests of the batch's files as they stand now, each file read once; "" for one that is
// not a regular file or cannot be read whole.
class CurrentDigests {
 public:
  const std::string& of(std::size_t file, const std::string& path) {
    const auto found = digests_.find(file);
    if (found != digests_.end()) return found->second;
    std::string digest;
    int error = 0;
    if (pathKind(path) == PathKind::kRegular) {
      FileHandle handle = openForReading(path, error);
      if (handle && !digestToEnd(handle.get(), digest)) digest.clear();
    }
    return digests_.emplace(file, std::move(digest)).first->second;
  }

 private:
  std::unordered_map<std::size_t, std::string> digests_;
};

// What the planning of every group shares.
struct Planning {
  const std::vector<BatchPair>& pairs;
  const std::vector<PairFiles>& files;
  std::vector<const PairStatus*> recordOf;  // by pair; nullptr for a pair without a line
  CurrentDigests now;
  ResumePlan plan;
};

// For each place in `group`, the place of the next pair of the group that writes the file that
// `fileOf` gives of it, or kNone.
template <typename FileOf>
std::vector<std::size_t> nextWriters(const Planning& planning,
                                     const std::vector<std::size_t>& group, FileOf fileOf) {
  std::vector<std::size_t> next(group.size(), kNone);
  std::unordered_map<std::size_t, std::size_t> writer;  // file to the nearest later place
  for (std::size_t i = group.size(); i-- > 0;) {
    const std::size_t file = fileOf(planning.files[group[i]]);
    if (file != 0) {
      const auto found = writer.find(file);
      if (found != writer.end()) next[i] = found->second;
    }
    if (planning.files[group[i]].output != 0) writer[planning.files[group[i]].output] = i;
  }
  return next;
}

// Whether the pair at `place` stands as the earlier run saved it: a file that a later pair
// writes is that pair's to check.
bool standsSaved(Planning& planning, std::size_t pair, bool inputWrittenLater,
                 bool outputWrittenLater) {
  const PairStatus* record = planning.recordOf[pair];
  if (record == nullptr || record->facts.end != PairEnd::kSaved) return false;
  const PairDigests& digests = record->facts.digests;
  if (!isContentDigest(digests.input) || !isContentDigest(digests.output)) return false;
  const BatchPair& batchPair = planning.pairs[pair];
  const PairFiles& files = planning.files[pair];
  return (inputWrittenLater || planning.now.of(files.input, batchPair.input) == digests.input) &&
         (outputWrittenLater || planning.now.of(files.output, batchPair.output) == digests.output);
}

void planGroup(Planning& planning, const std::vector<std::size_t>& group) {
  const std::vector<std::size_t> inputWriter =
      nextWriters(planning, group, [](const PairFiles& files) { return files.input; });
  const std::vector<std::size_t> outputWriter =
      nextWriters(planning, group, [](const PairFiles& files) { return files.output; });
  std::size_t redoFrom = 0;
  std::unordered_map<std::size_t, std::size_t> lastTakenWriter;  // file to its pair
  while (redoFrom < group.size() &&
         standsSaved(planning, group[redoFrom], inputWriter[redoFrom] != kNone,
                     outputWriter[redoFrom] != kNone)) {
    const std::size_t pair = group[redoFrom];
    planning.plan.taken[pair] = true;
    planning.plan.earlier[pair] = *planning.recordOf[pair];
    lastTakenWriter[planning.files[pair].output] = pair;
    ++redoFrom;
  }
  // A pair converted again must read what one run gives it. Only a later pair of the group can
  // have written over that since, and only after the pair itself ran in the earlier run, whose
  // status then holds what the file held; a pair of the earlier run without a line ran last.
  std::unordered_set<std::size_t> rewritten;  // files that pairs converted again write first
  for (std::size_t i = redoFrom; i < group.size(); ++i) {
    const std::size_t pair = group[i];
    const std::size_t input = planning.files[pair].input;
    if (input != 0 && inputWriter[i] != kNone && rewritten.count(input) == 0) {
      const auto taken = lastTakenWriter.find(input);
      const PairStatus* record = planning.recordOf[pair];
      std::string expected;
      bool known = true;
      if (taken != lastTakenWriter.end()) {
        expected = planning.recordOf[taken->second]->facts.digests.output;
      } else if (record != nullptr) {
        expected = record->facts.digests.input;
        known = isContentDigest(expected);
      }
      const BatchPair& batchPair = planning.pairs[pair];
      if (!known || (!expected.empty() && planning.now.of(input, batchPair.input) != expected)) {
        planning.plan.refusals.push_back(
            pairName(planning.pairs, pair) + " reads " + batchPair.input + ", which " +
            pairName(planning.pairs, group[inputWriter[i]]) +
            ", later in the batch, writes: it may have been written over since the earlier run; "
            "restore it as it was before the run, then resume again");
      }
    }
    rewritten.insert(planning.files[pair].output);
  }
}

}  // namespace

ResumePlan planResume(const std::vector<BatchPair>& pairs, const PairGroups& groups,
                      const std::vector<PairFiles>& files,
                      const std::vector<PairStatus>& recorded) {
  assert(files.size() == pairs.size());
  Planning planning{pairs, files, std::vector<const PairStatus*>(pairs.size(), nullptr), {}, {}};
  planning.plan.taken.assign(pairs.size(), false);
  planning.plan.earlier.resize(pairs.size());
  for (const PairStatus& record : recorded) {
    const std::size_t pair = record.pair - 1;
    if (pair >= pairs.size() || pairs[pair].input != record.input ||
        pairs[pair].output != record.output || pairs[pair].line != record.inputLine) {
      planning.plan.refusals.push_back("pair " + std::to_string(record.pair) + " (batch line " +
                                       std::to_string(record.inputLine) +
                                       ") is not the batch's: resume from a status file of this "
                                       "batch");
      return planning.plan;
    }
    planning.recordOf[pair] = &record;
  }
  for (const std::vector<std::size_t>& group : groups) planGroup(planning, group);
  return planning.plan;
}

}  // namespace tessmend
