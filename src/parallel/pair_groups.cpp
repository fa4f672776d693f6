#include "parallel/pair_groups.h"

#include <algorithm>
#include <array>
#include <functional>
#include <queue>
#include <thread>
#include <unordered_map>
#include <utility>

#include "batch/file_key.h"
#include "batch/helper_thread.h"
#include "platform/files.h"

namespace tessmend {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// A thread of its own pays for itself only over this many pairs.
constexpr std::size_t kPairsPerThread = 64;

// Union-find over the pairs, by size, with paths halved.
class PairSets {
 public:
  explicit PairSets(std::size_t count) : parent_(count), size_(count, 1) {
    for (std::size_t i = 0; i < count; ++i) parent_[i] = i;
  }

  std::size_t find(std::size_t pair) {
    while (parent_[pair] != pair) {
      parent_[pair] = parent_[parent_[pair]];
      pair = parent_[pair];
    }
    return pair;
  }

  void unite(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
  }

 private:
  std::vector<std::size_t> parent_;
  std::vector<std::size_t> size_;
};

// What the batch does to one file.
struct FileUse {
  bool written = false;
  std::size_t readers = 0;
  std::size_t firstReader = kNone;   // a pair that reads it
  std::size_t firstToucher = kNone;  // the first pair united on it
};

// Whether reading the existing file `path` takes from it what the next read would get: a FIFO,
// a device, a socket.
bool isUsedUpByReading(const std::string& path) {
  return pathKind(path) == PathKind::kOther;
}

// The keys of the inputs and outputs of pairs[begin, end).
void keysOf(const std::vector<BatchPair>& pairs, std::size_t begin, std::size_t end,
            std::vector<PathKeys>& inputKeys, std::vector<PathKeys>& outputKeys) {
  FileKeys keys;
  for (std::size_t i = begin; i < end; ++i) {
    inputKeys[i] = keys.keysOf(pairs[i].input);
    outputKeys[i] = keys.keysOf(pairs[i].output);
  }
}

// The keys of every pair's input and output, asked on up to `threads` threads: each question
// costs a system call, and on many threads they overlap.
void askKeys(const std::vector<BatchPair>& pairs, std::size_t threads,
             std::vector<PathKeys>& inputKeys, std::vector<PathKeys>& outputKeys) {
  const std::size_t count = pairs.size();
  inputKeys.assign(count, PathKeys{});
  outputKeys.assign(count, PathKeys{});
  const std::size_t parts = std::max<std::size_t>(1, std::min(threads, count / kPairsPerThread));
  std::vector<std::thread> helpers;
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t begin = count * part / parts;
    const std::size_t end = count * (part + 1) / parts;
    startOrRunHere(helpers, [&pairs, begin, end, &inputKeys, &outputKeys] {
      keysOf(pairs, begin, end, inputKeys, outputKeys);
    });
  }
  keysOf(pairs, 0, count / parts, inputKeys, outputKeys);
  for (std::thread& helper : helpers) helper.join();
}

// The files a batch touches, each known by every key a path has for it, and what it does to
// each.
struct BatchFiles {
  std::vector<FileUse> uses;                        // by file
  std::vector<std::array<std::size_t, 4>> touched;  // by pair: input's two, output's two
};

BatchFiles noteFileUses(std::vector<PathKeys>& inputKeys, std::vector<PathKeys>& outputKeys) {
  const std::size_t count = inputKeys.size();
  BatchFiles batch;
  std::unordered_map<std::string, std::size_t> files;
  auto fileOf = [&](std::string& key) {
    if (key.empty()) return kNone;
    const auto found = files.emplace(std::move(key), batch.uses.size());
    if (found.second) batch.uses.emplace_back();
    return found.first->second;
  };
  batch.touched.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::size_t, 4>& touched = batch.touched[i];
    // A path touches the uses of both of its keys.
    touched = {fileOf(inputKeys[i].identity), fileOf(inputKeys[i].place),
               fileOf(outputKeys[i].identity), fileOf(outputKeys[i].place)};
    for (std::size_t k = 0; k < 2; ++k) {
      if (touched[k] == kNone) continue;
      FileUse& input = batch.uses[touched[k]];
      if (input.readers++ == 0) input.firstReader = i;
    }
    for (std::size_t k = 2; k < 4; ++k) {
      if (touched[k] != kNone) batch.uses[touched[k]].written = true;
    }
  }
  return batch;
}

// A file that several pairs read and every read uses up binds them as a written one does.
void markUsedUpInputs(const std::vector<BatchPair>& pairs, std::vector<FileUse>& uses) {
  for (FileUse& use : uses) {
    if (!use.written && use.readers > 1 && isUsedUpByReading(pairs[use.firstReader].input)) {
      use.written = true;
    }
  }
}

// Unites each pair with the first pair that touched each written file it touches.
PairSets uniteOnWrittenFiles(BatchFiles& batch) {
  const std::size_t count = batch.touched.size();
  PairSets sets(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (const std::size_t file : batch.touched[i]) {
      if (file == kNone) continue;
      FileUse& use = batch.uses[file];
      if (!use.written) continue;
      if (use.firstToucher == kNone) {
        use.firstToucher = i;
      } else {
        sets.unite(i, use.firstToucher);
      }
    }
  }
  return sets;
}

