// The report of a whole run, put together from the reports of its parts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tessmend {

// Prints to `console` the report that one run of the batch `batchPath` prints (banner, each
// pair's lines in batch order, the closing count over all parts) from the part reports at
// `reportPaths`, and returns 0. Refuses, printing nothing to `console` but one line to `errors`
// and returning 1, when the batch file or a report cannot be read, when a report is not a part
// report, is cut short or malformed, is of another batch (by the SHA-256 of its bytes) or of a
// split into another number of parts, when a part is missing or given twice, and when the pairs
// recorded are not every pair of the batch, each once; and with a line for each file, every one
// named at once, when pairs read files other than one run reads them.
int mergeParts(const std::string& batchPath, const std::vector<std::string>& reportPaths,
               std::FILE* console, std::FILE* errors);

}  // namespace tessmend
