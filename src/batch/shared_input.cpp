/*
 * Serves one opened file to several readers, each keeping its own offset. The constructor chooses
 * the way once: a file readable at offsets is read there directly, any other is drawn in block by
 * block, under the mutex, as far as the furthest reader has asked.
 */
#include "batch/shared_input.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "dxf/error_number.h"
#include "platform/read_at.h"

namespace tessmend {
namespace {

// What a one-time input gives at a time: a reading's block.
constexpr std::size_t kTakeSize = InputStream::kDefaultCapacity;

}  // namespace

SharedInput::SharedInput(FileHandle file) : file_(std::move(file)) {
  positional_ = readsAtOffsets(file_.get());
  if (!positional_) {
    spill_ = FileHandle(std::tmpfile());
    inMemory_ = !spill_;
  }
}

std::size_t SharedInput::Reader::read(char* buffer, std::size_t capacity, int& error) {
  const std::size_t got = input_.readFrom(offset_, buffer, capacity, error);
  offset_ += got;
  return got;
}

bool SharedInput::takeMore() {
  std::unique_ptr<char[]> block(new char[kTakeSize]);
  // Cleared so that a value left by an earlier call is not taken for the reason this read failed.
  errno = 0;
  const std::size_t got = std::fread(block.get(), 1, kTakeSize, file_.get());
  // A short read is the end or a failure; bytes that came with it are still kept below.
  if (got < kTakeSize) {
    if (std::ferror(file_.get())) error_ = errnoOr(EIO);
    ended_ = true;
  }
  if (got == 0) return false;
  if (inMemory_) {
    memory_.append(block.get(), got);
  } else if (std::fwrite(block.get(), 1, got, spill_.get()) != got ||
             std::fflush(spill_.get()) != 0) {
    // Bytes that cannot be kept cannot be read again: the input ends for every reading here.
    error_ = errnoOr(ENOSPC);
    ended_ = true;
    return false;
  }
  // Counted only once stored, since readFrom takes everything below taken_ as readable.
  taken_ += got;
  return true;
}

std::size_t SharedInput::readFrom(std::uint64_t offset, char* buffer, std::size_t size,
                                  int& error) {
  if (positional_) return readAt(file_.get(), offset, buffer, size, error);
  // Held while the input is read too, so one reader waiting on a pipe holds up the others.
  std::lock_guard<std::mutex> lock(mutex_);
  while (offset + size > taken_ && !ended_) takeMore();
  std::size_t got = 0;
  if (offset < taken_) {
    const std::uint64_t left = taken_ - offset;
    // With 100 bytes kept and the input ended, 64 bytes asked at offset 80 give 20.
    got = left < size ? static_cast<std::size_t>(left) : size;
    if (inMemory_) {
      std::memcpy(buffer, memory_.data() + static_cast<std::size_t>(offset), got);
    } else {
      int spillError = 0;
      const std::size_t read = readAt(spill_.get(), offset, buffer, got, spillError);
      if (read < got) {
        error = spillError != 0 ? spillError : EIO;
        return read;
      }
    }
  }
  // Only a reading that comes up short at the early end is told of the failure.
  if (got < size && error_ != 0) error = error_;
  return got;
}

}  // namespace tessmend
