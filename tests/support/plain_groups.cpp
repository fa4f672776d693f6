/*
 * Splits a whole drawing into code and value pairs, with separate readers for text and binary
 * input behind one entry point that looks at the opening bytes. Both collect groups in input order
 * and keep what they read before stopping. Input that just ends stops them quietly, whereas a code
 * that cannot be one also records its place. Binary numbers are decoded by the type that their
 * code's range implies.
 */
#include "support/plain_groups.h"

#include <cstring>

#include "support/plain_reader.h"

namespace tessmend_test {
namespace {

// The length is given because the last of the 22 characters is a NUL, at which a view built from
// the pointer alone would stop.
constexpr std::string_view kSentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool codeOf(std::string line, int& code) {
  while (!line.empty() && isBlank(line.front())) line.erase(0, 1);
  while (!line.empty() && isBlank(line.back())) line.pop_back();
  int sign = 1;
  if (!line.empty() && (line[0] == '+' || line[0] == '-')) {
    sign = line[0] == '-' ? -1 : 1;
    line.erase(0, 1);
  }
  // The sign is gone by now and does not count towards the nine digits; 999999999 fits a 32-bit
  // int, so the sum below cannot overflow.
  if (line.empty() || line.size() > 9) return false;
  code = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return false;
    code = code * 10 + (c - '0');
  }
  code *= sign;
  return true;
}

double numberOf(const std::string& text) {
  return plainCoordinate(std::string_view(text).substr(0, text.find('\0')));
}

PlainGroups textGroups(std::string_view drawing, std::size_t textMax) {
  PlainGroups out;
  drawing = drawing.substr(0, drawing.find('\x1a'));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < drawing.size(); ++i) {
    if (drawing[i] != '\n') {
      line += drawing[i];
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  const bool lastCut = !line.empty();  // the last line has no LF
  if (lastCut) lines.push_back(line);
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    PlainGroup group;
    // Blanks with no LF after them, where a code line stands, are a drawing cut there.
    if (lastCut && i + 1 == lines.size() &&
        lines[i].find_first_not_of(" \t\r") == std::string::npos) {
      return out;
    }
    if (!codeOf(lines[i], group.code)) {
      out.notGroupCodeAt = static_cast<std::int64_t>(i + 1);
      return out;
    }
    // The number comes from the whole value, not the cut text: with `textMax` 3, "12.50" leaves
    // the text "12." and the number 12.5.
    const std::string value = i + 1 < lines.size() ? lines[i + 1] : std::string();
    group.text = value.substr(0, textMax);
    group.number = numberOf(value);
    out.groups.push_back(group);
  }
  return out;
}

bool within(int code, int first, int last) {
  return code >= first && code <= last;
}

PlainGroups binaryGroups(std::string_view drawing, std::size_t textMax) {
  PlainGroups out;
  out.binary = true;
  std::size_t at = kSentinel.size();
  if (drawing.size() < at + 2) return out;
  // The first group decides for the whole drawing: 00 00 opens a two-byte code 0, whereas 00 53 is
  // a one-byte code 0 and the "S" of its value.
  const bool twoBytes = drawing[at + 1] == '\0';
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(drawing[i]); };
  for (;;) {
    const std::size_t codeAt = at;
    if (at >= drawing.size()) return out;
    int code = byte(at++);
    if (twoBytes || code == 255) {
      const std::size_t need = twoBytes ? 1 : 2;
      if (drawing.size() - at < need) return out;
      // Low byte first: F0 03 is 240 + 3 * 256 = 1008. After the escape 255 both bytes are still
      // to come; in the two-byte form the low one is already read.
      code = twoBytes ? code | byte(at) << 8 : byte(at) | byte(at + 1) << 8;
      at += need;
    }
    if (code > 1071) {
      out.notGroupCodeAt = static_cast<std::int64_t>(codeAt);
      return out;
    }
    PlainGroup group;
    group.code = code;
    // Builds the value from its last byte down, so the machine's byte order does not matter: 2C 01
    // gives 300. `at` moves only when all the bytes are there.
    auto little = [&](std::size_t size, std::uint64_t& bits) {
      if (drawing.size() - at < size) return false;
      bits = 0;
      for (std::size_t i = size; i-- > 0;) bits = bits << 8 | byte(at + i);
      at += size;
      return true;
    };
    std::uint64_t bits = 0;
    bool whole = true;
    if (within(code, 10, 59) || within(code, 110, 149) || within(code, 210, 239) ||
        within(code, 460, 469) || within(code, 1010, 1059)) {
      whole = little(8, bits);
      std::memcpy(&group.number, &bits, sizeof bits);
    } else if (within(code, 60, 79) || within(code, 170, 179) || within(code, 270, 289) ||
               within(code, 370, 389) || within(code, 400, 409) || within(code, 1060, 1070)) {
      whole = little(2, bits);
      group.number = static_cast<std::int16_t>(bits);
    } else if (within(code, 90, 99) || within(code, 420, 429) || within(code, 440, 459) ||
               code == 1071) {
      whole = little(4, bits);
      group.number = static_cast<std::int32_t>(bits);
    } else if (within(code, 160, 169)) {
      whole = little(8, bits);
      group.number = static_cast<double>(static_cast<std::int64_t>(bits));
    } else if (within(code, 290, 299)) {
      whole = little(1, bits);
      group.number = static_cast<double>(bits);
    } else if (within(code, 310, 319) || code == 1004) {
      // A length byte and that many raw bytes, which are skipped: the group keeps an empty text
      // and the number 0.
      whole = little(1, bits) && drawing.size() - at >= bits;
      if (whole) at += bits;
    } else {
      const std::size_t nul = drawing.find('\0', at);
      whole = nul != std::string_view::npos;
      if (whole) {
        const std::string text(drawing.substr(at, nul - at));
        group.text = text.substr(0, textMax);
        group.number = numberOf(group.text);
        at = nul + 1;
      }
    }
    if (!whole) return out;
    out.groups.push_back(group);
  }
}

}  // namespace

PlainGroups plainGroups(std::string_view drawing, std::size_t textMax) {
  // Input shorter than the sentinel gives a shorter view, which compares unequal, so it is read as
  // text.
  if (drawing.substr(0, kSentinel.size()) == kSentinel) return binaryGroups(drawing, textMax);
  return textGroups(drawing, textMax);
}

}  // namespace tessmend_test
