// Powers of ten to 128 bits, shared by the fast coordinate conversions in both directions.
#pragma once

#include <cstdint>

namespace tessmend {

// 10^q = (high * 2^64 + low + f) * 2^(binaryExponent - 127) for some 0 <= f < 1: the top 128
// bits of the exact value, rounded down, with the top bit of `high` always set.
struct PowerOfTen {
  std::uint64_t high;
  std::uint64_t low;
  int binaryExponent;
};

constexpr int kFirstPowerOfTen = -350;
constexpr int kLastPowerOfTen = 350;

inline constexpr PowerOfTen kPowersOfTen[] = {
#include "dxf/powers_of_ten.inc"
};
static_assert(sizeof kPowersOfTen / sizeof kPowersOfTen[0] ==
                  kLastPowerOfTen - kFirstPowerOfTen + 1,
              "the table covers the declared range");

// The entry for 10^q; q must lie in [kFirstPowerOfTen, kLastPowerOfTen].
inline const PowerOfTen& powerOfTen(int q) {
  return kPowersOfTen[q - kFirstPowerOfTen];
}

// 10^0 .. 10^17 as whole numbers: the scales of the 17-digit texts, with 64 bits to spare a
// digit, and the steps of the parse's runs of up to eight digits.
inline constexpr std::uint64_t kWholePowersOfTen[18] = {1u,
                                                        10u,
                                                        100u,
                                                        1000u,
                                                        10000u,
                                                        100000u,
                                                        1000000u,
                                                        10000000u,
                                                        100000000u,
                                                        1000000000u,
                                                        10000000000u,
                                                        100000000000u,
                                                        1000000000000u,
                                                        10000000000000u,
                                                        100000000000000u,
                                                        1000000000000000u,
                                                        10000000000000000u,
                                                        100000000000000000u};

}  // namespace tessmend
