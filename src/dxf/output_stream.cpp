/*
 * Gathers bytes in one fixed buffer and passes them on in blocks to a stdio file or a string.
 * write() copies into the buffer and drain() empties it. The first failure sticks in error_, which
 * flush() turns into its result.
 */
#include "dxf/output_stream.h"
#include "dxf/error_number.h"

#include <cassert>
#include <cerrno>
#include <cstring>

namespace tessmend {

OutputStream::OutputStream(std::FILE* file, std::size_t capacity)
    : file_(file), buffer_(new char[capacity]) {
  // reserve() drains at most once and then hands out pos_ unchecked, so the buffer must hold
  // kMinimumCapacity bytes.
  assert(file != nullptr && capacity >= kMinimumCapacity);
  pos_ = buffer_.get();
  end_ = pos_ + capacity;
}

OutputStream::OutputStream(std::string* sink, std::size_t capacity)
    : sink_(sink), buffer_(new char[capacity]) {
  assert(sink != nullptr && capacity >= kMinimumCapacity);
  pos_ = buffer_.get();
  end_ = pos_ + capacity;
}

OutputStream::~OutputStream() {
  drain();
}

void OutputStream::drain() {
  const std::size_t size = static_cast<std::size_t>(pos_ - buffer_.get());
  // Reset even after a failure, so that write() still finds room and its loop ends.
  pos_ = buffer_.get();
  // After the first failure the rest is dropped: the file is already incomplete, and the first
  // errno is the one worth reporting.
  if (size == 0 || error_ != 0) return;
  if (sink_ != nullptr) {
    sink_->append(buffer_.get(), size);
    return;
  }
  errno = 0;
  if (std::fwrite(buffer_.get(), 1, size, file_) != size) error_ = errnoOr(EIO);
}

void OutputStream::write(std::string_view text) {
  while (!text.empty()) {
    // With capacity 512 and 500 bytes held, a 600-byte text goes in as 12, 512 and 76.
    if (pos_ == end_) drain();
    const std::size_t room = static_cast<std::size_t>(end_ - pos_);
    const std::size_t take = text.size() < room ? text.size() : room;
    std::memcpy(pos_, text.data(), take);
    pos_ += take;
    text.remove_prefix(take);
  }
}

int OutputStream::flush() {
  drain();
  // fwrite may only have filled stdio's own buffer, so a failure can first show here.
  if (error_ == 0 && file_ != nullptr && std::fflush(file_) != 0) error_ = errnoOr(EIO);
  return error_ == 0 ? 1 : 0;
}

}  // namespace tessmend
