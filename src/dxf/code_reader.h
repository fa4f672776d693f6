// Reading a drawing as a DXF reader does: one group (a group code and its value) at a time, from
// text DXF or binary DXF alike.
#pragma once

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dxf/input_stream.h"
#include "dxf/line.h"
#include "dxf/number_chars.h"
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
// This is the grammar of a code line, whichever route reads it.
bool parseGroupCode(std::string_view text, int& code);

// scanCodeLine for a line that is not of the usual form: the LF searched for, the line read by
// parseGroupCode.
CodeLineScan scanCodeLineSearching(const char* first, const char* last);

// The usual code line, read without a search where the window holds kUsualCodeLineMax bytes: up
// to kUsualCodeBlanksMax spaces, up to kUsualCodeDigitsMax digits, then LF or CR LF.
constexpr int kUsualCodeBlanksMax = 8;
constexpr int kUsualCodeDigitsMax = 4;
constexpr std::ptrdiff_t kUsualCodeLineMax = kUsualCodeBlanksMax + kUsualCodeDigitsMax + 2;

// Reads the code line that starts at `first` by parseGroupCode's grammar into `scan`, up to its
// LF, which must lie in [first, last); returns scan.wellFormed. Every route of CodeReader reads
// its code lines here.
inline bool scanCodeLine(const char* first, const char* last, CodeLineScan& scan) {
  assert(first <= last);
  // The usual line is a line of the grammar that needs no search, and no bounds checks within
  // kUsualCodeLineMax bytes.
  if (last - first >= kUsualCodeLineMax) {
    const char* p = first;
    for (int blank = 0; blank < kUsualCodeBlanksMax && *p == ' '; ++blank) ++p;
    const char* const digits = p;
    int value = 0;
    while (p - digits < kUsualCodeDigitsMax && isDigit(*p)) value = value * 10 + (*p++ - '0');
    if (p != digits) {
      if (*p == '\r') ++p;
      if (*p == '\n') {
        scan = {true, value, p + 1};
        return true;
      }
    }
  }
  scan = scanCodeLineSearching(first, last);
  return scan.wellFormed;
}

// The first LF in [first, last), or nullptr where there is none. The usual value line, a layer
// or an entity's name, ends within its first 16 bytes, which are looked through as two words
// before the library's search takes the rest.
inline const char* lineEndIn(const char* first, const char* last) {
  assert(first <= last);
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::ptrdiff_t kWord = 8;
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const char* p = first;
  for (; last - p >= kWord && p - first < 2 * kWord; p += kWord) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t x = word ^ (kOnes * '\n');
    // The lowest byte flagged is the first LF: a byte flagged wrongly stands above a true one.
    const std::uint64_t found = (x - kOnes) & ~x & kHighs;
    if (found != 0) return p + __builtin_ctzll(found) / 8;
  }
  first = p;
