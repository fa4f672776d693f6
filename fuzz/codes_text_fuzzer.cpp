// libFuzzer target: the group reader on any input read as a text drawing, held to the plain
// reading at many block sizes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "code_reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessmend_fuzz::checkCodeReader(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
