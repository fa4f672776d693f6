#include "parallel/pair_groups.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <queue>
#include <thread>
#include <unordered_map>
#include <utility>

#include "batch/file_key.h"
#include "batch/helper_thread.h"
#include "platform/files.h"

namespace tessmend {

PairPaths::PairPaths(const std::vector<BatchPair>& pairs) {
  for (const BatchPair& pair : pairs) add(pair);
  trim();
}

void PairPaths::trim() {
  text_.shrink_to_fit();
  ends_.shrink_to_fit();
  lines_.shrink_to_fit();
  outputLinesRead_.shrink_to_fit();
}

void PairPaths::add(const BatchPair& pair) {
  text_ += pair.input;
  ends_.push_back(text_.size());
  text_ += pair.output;
  ends_.push_back(text_.size());
  lines_.push_back(pair.line);
  outputLinesRead_.push_back(pair.outputLineRead);
}

BatchPair PairPaths::operator[](std::size_t pair) const {
  BatchPair batchPair;
  batchPair.input = std::string(input(pair));
  batchPair.output = std::string(output(pair));
  batchPair.line = lines_[pair];
  batchPair.outputLineRead = outputLinesRead_[pair];
  return batchPair;
}

PairGroups::PairGroups(std::initializer_list<std::initializer_list<std::size_t>> groups) {
  for (const std::initializer_list<std::size_t>& group : groups) {
    startGroup();
    for (const std::size_t pair : group) addPair(pair);
  }
}

void PairGroups::addGroup(Group group) {
  startGroup();
  for (const std::size_t pair : group) addPair(pair);
}

namespace {

// A thread of its own pays for itself only over this many pairs.
constexpr std::size_t kPairsPerThread = 64;
// The keys a pair touches: its input's identity and place, then its output's.
constexpr std::size_t kKeysPerPair = 4;

// Texts each kept once, known by a number from 0 in the order they came: an open-addressing
// table of numbers over one block of text.
template <typename Index>
class TextSet {
 public:
  static constexpr Index kNone = std::numeric_limits<Index>::max();

  // The number of `text`, added if new.
  Index numberOf(std::string_view text) {
    if (4 * (ends_.size() + 1) > 3 * slots_.size()) {
      rehash(std::max<std::size_t>(64, 2 * slots_.size()));
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>()(text) & mask;; slot = (slot + 1) & mask) {
      Index& number = slots_[slot];
      if (number == kNone) {
        number = static_cast<Index>(ends_.size());
        text_ += text;
        ends_.push_back(text_.size());
        return number;
      }
      if (textOf(number) == text) return number;
    }
  }

  std::size_t size() const { return ends_.size(); }

  // Makes room for `count` texts of `bytes` in all, at once: room the texts do not fill is never
  // touched, and no growth copies what is kept.
  void reserve(std::size_t count, std::size_t bytes) {
    text_.reserve(bytes);
    ends_.reserve(count);
    std::size_t slots = 64;
    while (3 * slots < 4 * (count + 1)) slots *= 2;
    if (slots > slots_.size()) rehash(slots);
  }

 private:
  std::string_view textOf(Index number) const {
    const std::size_t begin = number == 0 ? 0 : ends_[number - 1];
    return std::string_view(text_).substr(begin, ends_[number] - begin);
  }

  // Lays the numbers out again in `count` slots, a power of two.
  void rehash(std::size_t count) {
    std::vector<Index> slots(count, kNone);
    const std::size_t mask = slots.size() - 1;
    for (Index number = 0; number < ends_.size(); ++number) {
      std::size_t slot = std::hash<std::string_view>()(textOf(number)) & mask;
      while (slots[slot] != kNone) slot = (slot + 1) & mask;
      slots[slot] = number;
    }
    slots_.swap(slots);
  }

