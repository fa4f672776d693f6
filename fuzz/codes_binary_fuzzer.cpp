// libFuzzer target: the group reader on any input put after the binary sentinel, held to the
// plain reading at many block sizes, and the pairings and the layers kept. A seed that starts
// with the sentinel is taken as it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "code_reader_check.h"
#include "pairing_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string drawing;
  if (input.substr(0, tessmend::kBinarySentinel.size()) != tessmend::kBinarySentinel) {
    drawing.assign(tessmend::kBinarySentinel);
  }
  drawing.append(input);
  tessmend_fuzz::checkCodeReader(drawing);
  tessmend_fuzz::checkReadingAgain(drawing);
  tessmend_fuzz::checkPairingsAndLayers(drawing);
  return 0;
}
