// Reading a DXF file as a DXF reader does: group code and value line pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Reads the entities of a DXF text in file order, across all sections, and gives its 3DFACE
// entities one at a time. A code line that is not an integer makes a group that belongs to no
// entity and is otherwise ignored. Keeps at most kLinePrefixMax characters of any line; corner
// values are read exactly whatever their length.
class GroupReader {
 public:
  static constexpr std::size_t kLinePrefixMax = 4096;

  explicit GroupReader(InputStream& in) : in_(in) {}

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
  // One line: its first kLinePrefixMax characters (no CR of a CR LF), and, when asked for, its
  // number.
  struct LineRead {
    std::int64_t line = 0;
    std::string_view text;  // in the input window, or in `kept`
    std::string kept;
    bool number = false;  // the whole line, blanks aside, is a number
    double value = 0.0;
  };

  // Reads the next line into `out`, parsing it as a coordinate when `parse` is set. Returns
  // false when the input had ended. `out.text` lasts until the next read only.
  bool readLine(LineRead& out, bool parse);
  // Reads the rest of a line that runs past the window, a block at a time, into `out.kept`, up
  // to the bound; its number, when `parse` is set, is read whatever its length.
  void readLongLine(LineRead& out, bool parse);
  // Sets `out.text` to [first, last) in the window, cut to the bound.
  static void setText(LineRead& out, const char* first, const char* last);
  // Reads the value line at `value`, its first character that is not white space, when it lies
  // whole in the window and is a whole finite number: from the input's table of recent lines,
  // or by one scan that the table then remembers. `hit` gives its size through the LF and its
  // value; nothing is consumed. Returns false for any other line.
  bool takeNumberLine(const char* value, RecentLines::Hit& hit);
  // Reads the line [first, lf] that lies whole in the window as a coordinate line.
  void readInPlace(LineRead& out, const char* first, const char* lf);
  // Reads the next code and value lines, parsing the value when it belongs to a corner code of
  // a face entity (`inFace`). Returns false at the end of the input.
  bool readGroup(bool inFace);
  // Reads a code line into codeNumber_ and wellFormed_. Returns false at the end of the input.
  bool readCode();
  void noteStray(std::int64_t line, std::string_view text);
  void noteStrayCode();
  void takeGroup(GroupFace& face);
  // Takes the next group when it is a corner of `face` not seen yet, in the usual layout (a
  // short code line, then a value line that tessmend's reader read moments before), all in the
  // window; returns false, having read nothing, for any other group.
  bool takeUsualCorner(GroupFace& face);

  InputStream& in_;
  std::int64_t lines_ = 0;
  LineRead code_;
  LineRead value_;
  int codeNumber_ = 0;
  bool wellFormed_ = false;         // the code line is an integer
  bool codeHoldsFaceText_ = false;  // the code line is not an integer, and holds "3DFACE"
  bool pending_ = false;            // the group read is a code 0 that no entity has taken yet
  std::int64_t lastFaceLine_ = 0;
  std::int64_t firstStrayFaceText_ = 0;
};

}  // namespace tessmend
