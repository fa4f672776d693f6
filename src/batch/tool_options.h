// The command lines of the tools beside tessmend, tessmend-check and tessmend-parallel: their own
// options first, in the usual spellings, then the command line they take by tessmend's rules;
// and the lines they print about them.
#pragma once

#include <tessmend/convert.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tessmend {

// One option of a tool's own.
struct ToolOption {
  char letter;       // the short spelling -X, or '\0' for none
  const char* name;  // the long spelling --NAME
  bool takesValue;   // spelt -X VALUE, -XVALUE, --NAME VALUE or --NAME=VALUE
};

// One option as the command line gave it.
struct GivenOption {
  std::size_t option = 0;  // its index in the tool's table
  std::string_view value;  // its value; "" for an option that takes none
};

enum class ToolRequest {
  kRun,       // run with `options` on the arguments from `rest` on
  kHelp,      // --help: print the usage and the options, and end with status 0
  kVersion,   // --version: print the name and the version, and end with status 0
  kBadUsage,  // an option without the value it takes, or with one it does not take
};

struct ToolArguments {
  ToolRequest request = ToolRequest::kBadUsage;
  std::vector<GivenOption> options;  // in the order given
  int rest = 1;                      // the index in argv of the first argument after the options
  bool endMarker = false;            // `--` ended the options
};

// Reads a tool's own options from argv[1] on: those of `table` (`count` of them), and --help,
// --version and `--` for every tool. The first argument that is none of them starts the rest,
// and `--` ends the options, the argument after it starting the rest. --help or --version
// ends the reading where it stands. Values are views of `argv`.
ToolArguments readToolOptions(int argc, const char* const argv[], const ToolOption* table,
                              std::size_t count);

// Whether `argument` spells one of the options of `table`, --help, --version or `--`: for an
// argument after the tool's options, where such a one is out of its place.
bool namesToolOption(std::string_view argument, const ToolOption* table, std::size_t count);

// The command line that follows the tool's options: the program name `argv[0]` (or `program`
// when argc is 0), then argv[rest] to the end, pointing into `argv`.
std::vector<const char*> commandLineAfter(const ToolArguments& arguments, int argc,
                                          const char* const argv[], const char* program);

// The value of --placed-faces=N: ConversionOptions::placedFacesLimit as digits, 1 or more and
// at most 2^62, without a sign or a leading zero; 0 (not valid) for anything else.
std::int64_t readPlacedFacesLimit(std::string_view text);

// What --pairing and --keep-layers gave, the options of both tools that change how the faces are
// joined and written.
struct FaceOptions {
  bool pairingGiven = false;
  Pairing pairing = Pairing::inTwos;
  bool keepLayers = false;
};

// Takes --keep-layers, when `keepLayers`, or else --pairing=`value` (a pairingName) into
// `options`; false when it is given twice or `value` names no pairing.
bool takeFaceOption(bool keepLayers, std::string_view value, FaceOptions& options);

// The misuse told before the usage line of a tool given --keep-layers without --read=codes.
constexpr const char* kKeepLayersWithoutCodes =
    "--keep-layers needs --read=codes: the scan reads no layer or colour";

// "TOOL VERSION", the project's version, for --version.
std::string versionLine(std::string_view tool);

// Prints "TOOL: TEXT" and a line end on `errors`, flushed.
void printToolError(std::FILE* errors, std::string_view tool, std::string_view text);

// Prints each line of `text` (its lines parted by LF) on `stream` as writeReportLine does: a
// usage line, a help text.
void printToolText(std::FILE* stream, std::string_view text);

}  // namespace tessmend
