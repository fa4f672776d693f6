/*
 * Reads the fence file afresh on each call and keeps nothing between calls, so a turn that has
 * passed on shows at the next check.
 */
#include "batch/try_fence.h"

#include <cassert>
#include <cstddef>
#include <string_view>

#include "platform/files.h"

namespace tessmend {

bool holdsTurn(const TryFence& fence) {
  if (!fence.given()) return true;
  assert(fence.turn >= 1);
  int error = 0;
  FileHandle file = openForReading(fence.path, error);
  if (!file) return false;
  // A fence holds one short number: what would not fit is no try's.
  char bytes[32];
  const std::size_t size = std::fread(bytes, 1, sizeof bytes, file.get());
  // The largest turn has 20 digits, 22 bytes with CR LF, so a full buffer cannot match.
  if (std::ferror(file.get()) || size == sizeof bytes) return false;
  std::string_view text(bytes, size);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // Compared as text, so "07" does not hold turn 7.
  return text == std::to_string(fence.turn);
}

std::string lostTurnReason(const TryFence& fence) {
  return "try " + std::to_string(fence.turn) + " lost its turn: " + fence.path +
         " no longer holds it";
}

}  // namespace tessmend
