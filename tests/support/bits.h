// The bit pattern of a double, for tests that tell -0 from +0 and values one unit apart.
#pragma once

#include <cstdint>
#include <cstring>

namespace tessmend_test {

inline std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace tessmend_test
