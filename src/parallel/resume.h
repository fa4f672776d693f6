// A run resumed from the status file of an earlier one: which pairs it takes from that run, and
// what keeps it from giving one run's files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/batch_file.h"
#include "parallel/pair_groups.h"
#include "parallel/status_file.h"

namespace tessmend {

// What a resumed run takes from the earlier one.
struct ResumePlan {
  std::vector<bool> taken;            // by pair: its output stands as the earlier run saved it
  std::vector<PairStatus> earlier;    // by pair: the earlier run's status of each taken pair
  std::vector<std::string> refusals;  // why the run cannot resume, a line a file; none if it can
};

// Plans the resumption of `pairs`, grouped as `groups` with the files `files` (groupPairs), from
// `recorded`, the pairs of the earlier run's status file in its order (a pair given twice is its
// later line). Within each group, in batch order, the pairs are taken up to the first one that
// the status does not show saved with its input's digest and its output's digest as the files
// hold them now (a file that a later pair of the group writes is checked at that pair); the
// rest of the group is converted again. Where a pair converted again would read a file that a
// later pair of the group may have written over since (as the status shows its digests), or a
// recorded pair is not the batch's pair of that number, the run cannot resume: one refusal
// for each such file or pair, naming it, in batch order.
ResumePlan planResume(const PairPaths& pairs, const PairGroups& groups,
                      const std::vector<PairFiles>& files, const std::vector<PairStatus>& recorded);

}  // namespace tessmend
