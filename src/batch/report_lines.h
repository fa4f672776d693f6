// The fixed lines of a batch run's report and the command line that starts it, as tessmend
// prints and reads them and as the tools that give tessmend's report print them too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

}  // namespace tessmend
