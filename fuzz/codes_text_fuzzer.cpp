// libFuzzer target: the group reader on any input read as a text drawing, held to the plain
// reading at many block sizes; the drawing's end, padded and cut; and the pairings and the
// layers kept.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "code_reader_check.h"
#include "pairing_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tessmend_fuzz::checkCodeReader(input);
  tessmend_fuzz::checkReadingAgain(input);
  tessmend_fuzz::checkDrawingEnd(input);
  tessmend_fuzz::checkPairingsAndLayers(input);
  return 0;
}
