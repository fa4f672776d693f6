// libFuzzer target: the group reader on any input read as a text drawing, held to the plain
// reading at many block sizes; and the drawing's end, padded and cut.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "code_reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tessmend_fuzz::checkCodeReader(input);
  tessmend_fuzz::checkReadingAgain(input);
  tessmend_fuzz::checkDrawingEnd(input);
  return 0;
}
