// The values of value lines read moments before, so that a repeated line is not scanned again.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dxf/number_chars.h"

namespace tessmend {

constexpr std::size_t kRecentLineMax = 32;
constexpr std::size_t kRecentLineWords = kRecentLineMax / 8;
static_assert(kRecentLineMax % 8 == 0, "lines are compared a word at a time");

// Where the byte at `offset` in memory lies within a word loaded from there.
constexpr unsigned shiftOfByte(std::size_t offset) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<unsigned>(8 * (7 - offset));
#else
  return static_cast<unsigned>(8 * offset);
#endif
}

// For each line size, the bytes of the words that belong to the line, in memory order.
struct alignas(16) LineMasks {
  std::uint64_t words[kRecentLineMax + 1][kRecentLineWords];
};

constexpr LineMasks makeLineMasks() {
  LineMasks masks{};
  for (std::size_t size = 0; size <= kRecentLineMax; ++size) {
    for (std::size_t byte = 0; byte < size; ++byte) {
      masks.words[size][byte / 8] |= std::uint64_t{0xff} << shiftOfByte(byte % 8);
    }
  }
  return masks;
}

inline constexpr LineMasks kLineMasks = makeLineMasks();

// Most value lines of a mesh repeat one read moments before: the second triangle of a pair
// repeats two corners of the first, each triangle repeats its third corner as its fourth, and
// neighbouring faces share corners. This small table, keyed by a line's bytes from its first
// non-blank through its LF, gives a repeated line's value without scanning it again; the value
// is a function of those bytes alone, so a hit reads exactly what scanning would. Each input
// stream owns one, so that conversions share nothing.
class RecentLines {
 public:
  // Lines longer than this, through their LF, are not remembered.
  static constexpr std::size_t kLineMax = kRecentLineMax;
  static constexpr std::size_t kWords = kRecentLineWords;

  // Whether a remembered line is what the kLineMax bytes at `line` start with; a hit gives that
  // line's size through its LF and its value. The words are loaded straight from the input, so
  // nothing is copied on the way. The table keeps lines of one kind only, a number with nothing
  // but blanks after it, so a hit tells any reader that the whole line is that number (which
  // may be infinite, as "1e999" is).
  struct Hit {
    std::size_t size;
    double value;
  };
  bool find(const char* line, Hit& hit) const {
    const Line loaded = load(line);
    const Slot& slot = slots_[slotOf(firstWord(loaded))];
    if (!holds(slot, loaded)) return false;
    hit = {slot.size, slot.value};
    return true;
  }

  // Whether the line from `line` (its first non-blank) to its LF at `lf` is the number that was
  // read from `line` and ended at `numberEnd`, blanks aside.
  static bool isWholeNumber(const char* line, const char* numberEnd, const char* lf) {
    assert(line <= numberEnd && numberEnd <= lf && *lf == '\n');
    if (numberEnd == line) return false;
    const char* p = numberEnd;
    while (p != lf && isValueLineSpace(*p)) ++p;
    return p == lf;
  }

  // Offers the table the line of isWholeNumber, read as `value`, with the input readable up to
  // `last`; `whole` is what isWholeNumber says of it, told by a caller that knows it cheaply.
  // The table keeps the line only when it is of its one kind, whole, at most kLineMax bytes
  // through its LF and with kLineMax bytes readable at `line`.
  void offer(const char* line, const char* numberEnd, const char* lf, const char* last,
             double value, bool whole) {
    assert(whole == isWholeNumber(line, numberEnd, lf));
    (void)numberEnd;
    const std::size_t size = static_cast<std::size_t>(lf + 1 - line);
    if (whole && size <= kLineMax && static_cast<std::size_t>(last - line) >= kLineMax) {
      remember(line, size, value);
    }
  }

 private:
  static constexpr int kSlotBits = 8;

