// Reads at a given offset of an open file, leaving its position alone, so that several readers
// on several threads can share one opening.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tessmend {

// Whether `file` can be read at any offset, any number of times: a regular file (on Windows a
// disk file). A FIFO, a pipe, a terminal or a device gives its bytes once and is not.
bool readsAtOffsets(std::FILE* file);

// Reads up to `size` bytes of `file` from `offset` into `buffer`, whatever its position, and
// returns how many; fewer than `size` only at the end of the file or after a failure, which sets
// `error` to an errno value. Safe on one file from several threads at once. For a file that
// readsAtOffsets.
std::size_t readAt(std::FILE* file, std::uint64_t offset, char* buffer, std::size_t size,
                   int& error);

}  // namespace tessmend
