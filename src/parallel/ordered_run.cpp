#include "parallel/ordered_run.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "parallel/helper_thread.h"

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

// The outcomes of a run, each kept until it is its turn. Whoever finishes the pair that is next
// gives it on, and every later one that is ready, outside the lock, so that a slow sink holds up
// no worker but the one giving; `giving` keeps that to one thread at a time.
class OrderedOutcomes {
 public:
  OrderedOutcomes(const PairGroups& groups, OutcomeSink& sink) : sink_(sink) {
    for (const std::vector<std::size_t>& group : groups) {
      order_.insert(order_.end(), group.begin(), group.end());
    }
    std::sort(order_.begin(), order_.end());
    outcomes_.resize(order_.size());
    ready_.resize(order_.size(), false);
  }

  // Where `pair` stands in the order of giving.
  std::size_t turnOf(std::size_t pair) const {
    return static_cast<std::size_t>(std::lower_bound(order_.begin(), order_.end(), pair) -
                                    order_.begin());
  }

  void finish(std::size_t turn, PairOutcome outcome) {
    std::unique_lock<std::mutex> hold(lock_);
    outcomes_[turn] = std::move(outcome);
    ready_[turn] = true;
    if (giving_) return;
    giving_ = true;
    while (next_ < order_.size() && ready_[next_]) {
      const PairOutcome given = std::move(outcomes_[next_]);
      outcomes_[next_] = PairOutcome{};
      const std::size_t pair = order_[next_];
      hold.unlock();
      sink_.take(pair, given);
      hold.lock();
      ++next_;
    }
    giving_ = false;
  }

 private:
  OutcomeSink& sink_;
  std::vector<std::size_t> order_;  // the pairs of the run, in batch order
  std::mutex lock_;
  std::vector<PairOutcome> outcomes_;  // by turn, until given
  std::vector<bool> ready_;
  std::size_t next_ = 0;  // the turn to give next
  bool giving_ = false;
};

struct Work {
  const std::vector<BatchPair>& pairs;
  const PairGroups& groups;
  OrderedOutcomes& outcomes;
  bool digests;
  std::atomic<std::size_t> nextGroup{0};
};

void work(const RunSettings& run, InterruptionGuard* guard, Work& shared) {
  for (;;) {
    const std::size_t group = shared.nextGroup.fetch_add(1);
    if (group >= shared.groups.size()) return;
    for (const std::size_t pair : shared.groups[group]) {
      PairOutcome outcome;
      LineSink lines(outcome.lines);
      outcome.completed = runPair(run, guard, shared.pairs[pair].input, shared.pairs[pair].output,
                                  lines, shared.digests ? &outcome.digests : nullptr);
      shared.outcomes.finish(shared.outcomes.turnOf(pair), std::move(outcome));
    }
  }
}

}  // namespace

void runGroups(const RunSettings& run, const std::vector<BatchPair>& pairs,
               const PairGroups& groups, std::size_t jobs, const GuardSource& guards,
               OutcomeSink& sink, bool digests) {
  OrderedOutcomes outcomes(groups, sink);
  Work shared{pairs, groups, outcomes, digests};
  const std::size_t workers = std::max<std::size_t>(1, std::min(jobs, groups.size()));
  std::vector<InterruptionGuard*> workerGuards(workers, nullptr);
  for (std::size_t i = 0; i < workers; ++i) workerGuards[i] = guards ? guards(i) : nullptr;

  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (std::size_t i = 1; i < workers; ++i) {
    startOrRunHere(threads,
                   [&run, &workerGuards, &shared, i] { work(run, workerGuards[i], shared); });
  }
  work(run, workerGuards[0], shared);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace tessmend
