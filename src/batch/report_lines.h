// The fixed lines of a batch run's report, as tessmend prints them and as the tools that give
// tessmend's report print them too.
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

}  // namespace tessmend
