// The whole check of a batch file, as tessmend-check runs it.
#pragma once

#include <cstdio>

namespace tessmend {

// The usage line of tessmend-check, printed for a wrong argument count or a misused option.
constexpr const char* kCheckUsageLine =
    "Syntax:  tessmend-check [--read=MODE] [--placed-faces=N] [--all] [--brief] [--] <-a> "
    "<batchfile> | "
    "--help | --version";

// What --help prints after the usage line.
constexpr const char* kCheckOptionLines =
    "Reads a tessmend batch and every input as tessmend would, writes no file, and prints what\n"
    "will not come out as meant.\n"
    "\n"
    "  --read=MODE  check a run that reads the drawings by MODE: scan, tessmend's own reading\n"
    "               (the default), or codes, as tessmend-parallel --read=codes reads them\n"
    "  --placed-faces=N\n"
    "               with --read=codes, the limit tessmend-parallel --placed-faces=N sets on\n"
    "               the faces a drawing's INSERTs place\n"
    "  --all        print every finding of each drawing, not only its first 10 pair findings\n"
    "  --brief      print one line for each drawing with findings: their count by kind\n"
    "  --help       print this help and exit\n"
    "  --version    print the name and the version and exit\n"
    "  --           end tessmend-check's options: tessmend's command line follows\n"
    "  <-a>         any argument before the batch file, as tessmend takes it; it changes nothing\n"
    "\n"
    "Exit status: 0 when nothing was found, and for --help and --version; 1 when anything was;\n"
    "2 for a wrong command line or a batch file that cannot be read.";

// Runs tessmend-check for `argc`/`argv` as main receives them: reads the batch file and every
// input exactly as tessmend would, writes no file, prints each finding to `console` as
// "PATH:LINE: warning: TEXT", then the summary. Returns 0 when nothing was found, 1 when
// anything was, 2 for a bad command line or a batch file that cannot be read. `--help` and
// `--version` print what they name to `console` and return 0; `--` ends the tool's options.
// With `--read=codes` (or `--read codes`) the batch is checked as before, and each drawing as the
// reading by group codes reads it (checkDrawingByCodes): what spoils its quads, a file that is not
// DXF where a group code must stand, one without two faces in model space, and one that cannot be
// read to its end. `--all` asks for every finding of each drawing. Each input is opened once,
// its two readings sharing that opening; drawings are checked on one thread a core, a bounded
// number at a time, and the findings printed in batch order, the same lines as one thread gives.
int runCheck(int argc, const char* const argv[], std::FILE* console);

}  // namespace tessmend
