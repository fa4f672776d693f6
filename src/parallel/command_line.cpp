#include "parallel/command_line.h"

#include <cstdint>
#include <string_view>

#include "batch/report_lines.h"
#include "parallel/part_report.h"

namespace tessmend {
ParallelCommand readParallelCommand(int argc, const char* const argv[]) {
  ParallelCommand command;
  const ParallelCommand bad;
  if (argc >= 2 && std::string_view(argv[1]) == "--merge") {
    if (argc < 4) return bad;
    command.mode = ParallelMode::kMerge;
    command.batchPath = argv[2];
    for (int i = 3; i < argc; ++i) command.reportPaths.emplace_back(argv[i]);
    return command;
  }
  bool partGiven = false;
  int next = 1;
  while (next < argc) {
    const std::string_view option = argv[next];
    if (option == "-j") {
      std::uint64_t jobs = 0;
      if (command.jobs != 0 || next + 1 >= argc || !readCount(argv[next + 1], kMaxJobs, jobs) ||
          jobs == 0) {
        return bad;
      }
      command.jobs = static_cast<std::size_t>(jobs);
    } else if (option == "--part") {
      if (partGiven || next + 1 >= argc ||
          !readPartText(argv[next + 1], command.part, command.parts)) {
        return bad;
      }
      partGiven = true;
    } else {
      break;
    }
    next += 2;
  }
  command.tessmendArgs.push_back(argc > 0 ? argv[0] : "tessmend-parallel");
  for (int i = next; i < argc; ++i) command.tessmendArgs.push_back(argv[i]);
  if (partGiven) {
    const CommandLine line =
        readCommandLine(static_cast<int>(command.tessmendArgs.size()), command.tessmendArgs.data());
    if (!line.valid) return bad;
  }
  command.mode = partGiven ? ParallelMode::kPart : ParallelMode::kRun;
  return command;
}

}  // namespace tessmend
