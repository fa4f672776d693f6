// A batch file as the parallel tool takes it in: its pairs and its bytes' hash.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_file.h"
#include "parallel/pair_groups.h"

namespace tessmend {

// Every pair of the open `batch`, read as tessmend reads them (BatchFile::readPair).
std::vector<BatchPair> readAllPairs(BatchFile& batch);

// The SHA-256 of the bytes of the file `path`, in hexadecimal. Returns false with `error` set to
// an errno value when it cannot be read to its end.
bool hashFile(const std::string& path, std::string& digest, int& error);

}  // namespace tessmend