  std::string text_;
  std::vector<std::size_t> ends_;
  std::vector<Index> slots_;  // a power of two of them, at most three quarters taken
};

// The keys of a batch's files, each kept once: the text up to a key's last '/' (a folder's
// identity, mostly) is kept once among the prefixes, and a key is its prefix's number and the
// rest of its text. Numbers go to keys in the order they come, which threads make any order.
template <typename Index>
class KeyNumbers {
 public:
  Index numberOf(const std::string& key) {
    const std::size_t cut = key.rfind('/') + 1;  // 0 without one
    const Index prefix = prefixes_.numberOf(std::string_view(key).substr(0, cut));
    coded_.assign(reinterpret_cast<const char*>(&prefix), sizeof prefix);
    coded_.append(key, cut, std::string::npos);
    return keys_.numberOf(coded_);
  }

  std::size_t size() const { return keys_.size(); }

  // Makes room for `count` keys of paths of `bytes` in all.
  void reserve(std::size_t count, std::size_t bytes) {
    keys_.reserve(count, bytes + count * sizeof(Index));
  }

 private:
  TextSet<Index> prefixes_;
  TextSet<Index> keys_;
  std::string coded_;
};

// Union-find over the pairs, by size, with paths halved.
template <typename Index>
class PairSets {
 public:
  explicit PairSets(std::size_t count) : parent_(count), size_(count, 1) {
    for (std::size_t i = 0; i < count; ++i) parent_[i] = static_cast<Index>(i);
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
    parent_[b] = static_cast<Index>(a);
    size_[a] += size_[b];
  }

 private:
  std::vector<Index> parent_;
  std::vector<Index> size_;
};

// What the batch does to one file, known by one key.
template <typename Index>
struct FileUse {
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  Index firstReader = kNone;   // a pair that reads it
  Index firstToucher = kNone;  // the first pair united on it
  bool written = false;
  bool readTwice = false;  // by two pairs, or by one pair's two keys
};

// Whether reading the existing file `path` takes from it what the next read would get: a FIFO,
// a device, a socket.
bool isUsedUpByReading(std::string_view path) {
  return pathKind(std::string(path)) == PathKind::kOther;
}

// Each pair's keys by number, kKeysPerPair a pair (FileUse::kNone for a key a path lacks), the
// numbers given in order of a key's first use in the batch.
template <typename Index>
class BatchKeys {
 public:
  static constexpr Index kNone = FileUse<Index>::kNone;

  // Asks the keys of every pair of `pairs`, on up to `threads` threads: each question costs a
  // system call, and on many threads they overlap.
  BatchKeys(const PairPaths& pairs, std::size_t threads) : keys_(kKeysPerPair * pairs.size()) {
    const std::size_t count = pairs.size();
    // Every path has a place, and few an identity too.
    numbers_.reserve(2 * count, pairs.textSize());
    const std::size_t parts = std::max<std::size_t>(1, std::min(threads, count / kPairsPerThread));
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < parts; ++part) {
      const std::size_t begin = count * part / parts;
      const std::size_t end = count * (part + 1) / parts;
      startOrRunHere(helpers, [this, &pairs, begin, end] { ask(pairs, begin, end); });
    }
    ask(pairs, 0, count / parts);
    for (std::thread& helper : helpers) helper.join();
    numberInBatchOrder();
  }

  // The numbers of pair `pair`'s keys.
  const Index* of(std::size_t pair) const { return &keys_[kKeysPerPair * pair]; }
  std::size_t fileCount() const { return files_; }

 private:
  void ask(const PairPaths& pairs, std::size_t begin, std::size_t end) {
    // The keys of a run of pairs are asked, then numbered under the lock in one go, so that the
    // threads seldom wait for each other.
    constexpr std::size_t kRun = 256;
    FileKeys keys;
    std::vector<PathKeys> asked;
    for (std::size_t first = begin; first < end; first += kRun) {
      const std::size_t last = std::min(end, first + kRun);
      asked.clear();
      for (std::size_t i = first; i < last; ++i) {
        asked.push_back(keys.keysOf(std::string(pairs.input(i))));
        asked.push_back(keys.keysOf(std::string(pairs.output(i))));
      }
      const std::lock_guard<std::mutex> hold(numbering_);
      Index* key = &keys_[kKeysPerPair * first];
      for (const PathKeys& path : asked) {
        *key++ = path.identity.empty() ? kNone : numbers_.numberOf(path.identity);
        *key++ = path.place.empty() ? kNone : numbers_.numberOf(path.place);
      }
    }
  }

