// tessmend-parallel: a tessmend run on every core, or one part of it on each of many machines.
#pragma once

#include <cstdio>

#include "parallel/ordered_run.h"

namespace tessmend {

// Runs tessmend-parallel for `argc`/`argv` as main receives them (see readParallelCommand),
// `guards` giving each worker thread its guard:
// - tessmend's command line, after `-j N` or not: prints to `console` exactly what tessmend
//   prints for it and writes the same files, running the pairs on N threads (by default one a
//   core) with the pairs that touch one file in batch order (groupPairs); returns 0.
// - with `--part I/K`: runs the groups of part I (groupsOfPart) and writes the part report (see
//   part_report.h) to `console`, made binary; returns 0 once it ran to its end, 2 with a line on
//   `errors` when the batch file cannot be read, 1 with a line when the report cannot be
//   written.
// - `--merge`: as mergeParts, 0 or 1.
// A misuse of the tool's own options prints kParallelUsageLine on `errors` and returns 2.
int runParallelTool(int argc, const char* const argv[], std::FILE* console, std::FILE* errors,
                    const GuardSource& guards);

}  // namespace tessmend
