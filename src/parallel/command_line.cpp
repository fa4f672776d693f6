#include "parallel/command_line.h"

#include "batch/command_line.h"
#include "batch/tool_options.h"
#include "dxf/conversion.h"
#include "parallel/part_report.h"

namespace tessmend {
namespace {

enum OptionIndex : std::size_t {
  kJobs,
  kRead,
  kPart,
  kMerge,
  kPlacedFaces,
  kStatus,
  kStrict,
  kResume,
  kPairing,
  kKeepLayers,
  kFence,
};
// One option a line, so that options added apart merge cleanly.
// clang-format off
constexpr ToolOption kOptions[] = {
    {'j', "jobs", true},
    {'\0', "read", true},
    {'\0', "part", true},
    {'\0', "merge", false},
    {'\0', "placed-faces", true},
    {'\0', "status", true},
    {'\0', "strict", false},
    {'\0', "resume", true},
    {'\0', "pairing", true},
    {'\0', "keep-layers", false},
    {'\0', "fence", true},
};
// clang-format on
constexpr std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

// What the command line gave besides the values `command` holds.
struct GivenKinds {
  bool read = false;
  bool part = false;
  bool merge = false;
  FaceOptions faces;
};

// Takes the file an option names into `path`; false when it is empty or the option was given
// before.
bool takePath(std::string_view value, std::string& path) {
  if (!path.empty() || value.empty()) return false;
  path = std::string(value);
  return true;
}

// Takes --status, --strict or --resume into `command`; false when it was given before or names
// no file.
bool takeFollowingOption(const GivenOption& option, ParallelCommand& command) {
  switch (option.option) {
    case kStatus:
      return takePath(option.value, command.statusPath);
    case kResume:
      return takePath(option.value, command.resumePath);
    default:
      if (command.strict) return false;
      command.strict = true;
      return true;
  }
}

// Takes "FILE:TRY" into `command`: TRY after the last colon, FILE before it; false when it is
// not so, or a fence was taken already.
bool takeFence(std::string_view text, ParallelCommand& command) {
  if (!command.fencePath.empty()) return false;
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const Count turn = readCount(text.substr(colon + 1), kMaxTry);
  if (!turn.valid || turn.value == 0) return false;
  command.fencePath = std::string(text.substr(0, colon));
  command.fenceTurn = turn.value;
  return true;
}

// Takes -j, --read, --part or --placed-faces into `command`; false when given before or its
// value is wrong.
bool takeRunOption(const GivenOption& option, ParallelCommand& command, GivenKinds& kinds) {
  switch (option.option) {
    case kJobs: {
      const Count jobs = readCount(option.value, kMaxJobs);
      if (command.jobs != 0 || !jobs.valid || jobs.value == 0) return false;
      command.jobs = static_cast<std::size_t>(jobs.value);
      return true;
    }
    case kRead: {
      const NamedReading named = readingNamed(option.value);
      if (kinds.read || !named.known) return false;
      command.reading = named.reading;
      kinds.read = true;
      return true;
    }
    case kPart: {
      const PartNumber part = readPartText(option.value);
      if (kinds.part || !part.valid) return false;
      command.part = part.part;
      command.parts = part.parts;
      kinds.part = true;
      return true;
    }
    default: {
      const std::int64_t limit = readPlacedFacesLimit(option.value);
      if (command.placedFacesLimit != 0 || limit == 0) return false;
      command.placedFacesLimit = limit;
      return true;
    }
  }
}

// Takes each option given into `command`; false when one is given twice or its value is wrong.
bool takeOptions(const std::vector<GivenOption>& given, ParallelCommand& command,
                 GivenKinds& kinds) {
  for (const GivenOption& option : given) {
    bool taken = true;
    switch (option.option) {
      case kJobs:
      case kRead:
      case kPart:
      case kPlacedFaces:
        taken = takeRunOption(option, command, kinds);
        break;
      case kStatus:
      case kStrict:
      case kResume:
        taken = takeFollowingOption(option, command);
        break;
      case kPairing:
      case kKeepLayers:
        taken = takeFaceOption(option.option == kKeepLayers, option.value, kinds.faces);
        break;
      case kFence:
        taken = takeFence(option.value, command);
        break;
      default:
        taken = !kinds.merge;
        kinds.merge = true;
        break;
    }
    if (!taken) return false;
  }
  return true;
}

// Whether any of tessmend's arguments is one of the tool's options.
bool holdsToolOption(const std::vector<const char*>& tessmendArgs) {
  // Starts at 1 because the first argument is the program name.
  for (std::size_t i = 1; i < tessmendArgs.size(); ++i) {
    if (namesToolOption(tessmendArgs[i], kOptions, kOptionCount)) return true;
  }
  return false;
}

}  // namespace

ParallelCommand readParallelCommand(int argc, const char* const argv[]) {
  ParallelCommand command;
  const ParallelCommand bad;
  const ToolArguments arguments = readToolOptions(argc, argv, kOptions, kOptionCount);
  switch (arguments.request) {
    case ToolRequest::kHelp:
      command.mode = ParallelMode::kHelp;
      return command;
    case ToolRequest::kVersion:
      command.mode = ParallelMode::kVersion;
      return command;
    case ToolRequest::kBadUsage:
      return bad;
    case ToolRequest::kRun:
      break;
  }
  GivenKinds kinds;
  if (!takeOptions(arguments.options, command, kinds)) return bad;
  command.pairing = kinds.faces.pairing;
  command.keepLayers = kinds.faces.keepLayers;
  // The scan reads no layer.
  if (command.keepLayers && command.reading != Reading::codes) {
    ParallelCommand misused;
    misused.misuse = kKeepLayersWithoutCodes;
    return misused;
  }
  // A fence stands between the tries of one part.
  if (!command.fencePath.empty() && !kinds.part) return bad;
  if (kinds.merge) {
    // The part reports tell how their parts read the drawings.
    if (kinds.part || kinds.read || command.jobs != 0 || command.placedFacesLimit != 0 ||
        !command.statusPath.empty() || command.strict || !command.resumePath.empty() ||
        kinds.faces.pairingGiven || command.keepLayers || argc - arguments.rest < 2)
      return bad;
    command.mode = ParallelMode::kMerge;
    command.batchPath = argv[arguments.rest];
    for (int i = arguments.rest + 1; i < argc; ++i) command.reportPaths.emplace_back(argv[i]);
    return command;
  }
  command.tessmendArgs = commandLineAfter(arguments, argc, argv, kParallelTool);
  const CommandLine line =
      readCommandLine(static_cast<int>(command.tessmendArgs.size()), command.tessmendArgs.data());
  // A part's status is its report's to tell, and its report cannot take pairs from another run.
  if (kinds.part && (command.strict || !command.resumePath.empty())) return bad;
  if (!line.valid &&
      (kinds.part || (!arguments.endMarker && holdsToolOption(command.tessmendArgs)))) {
    return bad;
  }
  command.mode = kinds.part ? ParallelMode::kPart : ParallelMode::kRun;
  return command;
}

}  // namespace tessmend
