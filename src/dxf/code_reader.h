// Reading a drawing as a DXF reader does: one group (a group code and its value) at a time, from
// text DXF or binary DXF alike.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dxf/input_stream.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"
#include "dxf/value_line_in_place.h"

namespace tessmend {

// The sentinel that opens a binary drawing; a text drawing cannot start with it, as its Ctrl-Z
// would end the text there.
constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

// What scanCodeLine found in a code line.
struct CodeLineScan {
  bool wellFormed = false;  // the line, blanks aside, is an integer of at most nine digits
  int code = 0;
  const char* ptr = nullptr;  // just past the line's LF; null when the range holds no LF
};

// Reads `text`, a code line without its LF, as a group code: an integer of at most nine digits,
// with an optional sign, and blanks (space, tab, CR) around it. Returns false for anything else.
bool parseGroupCode(std::string_view text, int& code);

// Reads the code line that starts at `first`: an integer with blanks (space, tab, CR) around
// it, up to its LF, which must lie in [first, last).
CodeLineScan scanCodeLine(const char* first, const char* last);

// How a binary drawing stores the value of group `code`.
enum class BinaryValue : unsigned char {
  kText,    // NUL-terminated
  kDouble,  // 8 bytes, little-endian
  kInt16,   // 2 bytes, little-endian, signed
  kInt32,   // 4 bytes
  kInt64,   // 8 bytes
  kInt8,    // 1 byte
  kChunk,   // a length byte, then that many bytes
};
BinaryValue binaryValueOf(int code);

// How a CodeReader reads. keepGoing: the input is read as text only (no binary sentinel is
// sought), and a code line that is not an integer makes a group of its own (wellFormed() false,
// code() 0) whose value line follows it as usual, instead of ending the reading with -1.
struct CodeReaderOptions {
  bool keepGoing = false;
};

// The groups of one drawing in file order. A text drawing is pairs of lines, a code line and a
// value line (CR LF read as LF, a Ctrl-Z ends it); a drawing that opens with kBinarySentinel is
// read as binary DXF. Memory is bounded: a value keeps at most kTextMax characters of its text,
// and numbers are read exactly whatever their length.
class CodeReader {
 public:
  static constexpr std::size_t kTextMax = 4096;

  explicit CodeReader(InputStream& in, CodeReaderOptions options = CodeReaderOptions())
      : in_(in), keepGoing_(options.keepGoing) {}

