/*
 * Writes a report line through stdio alone, its bytes unchanged.
 */
#include "platform/console.h"

namespace tessmend {

void writeReportLine(std::FILE* console, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), console);
  std::fputc('\n', console);
  std::fflush(console);
}

}  // namespace tessmend