  // Numbers the keys again by their first use, as the pairs come, so that the numbering does
  // not depend on the threads.
  void numberInBatchOrder() {
    std::vector<Index> renumbered(numbers_.size(), kNone);
    numbers_ = KeyNumbers<Index>();
    for (Index& key : keys_) {
      if (key == kNone) continue;
      if (renumbered[key] == kNone) renumbered[key] = static_cast<Index>(files_++);
      key = renumbered[key];
    }
  }

  std::vector<Index> keys_;
  std::size_t files_ = 0;
  std::mutex numbering_;
  KeyNumbers<Index> numbers_;
};

// What the batch does to each file: read, read twice, written.
template <typename Index>
std::vector<FileUse<Index>> noteFileUses(const BatchKeys<Index>& keys, std::size_t count) {
  std::vector<FileUse<Index>> uses(keys.fileCount());
  for (std::size_t i = 0; i < count; ++i) {
    const Index* const touched = keys.of(i);
    // A path touches the uses of both of its keys.
    for (std::size_t k = 0; k < 2; ++k) {
      if (touched[k] == BatchKeys<Index>::kNone) continue;
      FileUse<Index>& input = uses[touched[k]];
      if (input.firstReader == FileUse<Index>::kNone) {
        input.firstReader = static_cast<Index>(i);
      } else {
        input.readTwice = true;
      }
    }
    for (std::size_t k = 2; k < kKeysPerPair; ++k) {
      if (touched[k] != BatchKeys<Index>::kNone) uses[touched[k]].written = true;
    }
  }
  return uses;
}

// A file that several pairs read and every read uses up binds them as a written one does.
template <typename Index>
void markUsedUpInputs(const PairPaths& pairs, std::vector<FileUse<Index>>& uses) {
  for (FileUse<Index>& use : uses) {
    if (!use.written && use.readTwice && isUsedUpByReading(pairs.input(use.firstReader))) {
      use.written = true;
    }
  }
}

// Unites each pair with the first pair that touched each written file it touches.
template <typename Index>
PairSets<Index> uniteOnWrittenFiles(const BatchKeys<Index>& keys, std::size_t count,
                                    std::vector<FileUse<Index>>& uses) {
  PairSets<Index> sets(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Index* const touched = keys.of(i);
    for (std::size_t k = 0; k < kKeysPerPair; ++k) {
      if (touched[k] == BatchKeys<Index>::kNone) continue;
      FileUse<Index>& use = uses[touched[k]];
      if (!use.written) continue;
      if (use.firstToucher == FileUse<Index>::kNone) {
        use.firstToucher = static_cast<Index>(i);
      } else {
        sets.unite(i, use.firstToucher);
      }
    }
  }
  return sets;
}

// The sets as groups, each in batch order, in order of their first pair.
template <typename Index>
PairGroups groupsOf(PairSets<Index>& sets, std::size_t count) {
  constexpr Index kNone = FileUse<Index>::kNone;
  std::vector<Index> groupOf(count, kNone);
  std::vector<std::size_t> sizes;  // of each group
  {
    // One array serves both: a root's entry holds its set's group from the set's first pair on,
    // and the entry of a pair that is no root is only ever written, as its own.
    std::vector<Index>& groupOfRoot = groupOf;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t root = sets.find(i);
      Index group = groupOfRoot[root];
      if (group == kNone) {
        group = static_cast<Index>(sizes.size());
        sizes.push_back(0);
      }
      ++sizes[group];
      groupOfRoot[root] = group;
      groupOf[i] = group;
    }
  }
  PairGroups groups(sizes);
  for (std::size_t i = 0; i < count; ++i) groups.place(groupOf[i], i);
  return groups;
}

