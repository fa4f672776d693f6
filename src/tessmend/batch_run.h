// tessmend's batch run: banner, command line, batch file loop and console report.
#pragma once

#include <cstdio>

#include "platform/interruption.h"

namespace tessmend {

// Runs the program for `argc`/`argv` as main receives them, printing every report line to
// `console` (a text stream, flushed after each line). Each pair of batch lines, input path then
// output path, is converted; pairs whose files cannot be used safely are reported and skipped.
// Every output is written as a temporary file put in place when complete (see OutputFile), and
// `guard`, when given, hears of each temporary file. Always returns 0.
int runBatch(int argc, const char* const argv[], std::FILE* console,
             InterruptionGuard* guard = nullptr);

}  // namespace tessmend
