/*
 * Prints the banner through writeReportLine, one array entry a line, and builds the closing line
 * as a string for the caller to print.
 */
#include "batch/report_lines.h"

#include "platform/console.h"

namespace tessmend {
namespace {

constexpr const char* kBannerLines[] = {
    "",
    "",
    "Tessmend .02b                                                  by Dorvell",
    "Meshfixer                                             dorvell@example.com",
    "_________________________________________________________________________",
    "",
    "",
};

}  // namespace

void printBanner(std::FILE* console) {
  for (const char* line : kBannerLines) writeReportLine(console, line);
}

std::string closingLine(std::int64_t pairsDone) {
  // The noun is plural for every count: 1 gives "1 Files".
  return "Batch Processing of " + std::to_string(pairsDone) + " Files Complete.";
}

}  // namespace tessmend
