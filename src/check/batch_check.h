// The whole check of a batch file, as tessmend-check runs it.
#pragma once

#include <cstdio>

namespace tessmend {

// The usage line of tessmend-check, printed for a wrong argument count.
constexpr const char* kCheckUsageLine = "Syntax:  tessmend-check <-a> <batchfile>";

// Runs tessmend-check for `argc`/`argv` as main receives them: reads the batch file and every
// input exactly as tessmend would, writes no file, prints each finding to `console` as
// "PATH:LINE: warning: TEXT", then the summary. Returns 0 when nothing was found, 1 when
// anything was, 2 for a bad command line or a batch file that cannot be read.
int runCheck(int argc, const char* const argv[], std::FILE* console);

}  // namespace tessmend
