// STAND-IN, to be deleted when BatchFile::finish is merged from the batch layer: the facts of a
// batch file's whole text, read again from its start as the check read them before, so that the
// check reads its pairs through BatchFile alone. It cannot serve a batch that is no plain file.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_file.h"
#include "batch/batch_text.h"
#include "batch/sha256.h"

namespace tessmend {
namespace {

constexpr char kCtrlZ = 26;

// The SHA-256 of every byte of `file`, read from its start.
std::string digestOf(std::FILE* file, int& error) {
  Sha256 hash;
  std::vector<char> block(kBatchBlockSize);
  std::rewind(file);
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    hash.update(block.data(), got);
    if (got < block.size()) break;
  }
  if (std::ferror(file)) error = EIO;
  return hash.hexDigest();
}

}  // namespace

bool BatchFile::finish(BatchTail& tail, int& error) {
  tail = BatchTail{};
  error = 0;
  if (!file_) return false;
  std::FILE* file = file_.get();
  tail.digest = digestOf(file, error);
  std::rewind(file);
  BatchText text(file);
  std::vector<char> block(kBatchBlockSize);
  std::int64_t line = 1;
  std::int64_t ctrlZAt = 0;
  for (;;) {
    const std::size_t got = text.read(block.data(), block.size(), error);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const char c = block[i];
      if (ctrlZAt != 0) {
        // Blanks and line ends after the Ctrl-Z lose nothing; anything else is text tessmend
        // never reads.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
          tail.ctrlZLine = ctrlZAt;
          break;
        }
        continue;
      }
      if (c == kCtrlZ) {
        ctrlZAt = line;
      } else if (c == '\n') {
        ++line;
      } else if (c == '\0' && line == 1) {
        tail.nulInFirstLine = true;
      }
    }
    if (tail.ctrlZLine != 0 || got < block.size()) break;
  }
  return error == 0;
}

}  // namespace tessmend
