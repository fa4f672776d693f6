#include "dxf/code_reader.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dxf/decimal_number.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"

namespace tessmend {
namespace {

// No group code of DXF is larger; a binary drawing whose code is, has lost its framing.
constexpr int kLargestCode = 1071;

bool isCodeBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool within(int code, int first, int last) {
  return code >= first && code <= last;
}

bool onlyCodeBlanks(std::string_view text) {
  for (const char c : text) {
    if (!isCodeBlank(c)) return false;
  }
  return true;
}

}  // namespace

bool parseGroupCode(std::string_view text, int& code) {
  while (!text.empty() && isCodeBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isCodeBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  code = negative ? -value : value;
  return true;
}

CodeLineScan scanCodeLineSearching(const char* first, const char* last) {
  CodeLineScan scan;
  const char* lf =
      static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
  if (lf == nullptr) return scan;
  scan.ptr = lf + 1;
  scan.wellFormed =
      parseGroupCode(std::string_view(first, static_cast<std::size_t>(lf - first)), scan.code);
  return scan;
}

BinaryValue binaryValueOf(int code) {
  if (within(code, 10, 59) || within(code, 110, 149) || within(code, 210, 239) ||
      within(code, 460, 469) || within(code, 1010, 1059)) {
    return BinaryValue::kDouble;
  }
  if (within(code, 60, 79) || within(code, 170, 179) || within(code, 270, 289) ||
      within(code, 370, 389) || within(code, 400, 409) || within(code, 1060, 1070)) {
    return BinaryValue::kInt16;
  }
  if (within(code, 90, 99) || within(code, 420, 429) || within(code, 440, 459) || code == 1071) {
    return BinaryValue::kInt32;
  }
  if (within(code, 160, 169)) return BinaryValue::kInt64;
  if (within(code, 290, 299)) return BinaryValue::kInt8;
  if (within(code, 310, 319) || code == 1004) return BinaryValue::kChunk;
  return BinaryValue::kText;
}

bool CodeReader::haveByte() {
  return in_.begin() != in_.end() || in_.refill();
}

bool CodeReader::start() {
  started_ = true;
  // Only a binary drawing opens with "A": a text drawing's first line is a code. So the
  // sentinel's text is consumed as far as it matches; when it does not match to its Ctrl-Z, the
  // first line is not a group code either way.
  if (!haveByte() || *in_.begin() != 'A') return true;
  const std::string_view text = kBinarySentinel.substr(0, 20);
  for (const char c : text) {
    if (!haveByte() || *in_.begin() != c) {
      notGroupCodeAt_ = 1;
      return false;
    }
    in_.advance(in_.begin() + 1);
  }
  if (haveByte() || !in_.continuePastCtrlZ()) {
    notGroupCodeAt_ = 1;
    return false;
  }
  char rest[2];
  if (!readBytes(rest, 2) || rest[1] != '\0') {
    notGroupCodeAt_ = 1;
    return false;
  }
  binary_ = true;
  offset_ = static_cast<std::int64_t>(kBinarySentinel.size());
  // Drawings from R13 on give every code two bytes, R12 one (255 escaping a two-byte code).
  // The first code is 0 (SECTION): in the two-byte form its second byte is 0, in the one-byte
  // form that byte opens the value, which a "SECTION" or any other first value does not.
  unsigned char first[2];
  if (!readBytes(first, 2)) {
    ended_ = true;
    return false;
  }
  twoByteCodes_ = first[1] == 0;
  pushback_[0] = first[0];
  pushback_[1] = first[1];
  pushed_ = 2;
  offset_ -= 2;
  return true;
}

bool CodeReader::readBytes(void* out, std::size_t size) {
  unsigned char* to = static_cast<unsigned char*>(out);
  while (size > 0 && pushed_ > 0) {
    *to++ = pushback_[2 - pushed_];
    --pushed_;
    --size;
    ++offset_;
  }
  while (size > 0) {
    if (!haveByte()) return false;
    const std::size_t have = static_cast<std::size_t>(in_.end() - in_.begin());
    const std::size_t take = have < size ? have : size;
    std::memcpy(to, in_.begin(), take);
    in_.advance(in_.begin() + take);
    to += take;
    size -= take;
    offset_ += static_cast<std::int64_t>(take);
  }
  return true;
}

bool CodeReader::readBinaryText() {
  kept_.clear();
  unsigned char c = 0;
  while (pushed_ > 0) {
    if (!readBytes(&c, 1)) return false;
    if (c == 0) return true;
    kept_.push_back(static_cast<char>(c));
  }
  for (;;) {
    if (!haveByte()) return false;
    const char* const first = in_.begin();
    const char* const last = in_.end();
    const char* nul =
        static_cast<const char*>(std::memchr(first, '\0', static_cast<std::size_t>(last - first)));
    const char* stop = nul != nullptr ? nul : last;
    const std::size_t room = kTextMax - kept_.size();
    const std::size_t size = static_cast<std::size_t>(stop - first);
    kept_.append(first, size < room ? size : room);
    const char* const after = nul != nullptr ? nul + 1 : last;
    offset_ += after - first;
    in_.advance(after);
    if (nul != nullptr) return true;
  }
}

CodeReader::Read CodeReader::nextBinary() {
  const std::int64_t at = offset_;
  unsigned char b[2];
  if (!readBytes(b, 1)) return ended_ = true, kEnd;
  int code = b[0];
  if (twoByteCodes_ || code == 255) {
    if (twoByteCodes_) {
      if (!readBytes(b + 1, 1)) return ended_ = true, kEnd;
      code = b[0] | b[1] << 8;
    } else {
      if (!readBytes(b, 2)) return ended_ = true, kEnd;
      code = b[0] | b[1] << 8;
    }
  }
  if (code > kLargestCode) {
    notGroupCodeAt_ = at;
    failed_ = true;
    return kNotDxf;
  }
  code_ = code;
  groupAt_ = at;
  haveText_ = true;
  haveNumber_ = true;
  text_ = std::string_view();
  number_ = 0.0;
  unsigned char v[8] = {};
  bool whole = true;
  switch (binaryValueOf(code)) {
    case BinaryValue::kText:
      whole = readBinaryText();
      text_ = kept_;
      haveNumber_ = false;
      break;
    case BinaryValue::kDouble: {
      whole = readBytes(v, 8);
      std::uint64_t bits = 0;
      for (int i = 7; i >= 0; --i) bits = bits << 8 | v[i];
      std::memcpy(&number_, &bits, sizeof number_);
      break;
    }
    case BinaryValue::kInt16:
      whole = readBytes(v, 2);
      number_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(v[0] | v[1] << 8));
      break;
    case BinaryValue::kInt32: {
      whole = readBytes(v, 4);
      std::uint32_t bits = 0;
      for (int i = 3; i >= 0; --i) bits = bits << 8 | v[i];
      number_ = static_cast<std::int32_t>(bits);
      break;
    }
    case BinaryValue::kInt64: {
      whole = readBytes(v, 8);
      std::uint64_t bits = 0;
      for (int i = 7; i >= 0; --i) bits = bits << 8 | v[i];
      number_ = static_cast<double>(static_cast<std::int64_t>(bits));
      break;
    }
    case BinaryValue::kInt8:
      whole = readBytes(v, 1);
      number_ = v[0];
      break;
    case BinaryValue::kChunk: {
      whole = readBytes(v, 1);
      std::size_t left = v[0];
      unsigned char skipped[255];
      whole = whole && readBytes(skipped, left);
      break;
    }
  }
  // A value the input cuts short is no group: the drawing ends before it.
  if (!whole) return ended_ = true, kEnd;
  return kGroup;
}

// Inline: its one caller's loop would otherwise pay a second call for every group it returns.
inline bool CodeReader::takeNumbersInWindow(const NumberSlots& slots, double* numbers) {
  assert(fastText());
  // The usual groups of a mesh, all within the window, are read in this one loop, which keeps
  // its place in a register and counts its lines once.
  const char* p = in_.begin();
  const char* const last = in_.end();
  if (valuePending_) {
    const char* lf = lineEndIn(p, last);
    if (lf == nullptr) return false;
    p = lf + 1;
    valuePending_ = false;
  }
  RecentLines& recent = in_.recentLines();
  // The corners' texts are kept for the writer to echo, as the scan keeps them, while that pays.
  EchoTexts* const texts = in_.echoTexts().on() ? &in_.echoTexts() : nullptr;
  std::int64_t groups = 0;
  bool returned = false;
  for (;;) {
    CodeLineScan scan;
    if (!scanCodeLine(p, last, scan)) break;
    if (!hasSlot(slots, scan.code)) {
      takeCode(scan.code);
      p = scan.ptr;
      ++groups;
      returned = true;
      break;
    }
    NumberInPlace number;
    if (!readNumberInPlace(recent, scan.ptr, last, number, texts)) break;
    numbers[slots[scan.code]] = number.value;
    p = number.lf + 1;
    ++groups;
  }
  lines_ += 2 * groups;
  in_.advance(p);
  return returned;
}

CodeReader::Read CodeReader::nextTakingNumbers(const NumberSlots& slots, double* numbers) {
  for (;;) {
    if (fastText() && takeNumbersInWindow(slots, numbers)) return kGroup;
    const Read got = next();
    if (got != kGroup || !hasSlot(slots, code_)) return got;
    numbers[slots[code_]] = number();
  }
}

void CodeReader::skipValueLine() {
  valuePending_ = false;
  for (;;) {
    if (!haveByte()) return;
    const char* const first = in_.begin();
    const char* const last = in_.end();
    const char* lf = lineEndIn(first, last);
    if (lf != nullptr) {
      in_.advance(lf + 1);
      return;
    }
    in_.advance(last);
  }
}

CodeReader::Read CodeReader::nextText() {
  // A value line counted with its code but never there is no line of the input.
  const bool valueMissing = valueAbsent_ || (valuePending_ && !haveByte());
  if (valuePending_) skipValueLine();
  haveText_ = false;
  haveNumber_ = false;
  valueAbsent_ = false;
  if (!haveByte()) {
    lastLine_ = valueMissing ? lines_ - 1 : lines_;
    return ended_ = true, kEnd;
  }
  CodeLineScan scan;
  bool wellFormed = scanCodeLine(in_.begin(), in_.end(), scan);
  ++lines_;
  int code = scan.code;
  if (scan.ptr != nullptr) {
    if (!wellFormed && keepGoing_) {
      const char* const first = in_.begin();
      const std::size_t size = static_cast<std::size_t>(scan.ptr - 1 - first);
      codeKept_.assign(first, size < kTextMax ? size : kTextMax);
    }
    in_.advance(scan.ptr);
  } else {
    // A code line that runs past the window; only its start can matter.
    codeKept_.clear();
    const LongLine line = keepLongLine(codeKept_, nullptr);
    wellFormed = parseGroupCode(codeKept_, code);
    // The blanks that open a code line, and the input's end after them: the drawing is cut
    // there, inside its code line.
    if (!wellFormed && !keepGoing_ && !line.ended && onlyCodeBlanks(codeKept_)) {
      lastLine_ = lines_;
      return ended_ = true, kEnd;
    }
  }
  if (wellFormed) {
    takeCode(code);
    return kGroup;
  }
  if (!keepGoing_) {
    notGroupCodeAt_ = lines_;
    failed_ = true;
    return kNotDxf;
  }
  // The line makes a group of its own, and the line after it is its value.
  wellFormed_ = false;
  code_ = 0;
  valuePending_ = true;
  return kGroup;
}

CodeReader::Read CodeReader::nextSlow() {
  if (failed_) return kNotDxf;
  if (ended_) return kEnd;
  if (!started_ && keepGoing_) {
    started_ = true;
    textFast_ = true;
  }
  if (!started_) {
    if (!start()) {
      if (notGroupCodeAt_ >= 0) failed_ = true;
      return failed_ ? kNotDxf : kEnd;
    }
    textFast_ = !binary_;
  }
  if (binary_) return nextBinary();
  const Read got = nextText();
  // A value line the reader passes over still counts as a line.
  if (got == kGroup) {
    ++lines_;
  } else {
    textFast_ = false;
  }
  return got;
}

void CodeReader::readValueText() {
  valuePending_ = false;
  haveText_ = true;
  if (!haveByte()) {
    valueAbsent_ = true;
    text_ = std::string_view();
    return;
  }
  const char* const first = in_.begin();
  const char* const last = in_.end();
  const char* lf = lineEndIn(first, last);
  if (lf != nullptr) {
    takeValueLine(first, lf);
    return;
  }
  readLongValue(nullptr);
}

// The number of a line read a piece at a time, and where its last character that is not white
// space ends.
struct CodeReader::LongNumber {
  DecimalNumber digits;
  std::int64_t fed = 0;           // characters of the line
  std::int64_t lastNonBlank = 0;  // the end of its last character that is not white space