#endif
  return static_cast<const char*>(
      std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
}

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
// code() 0) whose value line follows it as usual, instead of ending the reading with kNotDxf.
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

  // What reading a group gave. The values are the integers earlier callers compare with, which
  // keep working.
  enum Read : int {
    kNotDxf = -1,  // a group code must stand and none does (notGroupCodeAt tells where)
    kEnd = 0,      // the input ended
    kGroup = 1,    // a group was read
  };

  explicit CodeReader(InputStream& in, CodeReaderOptions options = CodeReaderOptions())
      : in_(in), keepGoing_(options.keepGoing) {}

  // Reads the next group: kGroup then; kEnd at the end of the input; kNotDxf where a group code
  // must stand and none does, and from then on.
  Read next() {
    if (fastText()) {
      // A code line that lies whole in the window is read here; anything else takes nextSlow,
      // which reads it the same.
      const char* p = in_.begin();
      const char* const last = in_.end();
      if (valuePending_) {
        const char* lf = lineEndIn(p, last);
        if (lf == nullptr) return nextSlow();
        p = lf + 1;
        valuePending_ = false;
        in_.advance(p);
      }
      CodeLineScan scan;
      if (scanCodeLine(p, last, scan)) {
        lines_ += 2;
        takeCode(scan.code);
        in_.advance(scan.ptr);
        return kGroup;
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
    if (fastText() && valuePending_) {
      const char* const first = in_.begin();
      NumberInPlace number;
      if (readNumberInPlace(in_.recentLines(), first, in_.end(), number)) {
        takeValueLine(first, number.lf);
        haveNumber_ = true;
        value = number_ = number.value;
        return number.whole;
      }
    }
    return wholeNumberSlow(value);
  }

  // Where nextTakingNumbers puts the number of each code below kSlotCodes: an index into its
  // `numbers`, or a negative value for a code whose group it returns.
  static constexpr int kSlotCodes = 64;
  using NumberSlots = signed char[kSlotCodes];

  // Whether group `code` has a slot in `slots`.
  static bool hasSlot(const NumberSlots& slots, int code) {
    return code >= 0 && code < kSlotCodes && slots[code] >= 0;
  }

  // Reads groups as next() and number() would, storing the number of each group whose code
  // has a slot in `numbers` and going on, up to the first group without a slot, which it
  // returns as next() does; kNotDxf and kEnd as next().
  Read nextTakingNumbers(const NumberSlots& slots, double* numbers);

  // What nextSlotNumber read: whether it read a group, and then its code's slot and number.
  struct SlotNumber {
    bool read = false;
    int slot = 0;
    double value = 0.0;
  };

  // Reads the next group when it is the usual group of a mesh: a code line naming a code with a
  // slot, then a value line that is a whole finite number, both within the window, as next()
  // and wholeNumber would read them. Gives the code's slot and the number then (text() is
  // empty); read false, having read nothing, for any other group.
  SlotNumber nextSlotNumber(const NumberSlots& slots) {
    if (!fastText() || valuePending_) return {};
    const char* const last = in_.end();
    CodeLineScan scan;
    if (!scanCodeLine(in_.begin(), last, scan) || !hasSlot(slots, scan.code)) return {};
    // The table's lines are whole numbers, not all of them finite: every number is asked.
    NumberInPlace number;
    if (!readNumberInPlace(in_.recentLines(), scan.ptr, last, number) || !number.whole ||
        !std::isfinite(number.value)) {
      return {};
    }
    lines_ += 2;
    takeCode(scan.code);
    valuePending_ = false;
    haveNumber_ = true;
    number_ = number.value;
    in_.advance(number.lf + 1);
    return {true, slots[scan.code], number.value};
  }

  int code() const { return code_; }

  // The value of the group read last as text: its line without the line end, or a binary
  // string, cut to kTextMax characters. Lasts until the next call.
  std::string_view text();

  // The value as a number: a text line read by parseCoordinate's rule, a binary number as it
  // is (a string by the same rule as a text line).
  double number() {
    if (fastText() && valuePending_ && readValueLineInPlace(in_, number_)) {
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

  // Where the input has ended, once next() has given kEnd: the last line of a text drawing from
  // 1 (1 for an empty one), the bytes of a binary one.
  std::int64_t endedAt() const { return binary_ ? offset_ : lastLine_ > 0 ? lastLine_ : 1; }

  // Where the group read last stands: the line of its value from 1 in a text drawing, the byte
  // offset of its code from 0 in a binary one.
  std::int64_t at() const { return binary_ ? groupAt_ : lines_; }

  // Where the reader stands, to read on from there again after reading further.
  struct Place {
    std::int64_t input = -1;  // the input's offset; -1 where the input cannot be read again
    std::int64_t lines = 0;
    std::int64_t offset = 0;
    std::int64_t groupAt = 0;
    int code = 0;
  };
  // The place after the group read last, once its value has been read (text() or number());
  // input -1 where the input cannot be read again or has ended, at that value or before.
  Place place() const;
  // Reads on from `place`, given by place() of this reader: the next group is the one that
  // followed it, and the reading is as it was there (not ended, not failed). False, changing
  // nothing, where the input cannot seek.
  bool readFrom(const Place& place);

 private:
  // Whether the fast paths may read: a text drawing, read on. Every fast path asks here first.
  bool fastText() const {
    assert(!textFast_ || (started_ && !binary_ && !failed_ && !ended_));
    return textFast_;
  }
  Read nextSlow();
  double numberSlow();
  bool wholeNumberSlow(double& value);
  // Makes `code`, of a well-formed code line just read, the group's, its value line not read yet.
  void takeCode(int code) {
    code_ = code;
    wellFormed_ = true;
    valuePending_ = true;
    haveText_ = false;
    haveNumber_ = false;
  }
  // Takes the value line [first, lf] that lies in the window as the group's text, and consumes it.
  void takeValueLine(const char* first, const char* lf) {
    assert(first <= lf && lf < in_.end() && *lf == '\n');
    const char* const stop = lf != first && lf[-1] == '\r' ? lf - 1 : lf;
    const std::size_t size = static_cast<std::size_t>(stop - first);
    text_ = std::string_view(first, size < kTextMax ? size : kTextMax);
    haveText_ = true;
    valuePending_ = false;
    in_.advance(lf + 1);
  }
  // Passes over the groups with a slot that lie whole in the window, storing their numbers, up
  // to the first group of any other form. Returns true having read a group without a slot,
  // which nextTakingNumbers returns; false where a group of another form, or the window's end,
  // leaves the rest to next().
  bool takeNumbersInWindow(const NumberSlots& slots, double* numbers);
  // Reads the rest of a line that runs past the window onto `kept`, up to kTextMax characters,
  // handing every piece of it to `number` when given. Tells the line's length read and whether
  // an LF ended it, not the input.
  struct LongNumber;
  struct LongLine {
    std::size_t size = 0;
    bool ended = false;
  };
  LongLine keepLongLine(std::string& kept, LongNumber* number);
  // Reads the value line that runs past the window into kept_, up to kTextMax characters, and
  // when `number` is given, reads its number whatever its length into it; returns whether the
  // whole line, blanks aside, is that number.
  bool readLongValue(double* number);
  bool start();
  Read nextText();
  Read nextBinary();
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
  // A text drawing, read on: next(), number() and the slot routes may take their fast paths.
  bool textFast_ = false;
  bool binary_ = false;
  bool twoByteCodes_ = false;
  bool failed_ = false;
  bool ended_ = false;
  int code_ = 0;
  std::int64_t lines_ = 0;
  std::int64_t lastLine_ = 0;  // of a text drawing whose input has ended
  std::int64_t offset_ = 0;   // bytes of a binary drawing consumed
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
