// The command line of tessmend-parallel.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tessmend {

// The usage line of tessmend-parallel, printed on the error stream for its own options' misuse.
constexpr const char* kParallelUsageLine =
    "Syntax:  tessmend-parallel [-j N] [--part I/K] <-a> <batchfile> | --merge <batchfile> "
    "<part-report>...";

// The most threads -j asks for.
constexpr std::size_t kMaxJobs = 1024;

enum class ParallelMode {
  kRun,       // the whole batch, as tessmend runs it
  kPart,      // one part of the batch, with a part report
  kMerge,     // the report of a whole run from the part reports
  kBadUsage,  // the tool's own options misused
};

struct ParallelCommand {
  ParallelMode mode = ParallelMode::kBadUsage;
  std::size_t jobs = 0;  // threads; 0 when -j was not given
  std::size_t part = 0;  // kPart: part `part` of `parts`
  std::size_t parts = 0;
  std::vector<const char*> tessmendArgs;  // the program name and tessmend's own arguments
  std::string batchPath;                  // kMerge
  std::vector<std::string> reportPaths;   // kMerge
};

// Reads `argc`/`argv` as main receives them: `--merge BATCH REPORT...`, or `-j N` (N from 1 to
// kMaxJobs) and `--part I/K` (1 <= I <= K <= kMaxParts), each at most once and in either order,
// before tessmend's own command line. `--part` asks for a whole valid tessmend command line,
// and `--merge` for at least one report; anything else that names the tool's options is
// kBadUsage. tessmendArgs point into `argv`.
ParallelCommand readParallelCommand(int argc, const char* const argv[]);

}  // namespace tessmend
