// The layout of a double (IEEE 754 binary64), shared by the conversions in both directions.
#pragma once

#include <cstdint>

namespace tessmend {

// Stored fraction bits; the significand has one more, implicit for normal values.
constexpr int kFractionBits = 52;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFractionBits;
constexpr int kExponentBias = 1023;
// The biased exponent of infinities and NaNs; 0 is that of zeros and subnormals.
constexpr int kSpecialExponent = 0x7ff;
// Every integer up to this is exactly a double.
constexpr std::uint64_t kExactIntegerMax = std::uint64_t{1} << (kFractionBits + 1);
// 10^0 .. 10^kExactPowerMax are each exactly a double.
constexpr int kExactPowerMax = 22;

}  // namespace tessmend
