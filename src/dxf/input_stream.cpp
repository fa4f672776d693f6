#include "dxf/input_stream.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "dxf/error_number.h"

namespace tessmend {

namespace {
constexpr char kCtrlZ = 26;
constexpr std::int64_t kSeekStepMax = 0x40000000;
}  // namespace

bool moveFilePosition(std::FILE* file, std::int64_t bytes) {
  // A long is all fseek takes, and on some systems it has 32 bits.
  while (bytes != 0) {
    const std::int64_t step = bytes > kSeekStepMax    ? kSeekStepMax
                              : bytes < -kSeekStepMax ? -kSeekStepMax
                                                      : bytes;
    if (std::fseek(file, static_cast<long>(step), SEEK_CUR) != 0) return false;
    bytes -= step;
  }
  return true;
}

InputStream::InputStream(std::FILE* file, std::size_t capacity)
    : file_(file), buffer_(new char[capacity]), capacity_(capacity) {
  assert(file != nullptr && capacity > 0);
  pos_ = end_ = block_ = buffer_.get();
}

InputStream::InputStream(BlockSource& source, std::size_t capacity)
    : source_(&source), buffer_(new char[capacity]), capacity_(capacity) {
  assert(capacity > 0);
  pos_ = end_ = block_ = buffer_.get();
}

InputStream::InputStream(const char* data, std::size_t size, std::size_t capacity)
    : memory_(data), memoryLeft_(size), memoryStart_(data), memorySize_(size), capacity_(capacity) {
  assert((data != nullptr || size == 0) && capacity > 0);
  pos_ = end_ = block_ = data;
}

bool InputStream::refill() {
  assert(pos_ == end_);
  if (ended_) return false;

  const char* block = nullptr;
  std::size_t size = 0;
  if (file_ != nullptr) {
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
    if (memoryLeft_ == 0) ended_ = true;
  }

  block_ = block;
  blockOffset_ = nextBlockOffset_;
  nextBlockOffset_ += static_cast<std::int64_t>(size);
  if (const void* stop = raw_ ? nullptr : std::memchr(block, kCtrlZ, size)) {
    ctrlZ_ = static_cast<const char*>(stop);
    ctrlZBlockEnd_ = block + size;
    endedAfterCtrlZBlock_ = ended_;
    size = static_cast<std::size_t>(ctrlZ_ - block);
    ended_ = true;
  }
  pos_ = block;
  end_ = block + size;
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

std::int64_t InputStream::rereadableOffset() const {
  const std::int64_t offset = blockOffset_ + (pos_ - block_);
  if (source_ != nullptr) return source_->rereadable() ? offset : -1;
  if (file_ == nullptr) return offset;
  // A file that can tell where it stands can go back there; a pipe cannot.
  std::fpos_t here;
  return std::fgetpos(file_, &here) == 0 ? offset : -1;
}

bool InputStream::readAgainFrom(std::int64_t offset) {
  assert(offset >= 0 && offset <= nextBlockOffset_);
  if (file_ != nullptr) {
    // The file stands after the last block read.
    std::fpos_t here;
    if (std::fgetpos(file_, &here) != 0) return false;
    if (!moveFilePosition(file_, offset - nextBlockOffset_)) {
      // Stranded: nothing more is read, and the reading fails rather than read elsewhere.
      error_ = errnoOr(EIO);
      ended_ = true;
      pos_ = end_;
      return false;
    }
    pos_ = end_ = block_ = buffer_.get();
  } else if (source_ != nullptr) {
    if (!source_->seek(static_cast<std::uint64_t>(offset))) return false;
    pos_ = end_ = block_ = buffer_.get();
  } else {
    const std::size_t at = static_cast<std::size_t>(offset);
    memory_ = memoryStart_ + at;
    memoryLeft_ = memorySize_ - at;
    pos_ = end_ = block_ = memory_;
  }
  blockOffset_ = nextBlockOffset_ = offset;
  ended_ = false;
  ctrlZ_ = nullptr;
  ctrlZBlockEnd_ = nullptr;
  endedAfterCtrlZBlock_ = false;
  return true;
}

}  // namespace tessmend
