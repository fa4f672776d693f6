/*
 * Turns off newline translation on the descriptor under a stream.
 */
#include <fcntl.h>
#include <io.h>

#include "platform/stream_mode.h"

namespace tessmend {

void setBinaryMode(std::FILE* stream) {
  // Bytes already buffered still go out in the old mode.
  std::fflush(stream);
  _setmode(_fileno(stream), _O_BINARY);
}

}  // namespace tessmend
