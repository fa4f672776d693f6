// Buffered text input with the text-mode rules every input file is read under, on every
// platform: CR LF reads as LF, a Ctrl-Z (code 26) ends the input, a lone CR reads as itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "dxf/echo_texts.h"
#include "dxf/recent_lines.h"

namespace tessmend {

// What an InputStream reads when it is not a plain file: text that is decoded on the way in.
class BlockSource {
 public:
  // Fills `buffer` with up to `capacity` bytes and returns how many; fewer only at the end of the
  // input or after a failure, which sets `error` to an errno value.
  virtual std::size_t read(char* buffer, std::size_t capacity, int& error) = 0;
  // Whether seek can work: the source can give its bytes again.
  virtual bool rereadable() const { return false; }
  // Makes the next read start at byte `offset` of what this source gives, one it has given
  // before; false, changing nothing, where it cannot.
  virtual bool seek(std::uint64_t offset) {
    (void)offset;
    return false;
  }

 protected:
  ~BlockSource() = default;
};

// Moves the position of `file` by `bytes` (negative: back), in steps that a long holds; false
// where the file cannot seek, its position then unknown.
bool moveFilePosition(std::FILE* file, std::int64_t bytes);

class InputStream {
 public:
  static constexpr int kEnd = -1;
  // Small enough that each block is still in the core's cache when it is scanned: a 256 KiB
  // block made the whole conversion about 12% slower than this one on a 385 MB drawing.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 17;

  // Reads `file` (opened in binary mode, not owned) in blocks of `capacity` bytes.
  explicit InputStream(std::FILE* file, std::size_t capacity = kDefaultCapacity);
  // Reads `size` bytes at `data` (not copied, must outlive the stream), exposed `capacity`
  // bytes at a time so that tests and fuzzers reach the block-boundary paths.
  InputStream(const char* data, std::size_t size, std::size_t capacity = kDefaultCapacity);
  // Reads what `source` (not owned, must outlive the stream) gives, in blocks of `capacity`.
  explicit InputStream(BlockSource& source, std::size_t capacity = kDefaultCapacity);

  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // The next character after translation, as an unsigned char value, or kEnd at the end of the
  // input or after a read error.
  int get() {
    if (pos_ == end_ && !refill()) return kEnd;
    const char c = *pos_++;
    if (c == '\r') {
      if (pos_ == end_ && !refill()) return '\r';
      if (*pos_ == '\n') {
        ++pos_;
        return '\n';
      }
    }
    return static_cast<unsigned char>(c);
  }

  // Raw access for scanners. The window [begin(), end()) holds untranslated bytes with no
  // Ctrl-Z in it; a scanner consumes a prefix with advance() and calls refill() once the window
  // is empty. A CR at the end of the window may pair with an LF at the start of the next one.
  const char* begin() const { return pos_; }
  const char* end() const { return end_; }
  void advance(const char* to) { pos_ = to; }
  // Loads the next block once the window is empty; returns false at the end of the input.
  bool refill();

  // When the input ended at a Ctrl-Z, reads on from that Ctrl-Z with no text-mode rule left:
  // every later byte, a Ctrl-Z included, reaches the window as it is. For binary drawings,
  // whose sentinel holds a Ctrl-Z. Returns false, changing nothing, when the input did not end
  // at a Ctrl-Z or the window is not empty.
  bool continuePastCtrlZ();

  // Where begin() stands, in bytes from where this stream started reading, for readAgainFrom;
  // -1 for an input that cannot be read again from there (a pipe, a terminal, a source without
  // seek).
  std::int64_t rereadableOffset() const;
  // Reads on from `offset`, a value rereadableOffset gave: the window is emptied, and the bytes
  // from there come again under the rules in force (a Ctrl-Z ends the input again, unless
  // continuePastCtrlZ was called). False, changing nothing, where the input cannot seek.
  bool readAgainFrom(std::int64_t offset);

  // The errno value of the read failure that ended the input, or 0 if it ended normally.
  int error() const { return error_; }

  // What the face reader remembers of this input's recent value lines. It lives with the stream
  // so that a conversion, which owns its streams, owns all of its state.
  RecentLines& recentLines() { return recentLines_; }
  // The number texts the face reader read lately, for the writer to echo.
  EchoTexts& echoTexts() { return echoTexts_; }

 private:
  std::FILE* file_ = nullptr;
  BlockSource* source_ = nullptr;
  const char* memory_ = nullptr;
  std::size_t memoryLeft_ = 0;
  const char* memoryStart_ = nullptr;
  std::size_t memorySize_ = 0;
  // The offset of the current block's first byte, and where that byte is.
  std::int64_t blockOffset_ = 0;
  const char* block_ = nullptr;
  std::int64_t nextBlockOffset_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool ended_ = false;  // no block follows the current window
  bool raw_ = false;    // continuePastCtrlZ was called: a Ctrl-Z is a byte like any other
  // Where the Ctrl-Z that ended the input stands in its block, the end of that block, and
  // whether a block follows it; null when no Ctrl-Z ended it.
  const char* ctrlZ_ = nullptr;
  const char* ctrlZBlockEnd_ = nullptr;
  bool endedAfterCtrlZBlock_ = false;
  int error_ = 0;
  RecentLines recentLines_;
  EchoTexts echoTexts_;
};

}  // namespace tessmend
