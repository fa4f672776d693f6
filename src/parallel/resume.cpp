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

std::string pairName(const PairPaths& pairs, std::size_t pair) {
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
  const PairPaths& pairs;
  const std::vector<PairFiles>& files;
  std::vector<const PairStatus*> recordOf;  // by pair; nullptr for a pair without a line
  CurrentDigests now;
  ResumePlan plan;
};

// For each place in `group`, the place of the next pair of the group that writes the file that
// `fileOf` gives of it, or kNone.
template <typename FileOf>
std::vector<std::size_t> nextWriters(const Planning& planning, PairGroups::Group group,
                                     FileOf fileOf) {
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

// The plan of one group, pair by pair in batch order. Each pair is taken, or converted again.
// A pair converted again that reads what it read in the earlier run writes what it wrote then,
// so the pairs after it may still be taken; once one may write otherwise (its input changed, or
// the status has no line of it), every later pair of the group is converted again.
class GroupPlan {
 public:
  GroupPlan(Planning& planning, PairGroups::Group group)
      : planning_(planning),
        group_(group),
        inputWriter_(
            nextWriters(planning, group, [](const PairFiles& files) { return files.input; })),
        outputWriter_(
            nextWriters(planning, group, [](const PairFiles& files) { return files.output; })) {}

  void plan() {
    for (std::size_t place = 0; place < group_.size(); ++place) {
      const std::size_t pair = group_[place];
      if (!diverged_ && (standsSaved(place) || leftAlone(place))) {
        planning_.plan.taken[pair] = true;
        planning_.plan.earlier[pair] = *planning_.recordOf[pair];
        if (recordOf(pair)->facts.end == PairEnd::kSaved) {
          lastTakenWriter_[planning_.files[pair].output] = pair;
        }
        continue;
      }
      checkInput(place);
      if (!readsAsBefore(pair)) diverged_ = true;
      rewritten_.insert(planning_.files[pair].output);
    }
  }

 private:
  const PairStatus* recordOf(std::size_t pair) const { return planning_.recordOf[pair]; }
  const std::string& digestNow(std::size_t file, const std::string& path) {
    return planning_.now.of(file, path);
  }

  // Whether the pair at `place` stands as the earlier run saved it. A file that a later pair
  // writes is that pair's to check, and an input that a pair converted again writes first gets
  // what it held then; an output that one writes must be written again.
  bool standsSaved(std::size_t place) {
    const std::size_t pair = group_[place];
    const PairStatus* record = recordOf(pair);
    if (record == nullptr || record->facts.end != PairEnd::kSaved) return false;
    const PairDigests& digests = record->facts.digests;
    if (!isContentDigest(digests.input) || !isContentDigest(digests.output)) return false;
    const BatchPair& batchPair = planning_.pairs[pair];
    const PairFiles& files = planning_.files[pair];
    if (rewritten_.count(files.output) != 0) return false;
    const bool inputLater = inputWriter_[place] != kNone || rewritten_.count(files.input) != 0;
    return (inputLater || digestNow(files.input, batchPair.input) == digests.input) &&
           (outputWriter_[place] != kNone ||
            digestNow(files.output, batchPair.output) == digests.output);
  }

  // Whether the pair at `place` was skipped or left its output unchanged in the earlier run,
  // and a later pair of the group writes its input or its output: that pair may have made or
  // changed since what kept it from converting, which one run does not do, so what it did then
  // stands. Where no later pair does, it is converted again, on the files as they now are.
  bool leftAlone(std::size_t place) const {
    const PairStatus* record = recordOf(group_[place]);
    return record != nullptr &&
           (record->facts.end == PairEnd::kSkipped || record->facts.end == PairEnd::kUnchanged) &&
           (inputWriter_[place] != kNone || outputWriter_[place] != kNone);
  }

  // Whether the pair, converted again, reads what it read in the earlier run: the input's digest
  // of its line, or, for a pair skipped before it read anything, an input that is still missing.
  bool readsAsBefore(std::size_t pair) {
    const PairStatus* record = recordOf(pair);
    if (record == nullptr) return false;
    const PairFiles& files = planning_.files[pair];
    if (rewritten_.count(files.input) != 0) return true;
    const std::string path = planning_.pairs[pair].input;
    const std::string& read = record->facts.digests.input;
    if (isContentDigest(read)) return digestNow(files.input, path) == read;
    return record->facts.end == PairEnd::kSkipped && read.empty() &&
           pathKind(path) == PathKind::kMissing;
  }

  // A pair converted again must read what one run gives it. Only a later pair of the group can
  // have written over that since, and only after the pair itself ran in the earlier run, whose
  // status then tells what the file held; a pair of the earlier run without a line ran last.
  void checkInput(std::size_t place) {
    const std::size_t pair = group_[place];
    const std::size_t input = planning_.files[pair].input;
    if (input == 0 || inputWriter_[place] == kNone || rewritten_.count(input) != 0) return;
    const auto taken = lastTakenWriter_.find(input);
    const PairStatus* record = recordOf(pair);
    const std::string path = planning_.pairs[pair].input;
    bool stands = true;
    if (taken != lastTakenWriter_.end()) {
      stands = digestNow(input, path) == recordOf(taken->second)->facts.digests.output;
    } else if (record != nullptr) {
      const std::string& read = record->facts.digests.input;
      stands = isContentDigest(read) ? digestNow(input, path) == read
                                     : record->facts.end == PairEnd::kSkipped && read.empty() &&
                                           pathKind(path) == PathKind::kMissing;
    }
    if (stands) return;
    planning_.plan.refusals.push_back(
        pairName(planning_.pairs, pair) + " reads " + path + ", which " +
        pairName(planning_.pairs, group_[inputWriter_[place]]) +
        ", later in the batch, writes: it may have been written over since the earlier run; "
        "restore it as it was before the run, then resume again");
  }

  Planning& planning_;
  PairGroups::Group group_;
  const std::vector<std::size_t> inputWriter_;
  const std::vector<std::size_t> outputWriter_;
  bool diverged_ = false;
  std::unordered_map<std::size_t, std::size_t> lastTakenWriter_;  // file to its pair
  std::unordered_set<std::size_t> rewritten_;  // files that pairs converted again write
};

}  // namespace

ResumePlan planResume(const PairPaths& pairs, const PairGroups& groups,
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
  for (const PairGroups::Group group : groups) GroupPlan(planning, group).plan();
  return planning.plan;
}

}  // namespace tessmend
