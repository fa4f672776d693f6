// Batch files in UTF-16, as Windows editors save them.
#pragma once

#include <string>

namespace tessmend_test {

// `text` as UTF-16 bytes, little- or big-endian, after the byte order mark FF FE or FE FF
// unless `mark` is false.
inline std::string utf16Bytes(const std::u16string& text, bool bigEndian, bool mark = true) {
  std::string bytes;
  auto put = [&](char16_t unit) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  if (mark) put(u'\xFEFF');
  for (char16_t unit : text) put(unit);
  return bytes;
}

}  // namespace tessmend_test