// Each pair's input and output as one number a file: the keys of one path are one file.
template <typename Index>
std::vector<PairFiles> numberFiles(const BatchKeys<Index>& keys, std::size_t count) {
  constexpr Index kNone = BatchKeys<Index>::kNone;
  PairSets<Index> files(keys.fileCount());
  for (std::size_t i = 0; i < count; ++i) {
    const Index* const touched = keys.of(i);
    for (std::size_t k = 0; k < kKeysPerPair; k += 2) {
      if (touched[k] != kNone && touched[k + 1] != kNone) files.unite(touched[k], touched[k + 1]);
    }
  }
  const auto numberOf = [&files](Index identity, Index place) -> std::size_t {
    const Index use = identity != kNone ? identity : place;
    return use == kNone ? 0 : files.find(use) + 1;
  };
  std::vector<PairFiles> numbers(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Index* const touched = keys.of(i);
    numbers[i].input = numberOf(touched[0], touched[1]);
    numbers[i].output = numberOf(touched[2], touched[3]);
  }
  return numbers;
}

template <typename Index>
PairGroups groupAndNumberAs(const PairPaths& pairs, std::size_t threads,
                            std::vector<PairFiles>* files) {
  const std::size_t count = pairs.size();
  // The keys and the files' uses are let go before the groups are laid out.
  PairSets<Index> sets = [&] {
    const BatchKeys<Index> keys(pairs, threads);
    std::vector<FileUse<Index>> uses = noteFileUses(keys, count);
    markUsedUpInputs(pairs, uses);
    if (files != nullptr) *files = numberFiles(keys, count);
    return uniteOnWrittenFiles(keys, count, uses);
  }();
  return groupsOf(sets, count);
}

PairGroups groupAndNumber(const PairPaths& pairs, std::size_t threads,
                          std::vector<PairFiles>* files) {
  // Numbers of 32 bits hold every pair and every key of any batch but the very largest, for
  // which the grouping takes numbers of the machine's width.
  constexpr std::size_t kMost32 = std::numeric_limits<std::uint32_t>::max() / kKeysPerPair;
  if (pairs.size() < kMost32) return groupAndNumberAs<std::uint32_t>(pairs, threads, files);
  return groupAndNumberAs<std::size_t>(pairs, threads, files);
}

}  // namespace

PairGroups::PairGroups(const std::vector<std::size_t>& sizes) {
  std::size_t at = 0;
  ends_.reserve(sizes.size());
  for (const std::size_t size : sizes) {
    ends_.push_back(at);
    at += size;
  }
  pairs_.resize(at);
}

PairGroups groupPairs(const PairPaths& pairs, std::size_t threads) {
  return groupAndNumber(pairs, threads, nullptr);
}

PairGroups groupPairs(const PairPaths& pairs, std::size_t threads, std::vector<PairFiles>& files) {
  return groupAndNumber(pairs, threads, &files);
}

namespace {

constexpr std::size_t kNoPair = static_cast<std::size_t>(-1);

// A ring of `group`: the pairs of a cycle of its files, each pair an edge from its input to its
// output, found by a depth-first walk; empty when there is none.
std::vector<std::size_t> ringOf(PairGroups::Group group, const std::vector<PairFiles>& files) {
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
    std::size_t pair;  // the pair that led here, kNoPair at the start
  };
  for (const std::size_t first : group) {
    const std::size_t start = files[first].input;
    if (leaving.count(start) == 0 || marks[start] != Mark::kNew) continue;
    std::vector<Step> path = {{start, 0, kNoPair}};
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
  for (const PairGroups::Group group : groups) {
    const std::vector<std::size_t> ring = ringOf(group, files);
    if (ring.empty()) continue;
    rings.startGroup();
    for (const std::size_t pair : ring) rings.addPair(pair);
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
  for (const PairGroups::Group group : groups) {
    Load taker = lightest.top();
    lightest.pop();
    if (taker.second == part) chosen.addGroup(group);
    taker.first += group.size();
    lightest.push(taker);
  }
  return chosen;
}

}  // namespace tessmend
