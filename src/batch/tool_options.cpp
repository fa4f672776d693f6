/*
 * Reads a tool's leading options against a table the caller supplies, then hands on the remaining
 * arguments. readToolOptions and namesToolOption share optionOf, so both recognise the same
 * spellings. Options come back as table indexes with unconverted text; the value readers further
 * down check that text and refuse repeats.
 */
#include "batch/tool_options.h"

#include "dxf/conversion.h"
#include "platform/console.h"

namespace tessmend {
namespace {

const ToolOption* byName(std::string_view name, const ToolOption* table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (name == table[i].name) return &table[i];
  }
  return nullptr;
}

const ToolOption* byLetter(char letter, const ToolOption* table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // A '\0' letter marks an option with no short spelling, so it must never match.
    if (table[i].letter != '\0' && table[i].letter == letter) return &table[i];
  }
  return nullptr;
}

// The option that `argument` spells, with the value it carries in itself (`inlineValue`).
const ToolOption* optionOf(std::string_view argument, const ToolOption* table, std::size_t count,
                           bool& hasInlineValue, std::string_view& inlineValue) {
  hasInlineValue = false;
  if (argument.size() > 2 && argument.substr(0, 2) == "--") {
    const std::string_view spelt = argument.substr(2);
    const std::size_t equals = spelt.find('=');
    // Without '=', find gives npos and substr takes the whole name; "--read=codes" splits into
    // "read" and "codes".
    const ToolOption* option = byName(spelt.substr(0, equals), table, count);
    if (option != nullptr && equals != std::string_view::npos) {
      hasInlineValue = true;
      inlineValue = spelt.substr(equals + 1);
    }
    return option;
  }
  // A lone "-" is no option, and so starts the rest of the command line.
  if (argument.size() >= 2 && argument[0] == '-' && argument[1] != '-') {
    const ToolOption* option = byLetter(argument[1], table, count);
    if (option != nullptr && argument.size() > 2) {
      hasInlineValue = true;
      inlineValue = argument.substr(2);
    }
    return option;
  }
  return nullptr;
}

}  // namespace

ToolArguments readToolOptions(int argc, const char* const argv[], const ToolOption* table,
                              std::size_t count) {
  // The request starts as kBadUsage, which the two bare returns in the loop rely on to report
  // misuse.
  ToolArguments read;
  int at = 1;
  for (; at < argc; ++at) {
    const std::string_view argument = argv[at];
    if (argument == "--") {
      read.endMarker = true;
      ++at;
      break;
    }
    if (argument == "--help" || argument == "--version") {
      read.request = argument == "--help" ? ToolRequest::kHelp : ToolRequest::kVersion;
      read.rest = at + 1;
      return read;
    }
    bool hasInlineValue = false;
    std::string_view value;
    const ToolOption* option = optionOf(argument, table, count, hasInlineValue, value);
    if (option == nullptr) break;
    if (option->takesValue && !hasInlineValue) {
      if (at + 1 >= argc) return read;
      // The next argument is the value whatever it looks like, even "--help".
      value = argv[++at];
    } else if (!option->takesValue && hasInlineValue) {
      return read;
    }
    // The pointer's distance from the table's start is the option's index, which callers compare
    // with their own constants.
    read.options.push_back({static_cast<std::size_t>(option - table), value});
  }
  read.request = ToolRequest::kRun;
  read.rest = at;
  return read;
}

bool namesToolOption(std::string_view argument, const ToolOption* table, std::size_t count) {
  if (argument == "--" || argument == "--help" || argument == "--version") return true;
  bool hasInlineValue = false;
  std::string_view value;
  return optionOf(argument, table, count, hasInlineValue, value) != nullptr;
}

std::vector<const char*> commandLineAfter(const ToolArguments& arguments, int argc,
                                          const char* const argv[], const char* program) {
  std::vector<const char*> line = {argc > 0 ? argv[0] : program};
  for (int i = arguments.rest; i < argc; ++i) line.push_back(argv[i]);
  return line;
}

std::int64_t readPlacedFacesLimit(std::string_view text) {
  constexpr std::int64_t kMost = std::int64_t{1} << 62;
  if (text.empty() || text.front() == '0') return 0;
  std::int64_t value = 0;
  for (const char c : text) {
    // Tested before multiplying, so value never passes kMost. After 461168601842738790, the digit
    // 4 reaches 2^62 exactly and is taken, while 5 lowers the bound to 461168601842738789 and is
    // refused.
    if (c < '0' || c > '9' || value > (kMost - (c - '0')) / 10) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool takeFaceOption(bool keepLayers, std::string_view value, FaceOptions& options) {
  if (keepLayers) {
    if (options.keepLayers) return false;
    options.keepLayers = true;
    return true;
  }
  const NamedPairing named = pairingNamed(value);
  // Both refusals come before anything is stored. pairingGiven is needed because naming the
  // default pairing twice would not show in the pairing itself.
  if (options.pairingGiven || !named.known) return false;
  options.pairing = named.pairing;
  options.pairingGiven = true;
  return true;
}

std::string versionLine(std::string_view tool) {
  return std::string(tool) + " " + TESSMEND_VERSION;
}

void printToolError(std::FILE* errors, std::string_view tool, std::string_view text) {
  // The line is put together first and written in one call, so it is not split among several
  // writes.
  std::string line(tool);
  line += ": ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), errors);
  std::fflush(errors);
}

void printToolText(std::FILE* stream, std::string_view text) {
  for (;;) {
    const std::size_t end = text.find('\n');
    writeReportLine(stream, text.substr(0, end));
    // Tested after printing, so the piece after the last LF is a line too: "a\n" prints "a" and an
    // empty line, and empty text prints one empty line.
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

}  // namespace tessmend
