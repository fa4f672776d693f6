// The pairs of a batch that must run one after another, and the parts of a batch that
// machines run apart.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/batch_file.h"

namespace tessmend {

// Groups of pairs, each in batch order, the groups in order of their first pair.
using PairGroups = std::vector<std::vector<std::size_t>>;

// Puts every pair of `pairs` (by index) into a group with each other pair it touches: one that
// writes the same file, reads a file it writes, or writes a file it reads, as FileKeys tells
// files apart now. Pairs that only read one file share no group, unless that file exists and is
// not a regular file (a FIFO or a device), which each read uses up. A run that keeps batch
// order within every group writes what a run of the whole batch in order writes. The paths are
// asked of the file system on up to `threads` threads at once.
PairGroups groupPairs(const std::vector<BatchPair>& pairs, std::size_t threads = 1);

// The files a pair reads and writes, each by a number from 1 that every name of the file shares,
// as groupPairs tells files apart; 0 for a name that names no file.
struct PairFiles {
  std::size_t input = 0;
  std::size_t output = 0;
};

// groupPairs, which also sets `files` to the files of every pair, by index.
PairGroups groupPairs(const std::vector<BatchPair>& pairs, std::size_t threads,
                      std::vector<PairFiles>& files);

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