  // Reads the next group. Returns 1 then; 0 at the end of the input; -1 where a group code must
  // stand and none does (notGroupCodeAt tells where), and from then on.
  int next() {
    if (textFast_) {
      // The usual text group, a short code line and a value line in the window, is read here;
      // anything else takes nextSlow, which reads it the same.
      const char* p = in_.begin();
      const char* const last = in_.end();
      if (valuePending_) {
        const char* lf =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p)));
        if (lf == nullptr) return nextSlow();
        p = lf + 1;
        valuePending_ = false;
        in_.advance(p);
      }
      if (last - p >= 8) {
        while (p != last && *p == ' ') ++p;
        const char* const digits = p;
        int value = 0;
        while (p != last && p - digits < 4 && *p >= '0' && *p <= '9') {
          value = value * 10 + (*p++ - '0');
        }
        if (p != digits && p != last) {
          if (*p == '\r' && p + 1 != last) ++p;
          if (*p == '\n' && p + 1 != last) {
            lines_ += 2;
            code_ = value;
            wellFormed_ = true;
            valuePending_ = true;
            haveText_ = false;
            haveNumber_ = false;
            in_.advance(p + 1);
            return 1;
          }
        }
      }
    }
    return nextSlow();
  }

  // Whether the code line of the group read last is an integer; false only with keepGoing.
  bool wellFormed() const { return wellFormed_; }

  // The code line, cut to kTextMax characters, of a group whose code line is not an integer;
  // empty for any other group. Lasts until the next call of next().
  std::string_view codeText() const { return wellFormed_ ? std::string_view() : codeKept_; }

  // The lines, from 1, of the code and of the value of the group read last, in a text drawing;
  // a code with no value line at the end of the input gives its own line for both, once its
  // value has been asked for.
  std::int64_t codeLine() const { return lines_ - 1; }
  std::int64_t valueLine() const { return valueAbsent_ ? lines_ - 1 : lines_; }

  // Reads the value of a text group as a line: `value` gets its number by parseCoordinate's
  // rule, and the result tells whether the whole line, blanks aside, is that number; text()
  // gives the line afterwards. Asked for once a group, before text(). A binary value gives
  // number() and whether it is stored as a number.
  bool wholeNumber(double& value) {
    if (textFast_ && valuePending_) {
      const char* const first = in_.begin();
      const char* const last = in_.end();
      const char* p = first;
      while (p != last && isValueLineSpace(*p)) ++p;
      // Only a line that is a whole finite number is remembered, by every reader of the table.
      if (static_cast<std::size_t>(last - p) >= RecentLines::kLineMax) {
        RecentLines::Hit hit;
        RecentLines& recent = in_.recentLines();
        if (recent.find(p, hit)) {
          takeValueLine(first, p + hit.size - 1);
          haveNumber_ = true;
          value = number_ = hit.value;
          return true;
        }
        // A number holds no line end, so scanning on to the window's end reads the line's
        // number; an empty line is not scanned, as the scanner would skip its line end.
        if (*p != '\n') {
          const CoordinateScan scan = scanCoordinate(p, last);
          const char* q = scan.ptr;
          while (q != last && isValueLineSpace(*q)) ++q;
          if (scan.ptr != p && q != last && *q == '\n' && std::isfinite(scan.value)) {
            const std::size_t size = static_cast<std::size_t>(q + 1 - p);
            if (size <= RecentLines::kLineMax) recent.remember(p, size, scan.value);
            takeValueLine(first, q);
            haveNumber_ = true;
            value = number_ = scan.value;
            return true;
          }
        }
      }
    }
    return wholeNumberSlow(value);
  }

  // Where nextTakingNumbers puts the number of each code below kSlotCodes: an index into its
  // `numbers`, or -1 for a code whose group it returns.
  static constexpr int kSlotCodes = 64;
  using NumberSlots = signed char[kSlotCodes];

  // Reads groups as next() and number() would, storing the number of each group whose code
  // has a slot in `numbers` and going on, up to the first group without a slot, which it
  // returns as next() does; -1 and 0 as next().
  int nextTakingNumbers(const NumberSlots& slots, double* numbers);

  // Reads the next group when it is the usual group of a mesh: a code line of up to three blanks
  // and two digits naming a code with a slot, then a value line that is a whole finite number,
  // all within the window, as wholeNumber would read it. Returns the code's slot then, with the
  // number in `value` (text() is empty); -1, having read nothing, for any other group.
  int nextSlotNumber(const NumberSlots& slots, double& value) {
    if (!textFast_ || valuePending_) return -1;
    const char* p = in_.begin();
    const char* const last = in_.end();
    constexpr std::size_t kRoom = 3 + 2 + 2 + 16 + RecentLines::kLineMax;
    if (static_cast<std::size_t>(last - p) < kRoom) return -1;
    for (int blank = 0; blank < 3 && *p == ' '; ++blank) ++p;
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return -1;
    const int code = (p[0] - '0') * 10 + (p[1] - '0');
    if (code >= kSlotCodes || slots[code] < 0) return -1;
    const char* lf = p + 2;
    if (*lf == '\r') ++lf;
    if (*lf != '\n') return -1;
    const char* v = lf + 1;
    while (v != last && isValueLineSpace(*v)) ++v;
    if (static_cast<std::size_t>(last - v) < RecentLines::kLineMax) return -1;
    RecentLines& recent = in_.recentLines();
    RecentLines::Hit hit;
    const char* end = nullptr;
    if (recent.find(v, hit)) {
      end = v + hit.size;
    } else {
      if (*v == '\n') return -1;
      const CoordinateScan scan = scanCoordinate(v, last);
      if (scan.ptr == v || !std::isfinite(scan.value)) return -1;
      const char* q = scan.ptr;
      while (q != last && isValueLineSpace(*q)) ++q;
      if (q == last || *q != '\n') return -1;
      hit = {static_cast<std::size_t>(q + 1 - v), scan.value};
      if (hit.size <= RecentLines::kLineMax) recent.remember(v, hit.size, hit.value);
      end = q + 1;
    }
    code_ = code;
    wellFormed_ = true;
    lines_ += 2;
    haveText_ = false;
    haveNumber_ = true;
    value = number_ = hit.value;
    in_.advance(end);
    return slots[code];
  }

  int code() const { return code_; }

  // The value of the group read last as text: its line without the line end, or a binary
  // string, cut to kTextMax characters. Lasts until the next call.
  std::string_view text();

  // The value as a number: a text line read by parseCoordinate's rule, a binary number as it
  // is (a string by the same rule as a text line).
  double number() {
    if (textFast_ && valuePending_ &&
        readValueLineInPlace(in_, RememberedLines::kWholeFiniteOnly, number_)) {
      valuePending_ = false;
      haveNumber_ = true;
      return number_;
    }
    return numberSlow();
  }

  // Where the input stopped being DXF: the line from 1 of a text drawing, the byte offset from 0
  // of a binary one; -1 while it is DXF.
  std::int64_t notGroupCodeAt() const { return notGroupCodeAt_; }
  bool binary() const { return binary_; }

  // Where the group read last stands: the line of its value from 1 in a text drawing, the byte
  // offset of its code from 0 in a binary one.
  std::int64_t at() const { return binary_ ? groupAt_ : lines_; }

 private:
  int nextSlow();
  double numberSlow();
  bool wholeNumberSlow(double& value);
  // Takes the value line [first, lf] that lies in the window as the group's text, and consumes it.
  void takeValueLine(const char* first, const char* lf) {
    const char* const stop = lf != first && lf[-1] == '\r' ? lf - 1 : lf;
    const std::size_t size = static_cast<std::size_t>(stop - first);
    text_ = std::string_view(first, size < kTextMax ? size : kTextMax);
    haveText_ = true;
    valuePending_ = false;
    in_.advance(lf + 1);
  }
  // Reads the value line that runs past the window into kept_, up to kTextMax characters, and
  // when `number` is given, reads its number whatever its length into it; returns whether the
  // whole line, blanks aside, is that number.
  bool readLongValue(double* number);
  bool start();
  int nextText();
  int nextBinary();
  // Consumes the text value line when the caller did not.
  void skipValueLine();
  void readValueText();
  // Reads `size` bytes of a binary value into `out`; false when the input ends first.
  bool readBytes(void* out, std::size_t size);
  bool readBinaryText();
  bool haveByte();

  // Bytes read ahead while the code width was told, given again before the input's.
  unsigned char pushback_[2] = {};
  int pushed_ = 0;

  InputStream& in_;
  bool keepGoing_ = false;
  bool wellFormed_ = true;
  bool valueAbsent_ = false;  // the input ended where the value line should stand
  std::string codeKept_;
  bool started_ = false;
  bool textFast_ = false;  // a text drawing, read on: next() and number() may take their fast paths
  bool binary_ = false;
  bool twoByteCodes_ = false;
  bool failed_ = false;
  bool ended_ = false;
  int code_ = 0;
  std::int64_t lines_ = 0;
  std::int64_t offset_ = 0;  // bytes of a binary drawing consumed
  std::int64_t groupAt_ = 0;  // the offset of the binary group read last
  std::int64_t notGroupCodeAt_ = -1;
  // Text: the value line is not consumed until asked for or skipped.
  bool valuePending_ = false;
  bool haveText_ = false;
  bool haveNumber_ = false;
  std::string_view text_;
  std::string kept_;
  double number_ = 0.0;
};

}  // namespace tessmend
