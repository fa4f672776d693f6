// Pairs of a batch run on several threads at once, their outcomes given on in batch order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/interruption.h"
#include "batch/pair_run.h"
#include "parallel/pair_groups.h"

namespace tessmend {

// What one pair's run gave: its report lines, each without its line end, and whether it
// completed (what the closing count counts).
struct PairOutcome {
  std::vector<std::string> lines;
  bool completed = false;
  PairFacts facts;  // how it ended and what it read and wrote, when the run was asked for them
};

// Hears the outcome of every pair run, in batch order, one call at a time, on whichever of the
// run's threads finished the pair that was next.
class OutcomeSink {
 public:
  virtual void take(std::size_t pair, const PairOutcome& outcome) = 0;

 protected:
  ~OutcomeSink() = default;
};

// Hears each pair as soon as it has run, before its outcome waits for earlier pairs: on the
// thread that ran it, so from several threads at once.
class CompletionSink {
 public:
  virtual void completed(std::size_t pair, const PairOutcome& outcome) = 0;
  // Whether no pair may start any more: what hears of them cannot record them. Asked before
  // each pair, from any thread.
  virtual bool stopsRun() const = 0;

 protected:
  ~CompletionSink() = default;
};

// Gives worker `worker` (from 0) the guard that hears of its temporary files; nullptr for none.
// Called on the calling thread, for every worker, before any pair runs.
using GuardSource = std::function<InterruptionGuard*(std::size_t worker)>;

// Runs every pair of `groups` (indices into `pairs`) as runPair runs it with `run`'s settings, on
// up to `jobs` threads, the calling thread one of them: each thread takes the next group not yet
// taken, in order, and runs its pairs one after another. Each pair's outcome is kept until every
// earlier pair of `groups` has been given to `sink`, and then given. Returns when all are given.
// With `digests`, each outcome also tells its pair's facts; `completion`, when not null, hears
// each outcome (with its facts) as soon as its pair has run, and once it stops the run, the
// pairs that have not started are not run: their outcomes have no lines and do not complete.
void runGroups(const RunSettings& run, const PairPaths& pairs, const PairGroups& groups,
               std::size_t jobs, const GuardSource& guards, OutcomeSink& sink, bool digests = false,
               CompletionSink* completion = nullptr);

}  // namespace tessmend
