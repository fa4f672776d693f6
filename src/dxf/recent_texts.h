// The texts of coordinates written moments before, so that a repeated value is not formatted
// again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "dxf/echo_texts.h"
#include "dxf/format_coordinate.h"

namespace tessmend {

// Neighbouring faces of a mesh share corners, so most values of a quad were written moments
// before, and those of the row before. This table of recent texts, keyed by a value's exact
// bits, saves formatting them again; the text is a function of the bits alone, so a hit writes
// exactly what formatting would. It holds about as many values as a row of a mesh of a thousand
// quads gives, and is made on the first value written, so a stream that writes no coordinate
// costs none of its memory; only the slots used are ever touched. Each output stream owns one, so that conversions share nothing.
class RecentTexts {
 public:
  // formatCoordinateTo at `out`, which has room for kCoordinateTextMax characters. A value not
  // written moments before is taken from `read` when it holds the value's formatted text.
  char* put(char* out, double value, EchoTexts* read = nullptr) {
    if (!slots_ && !make()) return written(out, value, read);
    const std::uint64_t bits = bitsOf(value);
    Slot& slot = slots_[slotOf(bits, read)];
    if (slot.bits == bits && slot.size != 0) {
      std::memcpy(out, slot.text, kCoordinateTextMax);
      return out + slot.size;
    }
    char* const end = written(out, value, read);
    slot.bits = bits;
    slot.size = static_cast<std::uint8_t>(end - out);
    std::memcpy(slot.text, out, kCoordinateTextMax);
    return end;
  }

  // Asks the processor for the slot of `value`, which put() with the same `read` will look at:
  // a writer asks for all the values of a quad first, so that their slots arrive together. The
  // first slots, all that are used while texts are echoed, are at hand already.
  void prefetch(double value, const EchoTexts* read) const {
#if defined(__GNUC__)
    if (slots_ && !echoing(read)) __builtin_prefetch(&slots_[slotOf(bitsOf(value), read)]);
#else
    (void)value;
    (void)read;
#endif
  }

  // How many values the table holds.
  static constexpr std::size_t kSlots = std::size_t{1} << 14;

 private:
  static constexpr int kSlotBits = 14;
  static constexpr int kEchoingBits = 10;
  static_assert(kSlots == std::size_t{1} << kSlotBits, "one slot for each value of the key");
  // Fibonacci hashing: the golden-ratio multiplier spreads the bits over the top ones, which
  // pick the slot.
  static constexpr std::uint64_t kHashMultiplier = 0x9e3779b97f4a7c15u;
  static_assert(kCoordinateTextMax < 256, "a text's size fits a byte");

  // Zero bytes are an empty slot, so that the table comes from the system as zero pages, none
  // of them touched before its slots are.
  struct Slot {
    std::uint64_t bits;
    std::uint8_t size;  // 0 for an empty slot: no coordinate text is empty
    char text[kCoordinateTextMax];
  };
  static_assert(std::is_trivial<Slot>::value, "a slot of zero bytes is an empty one");
  struct Free {
    void operator()(Slot* slots) const { std::free(slots); }
  };

  static std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }

  // While the drawing's own texts are echoed, a value not written moments before costs little,
  // and the first slots alone are used, which stay in the nearest cache; the whole table, in the
  // slower ones, pays where every new value is formatted.
  static bool echoing(const EchoTexts* read) {
    return read != nullptr && read->on() && read->holdsTable();
  }
  static std::size_t slotOf(std::uint64_t bits, const EchoTexts* read) {
    return static_cast<std::size_t>((bits * kHashMultiplier) >>
                                    (64 - (echoing(read) ? kEchoingBits : kSlotBits)));
  }

  static char* written(char* out, double value, EchoTexts* read) {
    char* const end = read != nullptr ? read->echo(out, value) : nullptr;
    return end != nullptr ? end : formatCoordinateTo(out, value);
  }

  // Makes the table; false where there is no memory for it, and every value is then formatted
  // or echoed as it comes.
  bool make() {
    if (tried_) return false;
    tried_ = true;
    slots_.reset(static_cast<Slot*>(std::calloc(kSlots, sizeof(Slot))));
    return slots_ != nullptr;
  }

  std::unique_ptr<Slot[], Free> slots_;
  bool tried_ = false;
};

}  // namespace tessmend
