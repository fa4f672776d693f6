/*
 * Hands out a batch file's text in blocks: UTF-16 input is decoded to UTF-8, and other bytes pass
 * through as they stand. The constructor reads ahead to look for a byte order mark and steps past
 * it; read() then takes the byte path or the UTF-16 path by what was found. Both paths first use
 * up the bytes left in raw_ from rawPos_ on, so the read-ahead loses nothing. Bytes from the file
 * come in through readRaw, which keeps the digest in step with them.
 */
#include "batch/batch_text.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "dxf/error_number.h"

namespace tessmend {

// Needs room for four bytes at `out`, adds no NUL and returns the count written. 0x20AC, for
// example, takes the three-byte form and gives E2 82 AC. Surrogates are not turned away here;
// decodeNext replaces them first.
std::size_t encodeUtf8(unsigned code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

namespace {

constexpr unsigned kReplacement = 0xFFFD;

}  // namespace

BatchText::BatchText(std::FILE* file, Sha256* digest) : file_(file), digest_(digest) {
  // A file shorter than three bytes may still be a UTF-16 mark; a failure shows at the first read.
  haveRaw(3, readError_);
  const std::size_t have = raw_.size();
  if (have >= 3 && raw_[0] == 0xEF && raw_[1] == 0xBB && raw_[2] == 0xBF) {
    encoding_ = BatchEncoding::kUtf8;
    rawPos_ = 3;
  } else if (have >= 2 && raw_[0] == 0xFF && raw_[1] == 0xFE) {
    encoding_ = BatchEncoding::kUtf16Le;
    rawPos_ = 2;
  } else if (have >= 2 && raw_[0] == 0xFE && raw_[1] == 0xFF) {
    encoding_ = BatchEncoding::kUtf16Be;
    rawPos_ = 2;
  }
}

// Makes at least `count` unused bytes stand at rawPos_. False means that the file ended first; the
// fewer bytes left stay in raw_ for the caller. Erasing moves the buffer, so no pointer into raw_
// outlives a call.
bool BatchText::haveRaw(std::size_t count, int& error) {
  while (raw_.size() - rawPos_ < count) {
    if (rawEnded_) return false;
    // Keep what is left, drop what was used, then read one more block behind it.
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(rawPos_));
    rawPos_ = 0;
    const std::size_t kept = raw_.size();
    raw_.resize(kept + kBatchBlockSize);
    const std::size_t got = readRaw(raw_.data() + kept, kBatchBlockSize);
    raw_.resize(kept + got);
    if (got < kBatchBlockSize) {
      rawEnded_ = true;
      if (std::ferror(file_)) error = errnoOr(EIO);
    }
  }
  return true;
}

std::size_t BatchText::readRaw(unsigned char* buffer, std::size_t wanted) {
  // Cleared so that an errno left by an earlier call is not taken for the cause of this read's
  // failure.
  errno = 0;
  const std::size_t got = std::fread(buffer, 1, wanted, file_);
  // The digest takes the bytes before any decoding, the mark included.
  if (digest_ != nullptr) digest_->update(buffer, got);
  return got;
}

std::size_t BatchText::read(char* buffer, std::size_t capacity, int& error) {
  // A failure met in the constructor is held until here and reported once, with no bytes.
  if (readError_ != 0) {
    error = readError_;
    readError_ = 0;
    return 0;
  }
  return encoding_ == BatchEncoding::kUtf16Le || encoding_ == BatchEncoding::kUtf16Be
             ? readUtf16(buffer, capacity, error)
             : readBytes(buffer, capacity, error);
}

std::size_t BatchText::readBytes(char* buffer, std::size_t capacity, int& error) {
  std::size_t size = 0;
  // The bytes read to tell the encoding come first, then the file straight into the block.
  const std::size_t kept = raw_.size() - rawPos_;
  if (kept > 0) {
    size = kept < capacity ? kept : capacity;
    std::memcpy(buffer, raw_.data() + rawPos_, size);
    rawPos_ += size;
  }
  if (size < capacity && !rawEnded_) {
    const std::size_t wanted = capacity - size;
    const std::size_t got = readRaw(reinterpret_cast<unsigned char*>(buffer) + size, wanted);
    size += got;
    if (got < wanted) {
      rawEnded_ = true;
      if (std::ferror(file_)) error = errnoOr(EIO);
    }
  }
  return size;
}

unsigned BatchText::takeUnit() {
  const unsigned first = raw_[rawPos_];
  const unsigned second = raw_[rawPos_ + 1];
  rawPos_ += 2;
  return encoding_ == BatchEncoding::kUtf16Le ? first | (second << 8) : (first << 8) | second;
}

std::size_t BatchText::readUtf16(char* buffer, std::size_t capacity, int& error) {
  std::size_t size = 0;
  while (size < capacity) {
    if (pendingPos_ < pendingSize_) {
      // A character's bytes may be split between two blocks: what does not fit stays in pending_
      // for the next call.
      buffer[size++] = pending_[pendingPos_++];
    } else if (!decodeNext(error)) {
      break;
    }
  }
  return size;
}

bool BatchText::decodeNext(int& error) {
  if (!haveRaw(2, error)) {
    // A last odd byte is half a character.
    if (error != 0 || raw_.size() - rawPos_ != 1) return false;
    ++rawPos_;
    setPending(kReplacement);
    return true;
  }
  unsigned code = takeUnit();
  if (code >= 0xD800 && code < 0xDC00) {
    code = withLowSurrogate(code, error);
    // After a failed read the high surrogate is dropped, not replaced, since its other half is
    // unknown.
    if (error != 0) return false;
  } else if (code >= 0xDC00 && code < 0xE000) {
    code = kReplacement;
  }
  setPending(code);
  return true;
}

unsigned BatchText::withLowSurrogate(unsigned high, int& error) {
  // A high surrogate counts only with the low one after it; the unit after a lone one is read
  // on its own.
  if (!haveRaw(2, error)) return kReplacement;
  const std::size_t at = rawPos_;
  const unsigned low = takeUnit();
  if (low < 0xDC00 || low >= 0xE000) {
    // Puts the unit back, so that an ordinary character after a lone high surrogate is still
    // decoded.
    rawPos_ = at;
    return kReplacement;
  }
  // Each half carries ten bits: D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

void BatchText::setPending(unsigned code) {
  // The earlier character must be fully handed out, or its remaining bytes would be overwritten.
  assert(pendingPos_ == pendingSize_);
  pendingSize_ = encodeUtf8(code, pending_);
  pendingPos_ = 0;
}

}  // namespace tessmend
