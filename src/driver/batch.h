// The batch run: banner, command line, batch file loop and console report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/interruption.h"

namespace tessmend {

// The usage line, printed for a wrong argument count or a batch file that cannot be read.
constexpr const char* kUsageLine = "Syntax:  tessmend.exe <-a> <batchfile>";

// Prints the banner that starts every run's report, with the empty line after it.
void printBanner(std::FILE* console);

// The line that ends every run's report, counting the pairs that completed.
std::string closingLine(std::int64_t pairsDone);

// The command line as a run takes it: exactly one argument is the batch file; with two the
// second is, and any first argument switches the extra face on. Anything else is not valid.
struct CommandLine {
  bool valid = false;
  bool extraFace = false;
  std::string batchPath;
};
CommandLine readCommandLine(int argc, const char* const argv[]);

// Runs the program for `argc`/`argv` as main receives them, printing every report line to
// `console` (a text stream, flushed after each line). Each pair of batch lines, input path then
// output path, is converted; pairs whose files cannot be used safely are reported and skipped.
// Every output is written as a temporary file put in place when complete (see OutputFile), and
// `guard`, when given, hears of each temporary file. Always returns 0.
int runBatch(int argc, const char* const argv[], std::FILE* console,
             InterruptionGuard* guard = nullptr);

}  // namespace tessmend
