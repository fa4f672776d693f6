// Reading a drawing as a DXF reader does: one group (a group code and its value) at a time, from
// text DXF or binary DXF alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dxf/input_stream.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"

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

// The groups of one drawing in file order. A text drawing is pairs of lines, a code line and a
// value line (CR LF read as LF, a Ctrl-Z ends it); a drawing that opens with kBinarySentinel is
// read as binary DXF. Memory is bounded: a value keeps at most kTextMax characters of its text,
// and numbers are read exactly whatever their length.
class CodeReader {
 public:
  static constexpr std::size_t kTextMax = 4096;

  explicit CodeReader(InputStream& in) : in_(in) {}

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

  // Where nextTakingNumbers puts the number of each code below kSlotCodes: an index into its
  // `numbers`, or -1 for a code whose group it returns.
  static constexpr int kSlotCodes = 64;
  using NumberSlots = signed char[kSlotCodes];

  // Reads groups as next() and number() would, storing the number of each group whose code
  // has a slot in `numbers` and going on, up to the first group without a slot, which it
  // returns as next() does; -1 and 0 as next().
  int nextTakingNumbers(const NumberSlots& slots, double* numbers);

  int code() const { return code_; }

  // The value of the group read last as text: its line without the line end, or a binary
  // string, cut to kTextMax characters. Lasts until the next call.
  std::string_view text();

  // The value as a number: a text line read by parseCoordinate's rule, a binary number as it
  // is (a string by the same rule as a text line).
  double number() {
    if (textFast_ && valuePending_) {
      const char* const last = in_.end();
      const char* p = in_.begin();
      while (p != last && isValueLineSpace(*p)) ++p;
      // A mesh repeats most of its value lines moments after, as the scan relies on too.
      RecentLines& recent = in_.recentLines();
      const bool keyed = static_cast<std::size_t>(last - p) >= RecentLines::kLineMax;
      RecentLines::Key key;  // filled, and used, only when keyed
      if (keyed) {
        key = RecentLines::keyAt(p);
        RecentLines::Hit hit;
        if (recent.find(key, hit)) {
          in_.advance(p + hit.size);
          valuePending_ = false;
          haveNumber_ = true;
          return number_ = hit.value;
        }
      }
      // A number holds no line end, so scanning on to the window's end reads the line's number;
      // an empty line is not scanned, as the scanner would skip its line end.
      if (p != last && *p != '\n') {
        const CoordinateScan scan = scanCoordinate(p, last);
        if (scan.ptr != last) {
          const char* const lf =
              *scan.ptr == '\n' ? scan.ptr
                                : static_cast<const char*>(std::memchr(
                                      scan.ptr, '\n', static_cast<std::size_t>(last - scan.ptr)));
          if (lf != nullptr) {
            const std::size_t size = static_cast<std::size_t>(lf + 1 - p);
            if (keyed && size <= RecentLines::kLineMax) recent.remember(key, size, scan.value);
            in_.advance(lf + 1);
            valuePending_ = false;
            haveNumber_ = true;
            return number_ = scan.value;
          }
        }
      }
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
