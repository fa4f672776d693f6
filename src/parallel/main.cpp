// tessmend-parallel: tessmend's batch run on every core, or one part of it on each of many
// machines, and the report of the whole run put together from the parts' reports.
//
// The command lines that scripts and job engines rely on:
//   tessmend-parallel [-j N] [option] batchfile
//       exactly tessmend's report and files; exit status 0
//   tessmend-parallel [-j N] --part I/K [option] batchfile > part-I.report
//       exit status 0 only when the part ran to its end
//   tessmend-parallel --merge batchfile part-*.report > report.txt
//       exit status 0, or 1 with one line on the error stream
#include <cstddef>
#include <cstdio>

#include "parallel/parallel_tool.h"
#include "platform/interrupt_cleanup.h"
#include "platform/program_entry.h"

namespace tessmend {

int programMain(int argc, const char* const argv[]) {
  InterruptCleanup cleanup;
  return runParallelTool(argc, argv, stdout, stderr,
                         [&cleanup](std::size_t worker) { return &cleanup.slot(worker); });
}

}  // namespace tessmend
