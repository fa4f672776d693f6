// The command line of tessmend-parallel.
#pragma once

#include <tessmend/convert.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessmend {

// The tool's name, as its messages start.
constexpr const char* kParallelTool = "tessmend-parallel";

// The usage line of tessmend-parallel, printed on the error stream for its own options' misuse.
constexpr const char* kParallelUsageLine =
    "Syntax:  tessmend-parallel [-j N] [--read=MODE] [--placed-faces=N] [--part I/K] "
    "[--status=FILE] [--strict] [--resume=FILE] [--] <-a> "
    "<batchfile> | "
    "--merge <batchfile> <part-report>... | --help | --version";

// What --help prints after the usage line.
constexpr const char* kParallelOptionLines =
    "Runs tessmend's batch on several threads, or one part of it, and merges the parts' reports.\n"
    "\n"
    "  -j N, -jN, --jobs=N  run on N threads, 1 to 1024 (by default one for each core)\n"
    "  --read=MODE          read the drawings by MODE: scan, tessmend's own reading (the\n"
    "                       default), or codes, by group codes, text and binary DXF: the faces\n"
    "                       of model space, with the block faces each INSERT places\n"
    "  --placed-faces=N     with --read=codes, refuse a drawing whose INSERTs place more than\n"
    "                       N faces and blocks (by default 1048576, or 1024 for each entity\n"
    "                       read, whichever is more)\n"
    "  --part I/K           run part I of K and write its part report on standard output\n"
    "  --status=FILE        write a JSON line to FILE for each pair as it completes, and the\n"
    "                       totals at the end\n"
    "  --strict             exit with 3 when a pair was skipped, failed or left its output\n"
    "                       unchanged, and with 2 when the batch file cannot be read\n"
    "  --resume=FILE        take from the run whose status file is FILE every pair it saved\n"
    "                       whose files are still as it left them, and convert the others\n"
    "  --merge              print the report of one run from the batch file's part reports\n"
    "  --help               print this help and exit\n"
    "  --version            print the name and the version and exit\n"
    "  --                   end tessmend-parallel's options: tessmend's command line follows\n"
    "  <-a>                 any argument before the batch file: every output gets an extra face\n"
    "\n"
    "Exit status: 0 for a run, a part that ran to its end, a merge, --help and --version;\n"
    "1 when a merge is refused, a part refuses a ring, a part report or a status file cannot\n"
    "be written, or a resume is refused; 2 when the tool's options are misused or a part cannot "
    "read the batch file;\n"
    "with --strict, 2 and 3 as said above.";

// The most threads -j asks for.
constexpr std::size_t kMaxJobs = 1024;

enum class ParallelMode {
  kRun,       // the whole batch, as tessmend runs it
  kPart,      // one part of the batch, with a part report
  kMerge,     // the report of a whole run from the part reports
  kHelp,      // --help
  kVersion,   // --version
  kBadUsage,  // the tool's own options misused
};

struct ParallelCommand {
  ParallelMode mode = ParallelMode::kBadUsage;
  std::size_t jobs = 0;             // threads; 0 when -j was not given
  Reading reading = Reading::scan;  // how the drawings are read: --read
  std::size_t part = 0;             // kPart: part `part` of `parts`
  std::size_t parts = 0;
  std::vector<const char*> tessmendArgs;  // the program name and tessmend's own arguments
  std::string batchPath;                  // kMerge
  std::vector<std::string> reportPaths;   // kMerge
  std::int64_t placedFacesLimit = 0;      // --placed-faces; 0 when not given
  std::string statusPath;                 // --status; "" when not given
  bool strict = false;                    // --strict
  std::string resumePath;                 // --resume; "" when not given
};

// Reads `argc`/`argv` as main receives them: the tool's own options first, `-j N` (also `-jN`,
// `--jobs N`, `--jobs=N`; N from 1 to kMaxJobs), `--read=MODE` (or `--read MODE`; MODE `scan`
// or `codes`), `--placed-faces=N` (N as readPlacedFacesLimit reads it), `--part I/K` (or
// `--part=I/K`; 1 <= I <= K <= kMaxParts), `--status=FILE`, `--strict` and `--resume=FILE` (FILE
// not empty; --strict and --resume not with --part) and `--merge`, each at most once and in any
// order, then `--` or not, then tessmend's own command line. `--help` and `--version` ask for
// what they name wherever they stand among the options. `--part` asks for a whole valid tessmend
// command line, `--merge` takes no other option and the batch file and at least one report after
// it. When tessmend's command line is not valid and, with no `--` before it, holds one of the
// tool's options out of its place (`-a -j 4 b.txt`), that is a misuse too. Anything else that
// misuses the tool's options is kBadUsage. tessmendArgs point into `argv`.
ParallelCommand readParallelCommand(int argc, const char* const argv[]);

}  // namespace tessmend
