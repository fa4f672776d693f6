#include "parallel/ordered_run.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <utility>

#include "batch/ordered_workers.h"

namespace tessmend {
namespace {

// A pair's lines, gathered as runPair gives them.
class LineSink final : public ReportSink {
 public:
  explicit LineSink(std::vector<std::string>& lines) : lines_(lines) {}
  void line(const std::string& text) override { lines_.push_back(text); }

 private:
  std::vector<std::string>& lines_;
};

// The turns of the pairs of a run, their places in batch order among its pairs: the pair's own
// index where the run holds every pair of the batch, as most do, with no table kept.
class Turns {
 public:
  Turns(const PairGroups& groups, std::size_t batchPairs) {
    if (groups.pairCount() == batchPairs) return;
    for (const PairGroups::Group group : groups) {
      order_.insert(order_.end(), group.begin(), group.end());
    }
    std::sort(order_.begin(), order_.end());
  }

  std::size_t of(std::size_t pair) const {
    if (order_.empty()) return pair;
    const auto found = std::lower_bound(order_.begin(), order_.end(), pair);
    assert(found != order_.end() && *found == pair);
    return static_cast<std::size_t>(found - order_.begin());
  }

 private:
  std::vector<std::size_t> order_;
};

}  // namespace

void runGroups(const RunSettings& run, const PairPaths& pairs, const PairGroups& groups,
               std::size_t jobs, const GuardSource& guards, OutcomeSink& sink, bool digests,
               CompletionSink* completion) {
  const bool facts = digests || completion != nullptr || run.fence.given();
  const Turns turns(groups, pairs.size());
  const std::size_t most = std::max<std::size_t>(1, std::min(jobs, groups.size()));
  std::vector<InterruptionGuard*> workerGuards(most, nullptr);
  for (std::size_t i = 0; i < most; ++i) workerGuards[i] = guards ? guards(i) : nullptr;

  // A pair's turn is its place in batch order; a group's pairs run one after another on one
  // worker. Each item takes the next group not yet taken, so that a batch of many groups holds
  // a few items, not one a group.
  OrderedWorkers workers(most);
  std::atomic<std::size_t> nextGroup{0};
  const auto runGroupsTaken = [&](std::size_t worker) {
    for (std::size_t g = nextGroup++; g < groups.size(); g = nextGroup++) {
      for (const std::size_t pair : groups[g]) {
        assert(pair < pairs.size());
        PairOutcome outcome;
        if (completion == nullptr || !completion->stopsRun()) {
          LineSink lines(outcome.lines);
          outcome.completed =
              runPair(run, workerGuards[worker], std::string(pairs.input(pair)),
                      std::string(pairs.output(pair)), lines, facts ? &outcome.facts : nullptr);
          if (completion != nullptr) completion->completed(pair, outcome);
        }
        const std::size_t turn = turns.of(pair);
        workers.give(turn, [&sink, pair, given = std::move(outcome)] { sink.take(pair, given); });
        workers.close(turn);
      }
    }
  };
  for (std::size_t i = 0; i < most; ++i) workers.add(runGroupsTaken);
  workers.finish();
}

}  // namespace tessmend
