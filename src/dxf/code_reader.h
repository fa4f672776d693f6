// Reading a drawing as a DXF reader does: one group (a group code and its value) at a time, from
// text DXF or binary DXF alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/input_stream.h"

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
  int next();

  int code() const { return code_; }

  // The value of the group read last as text: its line without the line end, or a binary
  // string, cut to kTextMax characters. Lasts until the next call.
  std::string_view text();

  // The value as a number: a text line read by parseCoordinate's rule, a binary number as it
  // is (a string by the same rule as a text line).
  double number();

  // Where the input stopped being DXF: the line from 1 of a text drawing, the byte offset from 0
  // of a binary one; -1 while it is DXF.
  std::int64_t notGroupCodeAt() const { return notGroupCodeAt_; }
  bool binary() const { return binary_; }

 private:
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
  bool binary_ = false;
  bool twoByteCodes_ = false;
  bool failed_ = false;
  bool ended_ = false;
  int code_ = 0;
  std::int64_t lines_ = 0;
  std::int64_t offset_ = 0;  // bytes of a binary drawing consumed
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
