#include "parallel/ordered_run.h"

#include <algorithm>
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

// Where `pair` stands among the pairs of the run, `order` holding them in batch order.
std::size_t turnOf(const std::vector<std::size_t>& order, std::size_t pair) {
  const auto found = std::lower_bound(order.begin(), order.end(), pair);
  assert(found != order.end() && *found == pair);
  return static_cast<std::size_t>(found - order.begin());
}

}  // namespace

void runGroups(const RunSettings& run, const std::vector<BatchPair>& pairs,
               const PairGroups& groups, std::size_t jobs, const GuardSource& guards,
               OutcomeSink& sink, bool digests, CompletionSink* completion) {
  const bool facts = digests || completion != nullptr || run.fence.given();
  std::vector<std::size_t> order;
  for (const std::vector<std::size_t>& group : groups) {
    order.insert(order.end(), group.begin(), group.end());
  }
  std::sort(order.begin(), order.end());
  const std::size_t most = std::max<std::size_t>(1, std::min(jobs, groups.size()));
  std::vector<InterruptionGuard*> workerGuards(most, nullptr);
  for (std::size_t i = 0; i < most; ++i) workerGuards[i] = guards ? guards(i) : nullptr;

  // A pair's turn is its place in batch order; a group's pairs run one after another on one
  // worker.
  OrderedWorkers workers(most);
  for (const std::vector<std::size_t>& group : groups) {
    workers.add([&, &group = group](std::size_t worker) {
      for (const std::size_t pair : group) {
        assert(pair < pairs.size());
        PairOutcome outcome;
        if (completion == nullptr || !completion->stopsRun()) {
          LineSink lines(outcome.lines);
          outcome.completed = runPair(run, workerGuards[worker], pairs[pair].input,
                                      pairs[pair].output, lines, facts ? &outcome.facts : nullptr);
          if (completion != nullptr) completion->completed(pair, outcome);
        }
        const std::size_t turn = turnOf(order, pair);
        workers.give(turn, [&sink, pair, given = std::move(outcome)] { sink.take(pair, given); });
        workers.close(turn);
      }
    });
  }
  workers.finish();
}

}  // namespace tessmend