// The sets as groups, each in batch order, in order of their first pair.
PairGroups groupsOf(PairSets& sets, std::size_t count) {
  PairGroups groups;
  std::vector<std::size_t> groupOfRoot(count, kNone);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t& group = groupOfRoot[sets.find(i)];
    if (group == kNone) {
      group = groups.size();
      groups.emplace_back();
    }
    groups[group].push_back(i);
  }
  return groups;
}

// Each pair's input and output as one number a file: the keys of one path are one file.
std::vector<PairFiles> numberFiles(const BatchFiles& batch) {
  PairSets files(batch.uses.size());
  for (const std::array<std::size_t, 4>& touched : batch.touched) {
    for (std::size_t k = 0; k < 4; k += 2) {
      if (touched[k] != kNone && touched[k + 1] != kNone) files.unite(touched[k], touched[k + 1]);
    }
  }
  const auto numberOf = [&files](std::size_t identity, std::size_t place) -> std::size_t {
    const std::size_t use = identity != kNone ? identity : place;
    return use == kNone ? 0 : files.find(use) + 1;
  };
  std::vector<PairFiles> numbers(batch.touched.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::array<std::size_t, 4>& touched = batch.touched[i];
    numbers[i].input = numberOf(touched[0], touched[1]);
    numbers[i].output = numberOf(touched[2], touched[3]);
  }
  return numbers;
}

PairGroups groupAndNumber(const std::vector<BatchPair>& pairs, std::size_t threads,
                          std::vector<PairFiles>* files) {
  std::vector<PathKeys> inputKeys;
  std::vector<PathKeys> outputKeys;
  askKeys(pairs, threads, inputKeys, outputKeys);
  BatchFiles batch = noteFileUses(inputKeys, outputKeys);
  markUsedUpInputs(pairs, batch.uses);
  if (files != nullptr) *files = numberFiles(batch);
  PairSets sets = uniteOnWrittenFiles(batch);
  return groupsOf(sets, pairs.size());
}

}  // namespace

PairGroups groupPairs(const std::vector<BatchPair>& pairs, std::size_t threads) {
  return groupAndNumber(pairs, threads, nullptr);
}

PairGroups groupPairs(const std::vector<BatchPair>& pairs, std::size_t threads,
                      std::vector<PairFiles>& files) {
  return groupAndNumber(pairs, threads, &files);
}

namespace {

// A ring of `group`: the pairs of a cycle of its files, each pair an edge from its input to its
// output, found by a depth-first walk; empty when there is none.
std::vector<std::size_t> ringOf(const std::vector<std::size_t>& group,
                                const std::vector<PairFiles>& files) {
  std::unordered_map<std::size_t, std::vector<std::size_t>> leaving;  // file to pairs reading it
  for (const std::size_t pair : group) {
    const PairFiles& pairFiles = files[pair];
    if (pairFiles.input != 0 && pairFiles.output != 0 && pairFiles.input != pairFiles.output) {
      leaving[pairFiles.input].push_back(pair);
    }
  }
  enum class Mark { kNew, kOnPath, kDone };
  std::unordered_map<std::size_t, Mark> marks;
  // The walk's path: each file with the pair it left by, and how many of its pairs were tried.
  struct Step {
    std::size_t file;
    std::size_t next;
    std::size_t pair;  // the pair that led here, kNone at the start
  };
  for (const std::size_t first : group) {
    const std::size_t start = files[first].input;
    if (leaving.count(start) == 0 || marks[start] != Mark::kNew) continue;
    std::vector<Step> path = {{start, 0, kNone}};
    marks[start] = Mark::kOnPath;
    while (!path.empty()) {
      Step& step = path.back();
      const auto found = leaving.find(step.file);
      if (found == leaving.end() || step.next == found->second.size()) {
        marks[step.file] = Mark::kDone;
        path.pop_back();
        continue;
      }
      const std::size_t pair = found->second[step.next++];
      const std::size_t to = files[pair].output;
      Mark& mark = marks[to];
      if (mark == Mark::kOnPath) {
        std::vector<std::size_t> ring = {pair};
        for (std::size_t i = path.size(); path[i - 1].file != to; --i)
          ring.push_back(path[i - 1].pair);
        std::sort(ring.begin(), ring.end());
        return ring;
      }
      if (mark == Mark::kNew) {
        mark = Mark::kOnPath;
        path.push_back({to, 0, pair});
      }
    }
  }
  return {};
}

}  // namespace

PairGroups ringsOf(const PairGroups& groups, const std::vector<PairFiles>& files) {
  PairGroups rings;
  for (const std::vector<std::size_t>& group : groups) {
    std::vector<std::size_t> ring = ringOf(group, files);
    if (!ring.empty()) rings.push_back(std::move(ring));
  }
  return rings;
}

PairGroups groupsOfPart(const PairGroups& groups, std::size_t part, std::size_t parts) {
  PairGroups chosen;
  if (parts == 0 || part == 0 || part > parts) return chosen;
  // The parts by their load and then their number, the lightest and lowest on top.
  using Load = std::pair<std::size_t, std::size_t>;
  std::priority_queue<Load, std::vector<Load>, std::greater<Load>> lightest;
  for (std::size_t p = 1; p <= parts; ++p) lightest.push({0, p});
  for (const std::vector<std::size_t>& group : groups) {
    Load taker = lightest.top();
    lightest.pop();
    if (taker.second == part) chosen.push_back(group);
    taker.first += group.size();
    lightest.push(taker);
  }
  return chosen;
}

}  // namespace tessmend
