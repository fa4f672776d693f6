// Tessmend's command line, as tessmend reads it and as the tools that run tessmend's batch read
// the part of theirs that is tessmend's.
#pragma once

#include <string>

namespace tessmend {

// The command line as a run takes it: exactly one argument is the batch file; with two the
// second is, and any first argument switches the extra face on. Anything else is not valid.
struct CommandLine {
  bool valid = false;
  bool extraFace = false;
  std::string batchPath;
};
CommandLine readCommandLine(int argc, const char* const argv[]);

}  // namespace tessmend
