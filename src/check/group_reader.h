// Reading a DXF file as a DXF reader does: group code and value line pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/code_reader.h"
#include "dxf/corner_codes.h"
#include "dxf/input_stream.h"
#include "geometry/face.h"

namespace tessmend {

// How a corner code's value line reads.
enum class CornerValue : unsigned char {
  kNumber,     // the whole value, blanks aside, is a finite number
  kNotNumber,  // the value holds no number, or text after or before it
  kNotFinite,  // the value is a number too large for a double
};

// A group of a face entity whose code or value holds a corner code's text, the way tessmend's
// search finds it ("10" in "210", not in "110").
struct TextHolder {
  std::int64_t line = 0;  // the line of the code or of the value that holds the text; 0 for none
  int code = 0;           // the group's code
  bool inValue = false;   // the value holds the text, not the code
};

// One 3DFACE entity as its group codes give it.
struct GroupFace {
  std::int64_t line = 0;  // the line of its "3DFACE" value
  Face face;              // corners by code; a missing code reads as 0
  bool present[kCornerCodeCount] = {};
  std::int64_t valueLine[kCornerCodeCount] = {};  // the line of each present code's value
  CornerValue value[kCornerCodeCount] = {};
  // The value text, trimmed and cut to kFaultTextMax characters, of a value that is not kNumber.
  std::string faultText[kCornerCodeCount];
  // The code line of the first group 100 before code 10, or 0.
  std::int64_t subclassLine = 0;
  // For each corner code, the first group other than a corner group that holds its text and
  // stands after the code sought before it (in kCornerCodes order) and before the code itself.
  TextHolder holder[kCornerCodeCount];
};

// The longest value text a GroupFace keeps for a finding.
constexpr std::size_t kFaultTextMax = 40;

// Reads the entities of a DXF text in file order, across all sections, through the core's
// CodeReader, and gives its 3DFACE entities one at a time. A code line that is not an integer
// makes a group that belongs to no entity and is otherwise ignored. Keeps at most kLinePrefixMax
// characters of any line; corner values are read exactly whatever their length.
class GroupReader {
 public:
  static constexpr std::size_t kLinePrefixMax = CodeReader::kTextMax;

  explicit GroupReader(InputStream& in) : codes_(in, CodeReaderOptions{true}) {}

  // Reads on to the end of the next 3DFACE entity and stores it in `face`. Returns 1 then, 0 at
  // the end of the input with `face` unchanged.
  int nextFace(GroupFace& face);

  // The line of the last face given, or 0 before the first.
  std::int64_t lastFaceLine() const { return lastFaceLine_; }

  // The first line read so far that holds the text "3DFACE" where tessmend's search would take
  // it as a face (a code or value other than the type of a 3DFACE entity, outside a face's
  // corners), or 0.
  std::int64_t firstStrayFaceText() const { return firstStrayFaceText_; }

 private:
  // Notes the group read last when its code line (not an integer) or its value holds "3DFACE".
  void noteStray();
  // Takes the group read last, other than a corner not seen yet, into `face`: its holders of
  // corner-code texts, its subclass line and its stray "3DFACE" texts.
  void takeGroup(GroupFace& face);

  CodeReader codes_;
  bool pending_ = false;  // the group read is a code 0 that no entity has taken yet
  std::int64_t lastFaceLine_ = 0;
  std::int64_t firstStrayFaceText_ = 0;
};

}  // namespace tessmend
