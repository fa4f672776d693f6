// The pairs of a batch that must run one after another, and the parts of a batch that
// machines run apart.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_file.h"

namespace tessmend {

// The paths of a batch's pairs, every path kept once in one block of text, so that a batch of
// millions of pairs costs its paths' bytes and a few numbers a pair.
class PairPaths {
 public:
  PairPaths() = default;
  // The paths of `pairs`, in their order; a list of pairs serves wherever paths are asked.
  PairPaths(const std::vector<BatchPair>& pairs);  // NOLINT(google-explicit-constructor)

  // Adds the paths of one more pair.
  void add(const BatchPair& pair);
  // Gives back the room kept for more pairs, once the last is added.
  void trim();

  std::size_t size() const { return ends_.size() / 2; }
  // Pair `pair`, below size(), as the batch gave it.
  BatchPair operator[](std::size_t pair) const;
  // The bytes of all the paths.
  std::size_t textSize() const { return text_.size(); }
  // The input and output paths of pair `pair`, below size(); they last while this does.
  std::string_view input(std::size_t pair) const { return path(2 * pair); }
  std::string_view output(std::size_t pair) const { return path(2 * pair + 1); }

 private:
  std::string_view path(std::size_t k) const {
    assert(k < ends_.size());
    const std::size_t begin = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(text_).substr(begin, ends_[k] - begin);
  }

  std::string text_;                   // every path, back to back
  std::vector<std::size_t> ends_;      // where each path ends in text_, input then output a pair
  std::vector<std::int64_t> lines_;    // each pair's BatchPair::line
  std::vector<bool> outputLinesRead_;  // each pair's BatchPair::outputLineRead
};

// Groups of pairs, each in batch order, the groups in order of their first pair: one array of
// pair indices, group after group, and where each group ends.
class PairGroups {
 public:
  // One group's pairs, in batch order; it lasts while its PairGroups does, unchanged.
  class Group {
   public:
    Group(const std::size_t* begin, const std::size_t* end) : begin_(begin), end_(end) {}
    const std::size_t* begin() const { return begin_; }
    const std::size_t* end() const { return end_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    std::size_t operator[](std::size_t k) const {
      assert(k < size());
      return begin_[k];
    }

   private:
    const std::size_t* begin_;
    const std::size_t* end_;
  };

  // The groups' walk, group by group.
  class Iterator {
   public:
    Iterator(const PairGroups& groups, std::size_t group) : groups_(&groups), group_(group) {}
    Group operator*() const { return (*groups_)[group_]; }
    Iterator& operator++() {
      ++group_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return group_ != other.group_; }

   private:
    const PairGroups* groups_;
    std::size_t group_;
  };

  PairGroups() = default;
  // The groups listed, each its pairs.
  PairGroups(std::initializer_list<std::initializer_list<std::size_t>> groups);

  // Empty groups of sizes[g] pairs each, in order, for place() to fill.
  explicit PairGroups(const std::vector<std::size_t>& sizes);
  // Puts `pair` next in group `group` of those the constructor above made, which is not full:
  // the groups read as filled once every one is.
  void place(std::size_t group, std::size_t pair) {
    assert(group < ends_.size() && ends_[group] < pairs_.size());
    pairs_[ends_[group]++] = pair;
  }

  // Starts a new group, empty until pairs are added to it.
  void startGroup() { ends_.push_back(pairs_.size()); }
  // Adds `pair` to the group started last; a group is started.
  void addPair(std::size_t pair) {
    assert(!ends_.empty());
    pairs_.push_back(pair);
    ++ends_.back();
  }
  // Adds `group` whole, as a new group.
  void addGroup(Group group);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // How many pairs the groups hold in all.
  std::size_t pairCount() const { return pairs_.size(); }
  Group operator[](std::size_t group) const {
    assert(group < ends_.size());
    const std::size_t* const first = pairs_.data();
    return Group(first + (group == 0 ? 0 : ends_[group - 1]), first + ends_[group]);
  }
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, size()); }

  // The same groups of the same pairs.
  bool operator==(const PairGroups& other) const {
    return pairs_ == other.pairs_ && ends_ == other.ends_;
  }
  bool operator!=(const PairGroups& other) const { return !(*this == other); }

 private:
  std::vector<std::size_t> pairs_;  // group after group
  std::vector<std::size_t> ends_;   // where each group ends in pairs_
};

// Puts every pair of `pairs` (by index) into a group with each other pair it touches: one that
// writes the same file, reads a file it writes, or writes a file it reads, as FileKeys tells
// files apart now. Pairs that only read one file share no group, unless that file exists and is
// not a regular file (a FIFO or a device), which each read uses up. A run that keeps batch
// order within every group writes what a run of the whole batch in order writes. The paths are
// asked of the file system on up to `threads` threads at once. What is kept of a file while
// the pairs are grouped is its keys' text once and a few numbers a pair.
PairGroups groupPairs(const PairPaths& pairs, std::size_t threads = 1);

// The files a pair reads and writes, each by a number from 1 that every name of the file shares,
// as groupPairs tells files apart; 0 for a name that names no file.
struct PairFiles {
  std::size_t input = 0;
  std::size_t output = 0;
};

// groupPairs, which also sets `files` to the files of every pair, by index.
PairGroups groupPairs(const PairPaths& pairs, std::size_t threads, std::vector<PairFiles>& files);

// For each group of `groups` whose pairs write over each other's inputs in a ring (with `files`
// as groupPairs gives them: pairs whose input leads, through the outputs of the others, back to
// the file the last of them writes), the pairs of one such ring, in batch order; the groups
// in their order. A pair that writes its own input, which a run skips, makes no ring.
PairGroups ringsOf(const PairGroups& groups, const std::vector<PairFiles>& files);

// The groups of part `part` (1 to `parts`): each group goes, in order, to the part that has the
// fewest pairs so far, the lowest-numbered of those; so the same groups always split the same
// way. The groups are returned in their order.
PairGroups groupsOfPart(const PairGroups& groups, std::size_t part, std::size_t parts);

}  // namespace tessmend
