// libFuzzer target: a batch file's bytes read into lines through its decoder, against a plain
// decoding of the whole file at once. The lines must be the same whatever the block sizes, and a
// decoded UTF-16 file must give valid UTF-8 alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/batch_text.h"
#include "dxf/input_stream.h"
#include "dxf/line.h"

namespace {

// Aborting makes libFuzzer report the input as a crash, and unlike assert the check still runs
// when NDEBUG is defined.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "batch text fuzzer: %s\n", what);
  std::abort();
}

// Writes one code point of at most 0x10FFFF in its shortest form: 0x20AC takes the third branch
// and becomes E2 82 AC. Surrogates are not refused here, so the caller must replace them first.
void appendUtf8(unsigned code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The whole file's text, decoded the plain way: unit by unit, with a look at the next one.
std::string plainText(const std::uint8_t* data, std::size_t size) {
  // Only the mark is dropped; the bytes after it are copied unchecked, so this text may be invalid
  // UTF-8.
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    return std::string(reinterpret_cast<const char*>(data) + 3, size - 3);
  }
  const bool little = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  const bool big = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
  if (!little && !big) return std::string(reinterpret_cast<const char*>(data), size);
  std::vector<unsigned> units;
  // Starts after the two-byte mark and stops before an odd last byte, which has no partner to form
  // a unit.
  for (std::size_t i = 2; i + 1 < size; i += 2) {
    const unsigned first = data[i];
    const unsigned second = data[i + 1];
    units.push_back(little ? first | (second << 8) : (first << 8) | second);
  }
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const unsigned unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00), text);
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      // A surrogate without its partner becomes one U+FFFD, and the next unit is still decoded by
      // itself.
      appendUtf8(0xFFFD, text);
    } else {
      appendUtf8(unit, text);
    }
  }
  // The mark is two bytes, so an odd size means one byte was left over; it counts as one more
  // U+FFFD, after that of any lone surrogate.
  if (size % 2 == 1) appendUtf8(0xFFFD, text);
  return text;
}

bool validUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80                ? 1
                         : c >= 0xC2 && c < 0xE0 ? 2
                         : c >= 0xE0 && c < 0xF0 ? 3
                         : c >= 0xF0 && c < 0xF5 ? 4
                                                 : 0;
    // Checked before the inner loop, so that text[i + k] stays inside the string.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::vector<std::string> linesOf(tessmend::InputStream& in) {
  std::vector<std::string> lines;
  std::string line;
  while (tessmend::readLine(in, line) == 1) lines.push_back(line);
  // Whatever the last call left in the line is compared too, so the list is never empty.
  lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is no block size to pick.
  if (size == 0) return 0;
  // The first byte picks the stream's block size, so that characters split at every offset.
  const std::size_t block = 1 + data[0] % 16;
  ++data;
  --size;

  std::FILE* file = std::tmpfile();
  require(file != nullptr, "no temporary file");
  std::fwrite(data, 1, size, file);
  // The stream stands at its end after the write, and C requires repositioning between writing and
  // reading.
  std::rewind(file);
  tessmend::BatchText text(file);
  tessmend::InputStream decoded(text, block);
  const std::vector<std::string> lines = linesOf(decoded);
  require(decoded.error() == 0, "a read failure from a readable file");
  // Closed only now, because the lines are pulled from the file through the decoder.
  std::fclose(file);

  const std::string plain = plainText(data, size);
  tessmend::InputStream whole(plain.data(), plain.size());
  // Both sides split lines with readLine, so a difference points to the decoding or the block
  // size.
  require(linesOf(whole) == lines, "the lines differ from the plain decoding's");
  if (text.encoding() == tessmend::BatchEncoding::kUtf16Le ||
      text.encoding() == tessmend::BatchEncoding::kUtf16Be) {
    require(validUtf8(plain), "decoded UTF-16 is not valid UTF-8");
  }
  return 0;
}
