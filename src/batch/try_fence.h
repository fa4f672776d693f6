// The fence that keeps two tries of one part of a batch from writing at once: a file on storage
// that every try reaches, which holds the number of the try whose turn it is.
#pragma once

#include <cstdint>
#include <string>

namespace tessmend {

// The fence a try holds: the file `path` and the try's number `turn` (from 1). A fence with an
// empty path is none, and every try holds it.
struct TryFence {
  std::string path;
  std::uint64_t turn = 0;

  bool given() const { return !path.empty(); }
};

// Whether the try still holds its turn: `fence` is none, or its file holds the decimal `turn` and
// nothing else but one line end (LF or CR LF). A file that cannot be read, or that holds anything
// else (the number of another try, or nothing), has passed the turn on: a try that cannot tell
// must not write.
bool holdsTurn(const TryFence& fence);

// The reason a pair tells when its try lost its turn, as its report lines give it in parentheses.
std::string lostTurnReason(const TryFence& fence);

}  // namespace tessmend
