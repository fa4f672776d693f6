/*
 * Hashes bytes with XXH3 as they are read and gives the result as text. DigestingSource keeps two
 * offsets, where the next read starts and where the digested bytes end, so after a seek back only
 * bytes past the second reach the digest. A seek stays within the digested part, which leaves no
 * gap.
 */
#include "batch/content_digest.h"

#include <cassert>
#include <cerrno>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "dxf/error_number.h"
#include "platform/files.h"

namespace tessmend {
namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 17;

std::string hexOf(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  // The canonical form is big-endian, so the text is the same on every machine.
  XXH128_canonicalFromHash(&canonical, hash);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(kContentDigestDigits);
  for (const unsigned char byte : canonical.digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace

struct ContentDigest::State {
  XXH3_state_t hash;
};

ContentDigest::ContentDigest() : state_(new State) {
  XXH3_128bits_reset(&state_->hash);
}

ContentDigest::~ContentDigest() = default;

void ContentDigest::update(const void* data, std::size_t size) {
  if (size != 0) XXH3_128bits_update(&state_->hash, data, size);
}

std::string ContentDigest::hexDigest() const {
  return hexOf(XXH3_128bits_digest(&state_->hash));
}

std::string contentDigestOf(std::string_view bytes) {
  return hexOf(XXH3_128bits(bytes.data(), bytes.size()));
}

bool isContentDigest(std::string_view text) {
  if (text.size() != kContentDigestDigits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::size_t DigestingSource::read(char* buffer, std::size_t capacity, int& error) {
  // Cleared so that an older call's error is not taken for this read's.
  errno = 0;
  const std::size_t size = std::fread(buffer, 1, capacity, file_);
  // A short block is the end or a failure, told apart as InputStream tells them for a file.
  if (size < capacity && std::ferror(file_)) error = errnoOr(EIO);
  const std::uint64_t end = position_ + size;
  if (end > digested_) {
    // With position_ 100, digested_ 150 and 80 bytes read, end is 180: the first 50 are known, the
    // last 30 are digested.
    const std::size_t known = static_cast<std::size_t>(digested_ - position_);
    digest_.update(buffer + known, size - known);
    digested_ = end;
  }
  position_ = end;
  return size;
}

bool DigestingSource::rereadable() const {
  std::fpos_t here;
  return std::fgetpos(file_, &here) == 0;
}

bool DigestingSource::seek(std::uint64_t offset) {
  assert(offset <= digested_);
  // The move is a distance from position_, negative when going back; a failure leaves position_
  // unchanged.
  if (!moveFilePosition(file_,
                        static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(position_))) {
    return false;
  }
  position_ = offset;
  return true;
}

int DigestingSource::readToEnd() {
  std::vector<char> block(kReadBlock);
  int error = 0;
  // A short block stops the loop, at the file's end with error still 0.
  while (read(block.data(), block.size(), error) == block.size()) {
  }
  return error;
}

bool digestToEnd(std::FILE* file, std::string& digest) {
  ContentDigest content;
  DigestingSource source(file, content);
  if (source.readToEnd() != 0) return false;
  digest = content.hexDigest();
  return true;
}

}  // namespace tessmend
