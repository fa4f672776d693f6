/*
 * Hands the command line to the check, with stdout for output.
 */
#include <cstdio>

#include "check/batch_check.h"
#include "platform/program_entry.h"

namespace tessmend {

int programMain(int argc, const char* const argv[]) {
  return runCheck(argc, argv, stdout);
}

}  // namespace tessmend
