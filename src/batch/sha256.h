// SHA-256 (FIPS 180-4), to name a batch file by its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessmend {

// A running SHA-256: update() with the bytes in order, in pieces of any size, then digest().
class Sha256 {
 public:
  Sha256();

  void update(const void* data, std::size_t size);

  // The digest of every byte given so far, as 64 lowercase hexadecimal digits. Ends the hash:
  // update() after it starts no new one.
  std::string hexDigest();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t blockSize_ = 0;
  std::uint64_t totalBytes_ = 0;
};

}  // namespace tessmend