  void feed(const char* first, const char* stop) {
    if (!digits.ended()) digits.scan(first, stop);
    const char* q = stop;
    while (q != first && isValueLineSpace(q[-1])) --q;
    if (q != first) lastNonBlank = fed + (q - first);
    fed += stop - first;
  }

  // White space cannot stand inside a number, so the number is the whole line when every
  // character that is not white space lies within it.
  bool whole() const { return digits.length() > 0 && lastNonBlank <= digits.length(); }
};

CodeReader::LongLine CodeReader::keepLongLine(std::string& kept, LongNumber* number) {
  LongLine line;
  for (;;) {
    if (!haveByte()) return line;
    const char* const first = in_.begin();
    const char* const last = in_.end();
    const char* lf =
        static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
    const char* const stop = lf != nullptr ? lf : last;
    const std::size_t room = kTextMax - kept.size();
    const std::size_t size = static_cast<std::size_t>(stop - first);
    kept.append(first, size < room ? size : room);
    if (number != nullptr) number->feed(first, stop);
    line.size += size;
    in_.advance(lf != nullptr ? lf + 1 : last);
    if (lf != nullptr) return line.ended = true, line;
  }
}

bool CodeReader::readLongValue(double* number) {
  // A line that runs past the window is stored, up to the bound, and its number read a piece at
  // a time.
  kept_.clear();
  LongNumber digits;
  const LongLine line = keepLongLine(kept_, number != nullptr ? &digits : nullptr);
  // The CR of a CR LF belongs to the line end, even when it came in the block before; a lone CR
  // at the end of the input is text.
  if (line.ended && line.size == kept_.size() && !kept_.empty() && kept_.back() == '\r') {
    kept_.pop_back();
  }
  text_ = kept_;
  haveText_ = true;
  valuePending_ = false;
  if (number == nullptr) return false;
  *number = digits.digits.value();
  return digits.whole();
}

bool CodeReader::wholeNumberSlow(double& value) {
  if (!valuePending_) {
    // A binary value, read already.
    value = number();
    return haveNumber_ && binary_ && binaryValueOf(code_) != BinaryValue::kText;
  }
  haveNumber_ = true;
  if (!haveByte()) {
    valuePending_ = false;
    haveText_ = true;
    valueAbsent_ = true;
    text_ = std::string_view();
    return value = number_ = 0.0, false;
  }
  const char* const first = in_.begin();
  const char* const last = in_.end();
  const char* lf =
      static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
  if (lf == nullptr) {
    const bool whole = readLongValue(&number_);
    value = number_;
    return whole;
  }
  const char* p = first;
  while (p != lf && isValueLineSpace(*p)) ++p;
  // Scanned to the window's end, as the fast route scans, for the same reasons.
  const CoordinateScan scan = p != lf ? scanCoordinate(p, last) : CoordinateScan{0.0, p};
  const char* rest = scan.ptr;
  while (rest != lf && isValueLineSpace(*rest)) ++rest;
  takeValueLine(first, lf);
  value = number_ = scan.value;
  return scan.ptr != p && rest == lf;
}

std::string_view CodeReader::text() {
  if (valuePending_) readValueText();
  return haveText_ ? text_ : std::string_view();
}

double CodeReader::numberSlow() {
  if (haveNumber_) return number_;
  haveNumber_ = true;
  if (!valuePending_) {
    // Read as text already: a binary string, or a text line asked for both ways.
    const std::string value(text_);
    number_ = parseCoordinate(value.c_str());
    return number_;
  }
  valuePending_ = false;
  if (readValueLineInPlace(in_, number_)) return number_;
  std::string value;
  readValueLine(in_, value);
  return number_ = parseCoordinate(value.c_str());
}

CodeReader::Place CodeReader::place() const {
  Place here;
  if (!started_ || failed_ || ended_ || pushed_ != 0 || valuePending_ || valueAbsent_) return here;
  here.input = in_.rereadableOffset();
  here.lines = lines_;
  here.offset = offset_;
  here.groupAt = groupAt_;
  here.code = code_;
  return here;
}

bool CodeReader::readFrom(const Place& place) {
  assert(place.input >= 0);
  if (!in_.readAgainFrom(place.input)) return false;
  lines_ = place.lines;
  offset_ = place.offset;
  groupAt_ = place.groupAt;
  code_ = place.code;
  valuePending_ = false;
  // The group's value was read there; it is not kept.
  haveText_ = true;
  haveNumber_ = true;
  text_ = std::string_view();
  number_ = 0.0;
  wellFormed_ = true;
  valueAbsent_ = false;
  failed_ = false;
  ended_ = false;
  lastLine_ = 0;
  notGroupCodeAt_ = -1;
  textFast_ = !binary_;
  return true;
}

}  // namespace tessmend
