// Buffered binary output that remembers its first write failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "dxf/recent_texts.h"

namespace tessmend {

class OutputStream {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 18;
  static constexpr std::size_t kMinimumCapacity = 512;

  // Writes to `file` (opened in binary mode, not owned) in blocks of up to `capacity` bytes.
  explicit OutputStream(std::FILE* file, std::size_t capacity = kDefaultCapacity);
  // Appends to `*sink`, for tests and fuzzers.
  explicit OutputStream(std::string* sink, std::size_t capacity = kDefaultCapacity);
  // Flushes what is left; a failure there is recorded but cannot be seen, so call flush() first.
  ~OutputStream();

  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Room for `size` bytes (at most kMinimumCapacity) to be filled in place and handed back with
  // commit(); nothing is written until then.
  char* reserve(std::size_t size) {
    if (static_cast<std::size_t>(end_ - pos_) < size) drain();
    return pos_;
  }
  void commit(char* end) { pos_ = end; }

  void write(std::string_view text);

  // Writes everything buffered; returns 1 on success, 0 once any write has failed.
  int flush();
  // The errno value of the first failed write, or 0.
  int error() const { return error_; }

  // What the face writer remembers of this output's recent coordinate texts. It lives with the
  // stream so that a conversion, which owns its streams, owns all of its state.
  RecentTexts& recentTexts() { return recentTexts_; }

 private:
  void drain();

  std::FILE* file_ = nullptr;
  std::string* sink_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  char* pos_;
  char* end_;
  int error_ = 0;
  RecentTexts recentTexts_;
};

}  // namespace tessmend
