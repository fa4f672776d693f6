/*
 * Runs one batch, reporting to standard output.
 */
#include <cstdio>

#include "platform/interrupt_cleanup.h"
#include "platform/program_entry.h"
#include "tessmend/batch_run.h"

namespace tessmend {

int programMain(int argc, const char* const argv[]) {
  // Must outlive runBatch, which gets only its address.
  InterruptCleanup cleanup;
  return runBatch(argc, argv, stdout, &cleanup);
}

}  // namespace tessmend