  // Remembers that the first `size` bytes at `line` (1..kLineMax, through the LF) read as
  // `value`; kLineMax bytes must be readable there.
  void remember(const char* line, std::size_t size, double value) {
    assert(size >= 1 && size <= kLineMax && line[size - 1] == '\n');
    const Line loaded = load(line);
    Slot& slot = slots_[slotOf(firstWord(loaded))];
    keep(slot, loaded, size);
    slot.value = value;
    slot.size = size;
  }
  // Fibonacci hashing: the golden-ratio multiplier spreads the first word's bytes over the top
  // bits, which pick the slot.
  static constexpr std::uint64_t kHashMultiplier = 0x9e3779b97f4a7c15u;

  static std::size_t slotOf(std::uint64_t firstWord) {
    return static_cast<std::size_t>((firstWord * kHashMultiplier) >> (64 - kSlotBits));
  }

  struct alignas(16) Slot {
    // The line through its LF, then zeros. An empty slot's masks, those of size 0, keep nothing
    // of a line, so its first word of all ones makes every line differ from it.
    std::uint64_t words[kWords] = {~std::uint64_t{0}};
    double value = 0.0;
    std::size_t size = 0;  // bytes through the LF; 0 for an empty slot
  };

  // The kLineMax bytes at a line, loaded straight from the input into registers: two 16-byte
  // halves where SSE2 is there, half the operations of four words on every line read; four words
  // otherwise. A copy of the whole line would go through memory on its way.
#if defined(__SSE2__)
  struct Line {
    __m128i halves[2];
  };
  static Line load(const char* line) {
    return {{_mm_loadu_si128(reinterpret_cast<const __m128i*>(line)),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16))}};
  }
  static std::uint64_t firstWord(const Line& line) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(line.halves[0]));
  }
  // Whether the slot holds the line, its bytes past the slot's size left out.
  static bool holds(const Slot& slot, const Line& line) {
    const __m128i* const masks = reinterpret_cast<const __m128i*>(kLineMasks.words[slot.size]);
    const __m128i* const kept = reinterpret_cast<const __m128i*>(slot.words);
    const __m128i same = _mm_and_si128(
        _mm_cmpeq_epi8(_mm_and_si128(line.halves[0], _mm_load_si128(masks)), _mm_load_si128(kept)),
        _mm_cmpeq_epi8(_mm_and_si128(line.halves[1], _mm_load_si128(masks + 1)),
                       _mm_load_si128(kept + 1)));
    return _mm_movemask_epi8(same) == 0xffff;
  }
  // Stores the line's first `size` bytes in the slot, then zeros.
  static void keep(Slot& slot, const Line& line, std::size_t size) {
    const __m128i* const masks = reinterpret_cast<const __m128i*>(kLineMasks.words[size]);
    __m128i* const kept = reinterpret_cast<__m128i*>(slot.words);
    _mm_store_si128(kept, _mm_and_si128(line.halves[0], _mm_load_si128(masks)));
    _mm_store_si128(kept + 1, _mm_and_si128(line.halves[1], _mm_load_si128(masks + 1)));
  }
#else
  struct Line {
    std::uint64_t words[kWords];
  };
  static Line load(const char* line) {
    Line loaded;
    for (std::size_t i = 0; i < kWords; ++i) {
      std::memcpy(&loaded.words[i], line + 8 * i, sizeof loaded.words[i]);
    }
    return loaded;
  }
  static std::uint64_t firstWord(const Line& line) {
    return line.words[0];
  }
  static bool holds(const Slot& slot, const Line& line) {
    const std::uint64_t* const masks = kLineMasks.words[slot.size];
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < kWords; ++i) differ |= (line.words[i] & masks[i]) ^ slot.words[i];
    return differ == 0;
  }
  static void keep(Slot& slot, const Line& line, std::size_t size) {
    const std::uint64_t* const masks = kLineMasks.words[size];
    for (std::size_t i = 0; i < kWords; ++i) slot.words[i] = line.words[i] & masks[i];
  }
#endif

  Slot slots_[std::size_t{1} << kSlotBits];
};

}  // namespace tessmend
