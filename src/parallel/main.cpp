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

#include "platform/interrupt_cleanup.h"
#include "parallel/parallel_tool.h"

#ifdef _WIN32
#include "platform/windows_text.h"
#endif

namespace {

int run(int argc, const char* const argv[]) {
  tessmend::InterruptCleanup cleanup;
  return tessmend::runParallelTool(
      argc, argv, stdout, stderr, [&cleanup](std::size_t worker) { return &cleanup.slot(worker); });
}

}  // namespace

#ifdef _WIN32
// Windows gives the command line in UTF-16 whatever the code page; the tool takes it in UTF-8.
int wmain(int argc, wchar_t** argv) {
  const tessmend::Utf8Arguments arguments(argc, argv);
  return run(arguments.count(), arguments.values());
}
#else
int main(int argc, char** argv) {
  return run(argc, argv);
}
#endif
