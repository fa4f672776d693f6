// The text of a batch file, as every tool of the project reads it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "batch/sha256.h"
#include "dxf/input_stream.h"

namespace tessmend {

// Writes the UTF-8 form of `code` (at most U+10FFFF, no surrogate) to `out`, which has room for
// 4 bytes; returns its size.
std::size_t encodeUtf8(unsigned code, char* out);

// The size of the blocks in which the project reads the files of a batch run other than its
// drawings: batch files and part reports are short, and a run reads few of them.
constexpr std::size_t kBatchBlockSize = std::size_t{1} << 16;

// How a batch file's bytes become its text, told by its first bytes.
enum class BatchEncoding {
  kBytes,    // no byte order mark: the bytes are the text
  kUtf8,     // a UTF-8 byte order mark, which is skipped
  kUtf16Le,  // a UTF-16 byte order mark, FF FE or FE FF, which is skipped; the rest is
  kUtf16Be,  // decoded to UTF-8
};

// The text of an open batch file (binary, not owned), for an InputStream that reads its lines
// with readLine: a UTF-8 byte order mark at the start is skipped, a file that starts with a
// UTF-16 byte order mark is decoded to UTF-8 (a lone surrogate or a last odd byte becomes
// U+FFFD), and any other file is given byte for byte. Line ends, Ctrl-Z and NULs are then read
// from the decoded text, so a UTF-16 file keeps every rule of a byte file.
class BatchText final : public BlockSource {
 public:
  // Reads the first bytes at once to tell the encoding. `digest`, when given, is updated with
  // every byte read from the file, in order, as it is read.
  explicit BatchText(std::FILE* file, Sha256* digest = nullptr);
  BatchText(const BatchText&) = delete;
  BatchText& operator=(const BatchText&) = delete;

  BatchEncoding encoding() const { return encoding_; }

  std::size_t read(char* buffer, std::size_t capacity, int& error) override;

 private:
  std::size_t readBytes(char* buffer, std::size_t capacity, int& error);
  std::size_t readUtf16(char* buffer, std::size_t capacity, int& error);
  // Decodes the next character into the pending bytes; false when the text has ended, or a read
  // failed with `error` set. Called only when every pending byte has been given.
  bool decodeNext(int& error);
  // The character of the high surrogate `high` and the low one after it, taken too; U+FFFD,
  // with the next unit left to be read, when no low one follows.
  unsigned withLowSurrogate(unsigned high, int& error);
  // Makes the UTF-8 form of `code` the pending bytes.
  void setPending(unsigned code);
  // Keeps at least `count` raw bytes ahead unless the file ends first; false when it did.
  bool haveRaw(std::size_t count, int& error);
  unsigned takeUnit();
  // fread into `buffer`, with the bytes read given to the digest.
  std::size_t readRaw(unsigned char* buffer, std::size_t wanted);

  std::FILE* file_;
  Sha256* digest_;
  BatchEncoding encoding_ = BatchEncoding::kBytes;
  std::vector<unsigned char> raw_;  // bytes read from the file and not yet given or decoded
  std::size_t rawPos_ = 0;
  bool rawEnded_ = false;
  int readError_ = 0;     // a failure while the encoding was told, reported at the first read
  char pending_[4] = {};  // the rest of a decoded character that did not fit the last block
  std::size_t pendingPos_ = 0;
  std::size_t pendingSize_ = 0;
};

}  // namespace tessmend
