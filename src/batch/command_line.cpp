/*
 * Counts the program's own name in argc, so two or three entries are valid and the last is the
 * batch path.
 */
#include "batch/command_line.h"

#include <cassert>

namespace tessmend {

CommandLine readCommandLine(int argc, const char* const argv[]) {
  assert(argc >= 0 && (argc == 0 || argv != nullptr));
  CommandLine line;
  if (argc != 2 && argc != 3) return line;
  line.valid = true;
  line.extraFace = argc == 3;
  line.batchPath = argv[argc - 1];
  return line;
}

}  // namespace tessmend
