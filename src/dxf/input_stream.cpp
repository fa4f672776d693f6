/*
 * Fills the window that get() and the scanners consume, one block at a time, from a file, a
 * BlockSource or memory. refill() cuts each block at its first Ctrl-Z and remembers what lay
 * behind it, so that continuePastCtrlZ() can hand out the rest of that block before the next one
 * is read.
 */
#include "dxf/input_stream.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "dxf/error_number.h"

namespace tessmend {

namespace {
constexpr char kCtrlZ = 26;
}

InputStream::InputStream(std::FILE* file, std::size_t capacity)
    : file_(file), buffer_(new char[capacity]), capacity_(capacity) {
  assert(file != nullptr && capacity > 0);
  pos_ = end_ = buffer_.get();
}

InputStream::InputStream(BlockSource& source, std::size_t capacity)
    : source_(&source), buffer_(new char[capacity]), capacity_(capacity) {
  assert(capacity > 0);
  pos_ = end_ = buffer_.get();
}

InputStream::InputStream(const char* data, std::size_t size, std::size_t capacity)
    : memory_(data), memoryLeft_(size), capacity_(capacity) {
  assert((data != nullptr || size == 0) && capacity > 0);
  pos_ = end_ = data;
}

bool InputStream::refill() {
  assert(pos_ == end_);
  if (ended_) return false;

  const char* block = nullptr;
  std::size_t size = 0;
  if (file_ != nullptr) {
    // Cleared first, so that a value left by an earlier call is not reported as this read's
    // failure.
    errno = 0;
    size = std::fread(buffer_.get(), 1, capacity_, file_);
    block = buffer_.get();
    if (size < capacity_) {
      // A short block means end of file or a failure; keep the bytes that did arrive and end
      // the input after them, telling the two apart so a failure is never taken for the end.
      if (std::ferror(file_)) error_ = errnoOr(EIO);
      ended_ = true;
    }
  } else if (source_ != nullptr) {
    size = source_->read(buffer_.get(), capacity_, error_);
    block = buffer_.get();
    if (size < capacity_) ended_ = true;
  } else {
    size = memoryLeft_ < capacity_ ? memoryLeft_ : capacity_;
    block = memory_;
    memory_ += size;
    memoryLeft_ -= size;
    // Set with the last bytes handed out: 10 bytes at capacity 4 come as 4, 4 and 2.
    if (memoryLeft_ == 0) ended_ = true;
  }

  if (const void* stop = raw_ ? nullptr : std::memchr(block, kCtrlZ, size)) {
    ctrlZ_ = static_cast<const char*>(stop);
    ctrlZBlockEnd_ = block + size;
    // Saved before ended_ is overwritten, since blocks may still follow.
    endedAfterCtrlZBlock_ = ended_;
    size = static_cast<std::size_t>(ctrlZ_ - block);
    ended_ = true;
  }
  pos_ = block;
  end_ = block + size;
  // A Ctrl-Z at the start of a block leaves an empty window, which reads as the end.
  return size > 0;
}

bool InputStream::continuePastCtrlZ() {
  if (ctrlZ_ == nullptr || pos_ != end_ || raw_) return false;
  raw_ = true;
  pos_ = ctrlZ_;
  end_ = ctrlZBlockEnd_;
  ended_ = endedAfterCtrlZBlock_;
  ctrlZ_ = nullptr;
  return true;
}

}  // namespace tessmend
