/*
 * Takes in a batch file by two separate routes: its pairs parsed through BatchFile::readPair, and
 * its raw bytes hashed block by block.
 */
#include "parallel/batch_input.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "batch/batch_text.h"
#include "platform/files.h"
#include "batch/sha256.h"
#include "dxf/error_number.h"

namespace tessmend {
namespace {


}  // namespace

std::vector<BatchPair> readAllPairs(BatchFile& batch) {
  std::vector<BatchPair> pairs;
  BatchPair pair;
  bool outputLineRead = false;
  while (batch.readPair(pair.input, pair.output, outputLineRead) == 1) pairs.push_back(pair);
  return pairs;
}

bool hashFile(const std::string& path, std::string& digest, int& error) {
  FileHandle file = openForReading(path, error);
  if (!file) return false;
  Sha256 hash;
  std::vector<char> block(kBatchBlockSize);
  for (;;) {
    // Cleared before each read, so that a value left by an earlier call is not reported as this
    // one's error.
    errno = 0;
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    hash.update(block.data(), got);
    // A short block means the end or an error; ferror tells which after the loop.
    if (got < block.size()) break;
  }
  if (std::ferror(file.get())) {
    error = errnoOr(EIO);
    return false;
  }
  digest = hash.hexDigest();
  return true;
}

}  // namespace tessmend
