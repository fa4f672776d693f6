// The digest of a file's content, to tell what a pair read and what it wrote: XXH3's 128-bit
// hash, fast enough to take every byte as it goes by. It names contents, it does not guard
// them: anyone can make two files with one digest on purpose.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "dxf/input_stream.h"

namespace tessmend {

// How many hexadecimal digits a digest's text has.
constexpr std::size_t kContentDigestDigits = 32;

// A running digest: update() with the bytes in order, in pieces of any size, then hexDigest().
class ContentDigest {
 public:
  ContentDigest();
  ~ContentDigest();
  ContentDigest(const ContentDigest&) = delete;
  ContentDigest& operator=(const ContentDigest&) = delete;

  void update(const void* data, std::size_t size);

  // The digest of every byte given so far, as kContentDigestDigits lowercase hexadecimal
  // digits; more bytes may follow.
  std::string hexDigest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of `bytes`, as ContentDigest gives it.
std::string contentDigestOf(std::string_view bytes);

// Whether `text` is a digest's text: kContentDigestDigits digits 0-9 and a-f.
bool isContentDigest(std::string_view text);

// Reads `file` (binary, not owned) for an InputStream, giving every byte read to `digest`.
class DigestingSource final : public BlockSource {
 public:
  DigestingSource(std::FILE* file, ContentDigest& digest) : file_(file), digest_(digest) {}
  std::size_t read(char* buffer, std::size_t capacity, int& error) override;
  // A file that can seek is read again from a place it has passed; each byte is digested once,
  // in the file's order, the first time it is read.
  bool rereadable() const override;
  bool seek(std::uint64_t offset) override;

  // Reads and digests what is left of the file, to its end: what a reading that stopped early
  // (a Ctrl-Z, a drawing that is not DXF) left. Returns 0, or the errno value of a failed read.
  int readToEnd();

 private:
  std::FILE* file_;
  ContentDigest& digest_;
  std::uint64_t position_ = 0;  // the bytes before the next read's first
  std::uint64_t digested_ = 0;  // the bytes digested, from the first
};

// Sets `digest` to the digest of what is left of `file` (binary, not owned), read to its end;
// returns false, `digest` as it was, when a read fails.
bool digestToEnd(std::FILE* file, std::string& digest);

}  // namespace tessmend
