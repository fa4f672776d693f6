// Reading a DXF file as a DXF reader does: group code and value line pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/code_reader.h"
#include "dxf/corner_codes.h"
#include "dxf/face_groups.h"
#include "dxf/input_stream.h"
#include "geometry/face.h"

namespace tessmend {

// A group of a face entity whose code or value holds a corner code's text, the way tessmend's
// search finds it ("10" in "210", not in "110").
struct TextHolder {
  std::int64_t line = 0;  // the line of the code or of the value that holds the text; 0 for none
  int code = 0;           // the group's code
  bool inValue = false;   // the value holds the text, not the code
};

// One 3DFACE entity as tessmend-check reads it: its groups as the conversion by group codes
// reads them, and what the check notes of them on top, for the causes of a pair tessmend reads
// otherwise.
struct CheckedFace {
  FaceGroups groups;                              // groups.at: the line of its "3DFACE" value
  Face face;                                      // corners by code; a missing code reads as 0
  std::int64_t valueLine[kCornerCodeCount] = {};  // the line of each present code's value
  // The code line of the first group 100 before code 10, or 0.
  std::int64_t subclassLine = 0;
  // For each corner code, the first group other than a corner group of the face's own that
  // holds its text and stands after the code sought before it (in kCornerCodes order) and
  // before the code itself.
  TextHolder holder[kCornerCodeCount];
  // A corner code the face holds more than once, as DXF readers read it: the last is taken,
  // and this is the code line of the one before it (0 for none), for the first such code.
  std::int64_t repeatLine = 0;
  std::size_t repeatCode = 0;
  // A face of a block definition: the line of its block's "BLOCK" and the block's name as its
  // line gives it; 0 for a face outside any block.
  std::int64_t blockLine = 0;
  std::string block;
  // A face of the ENTITIES section in paper space: the code line of its group 67 that is not
  // 0, as DXF readers read it; 0 for a face of model space or of a block.
  std::int64_t paperSpaceLine = 0;
  // Where the reading stood just after the face's "3DFACE" line, as the GroupReader's place
  // tells; -1 without one.
  std::int64_t afterTypeAt = -1;

  std::int64_t line() const { return groups.at; }
  bool has(std::size_t k) const { return groups.has(k); }
};

// Tells where a reading stands in its input, in bytes from the start.
class ReadingPlace {
 public:
  virtual std::int64_t offset() const = 0;

 protected:
  ~ReadingPlace() = default;
};

// Reads the entities of a DXF text in file order, across all sections, through the core's
// CodeReader, and gives its 3DFACE entities one at a time, each face's groups read by the
// core's one reading of them (EntityGroups, FaceCorners): of a corner code given twice the
// last, a corner group inside an application's group 102 brackets none of the face's, a
// block's name its last group 2. A code line that is not an integer makes a group that belongs
// to no entity and is otherwise ignored. Keeps at most kLinePrefixMax characters of any line;
// corner values are read exactly whatever their length.
class GroupReader {
 public:
  static constexpr std::size_t kLinePrefixMax = CodeReader::kTextMax;

  // `place`, when given (not owned), tells each face's afterTypeAt.
  explicit GroupReader(InputStream& in, const ReadingPlace* place = nullptr)
      : codes_(in, CodeReaderOptions{true}), place_(place) {}

  // Reads on to the end of the next 3DFACE entity and stores it in `face`; kEnd at the end of
  // the input, with `face` unchanged.
  NextFace nextFace(CheckedFace& face);

  // The line of the last face given, or 0 before the first.
  std::int64_t lastFaceLine() const { return lastFaceLine_; }

  // The first line read so far that holds the text "3DFACE" where tessmend's search would take
  // it as a face (a code or value other than the type of a 3DFACE entity, outside a face's
  // corners), or 0.
  std::int64_t firstStrayFaceText() const { return firstStrayFaceText_; }
  // The last such line read so far, or 0.
  std::int64_t lastStrayFaceText() const { return lastStrayFaceText_; }

  // Whether the first line shows a binary drawing's sentinel, which a text reading ends at its
  // Ctrl-Z.
  bool binarySentinel() const { return binarySentinel_; }
  // Whether the first line holds a CR that does not end it: lines that end in CR alone.
  bool crOnlyLines() const { return crOnlyLines_; }

 private:
  // Reads on to the next group 0 whose type is "3DFACE", noting what it passes; false at the
  // end of the input.
  bool findFaceType();
  // Starts `face` at the "3DFACE" read last.
  void beginFace(CheckedFace& face);
  // Reads the groups of the face begun last up to the group 0 after them or the end.
  void readFaceGroups(CheckedFace& face);
  // Notes the group read last when its code line (not an integer) or its value holds "3DFACE".
  void noteStray();
  // Notes what the first line, which is not a group code, shows of the file.
  void noteFirstLine();
  // Follows the BLOCK and ENDBLK entities and the name of each block.
  void noteBlock();
  // Takes the corner group read last, kCornerCodes[k], into the face being read; `usual`, when
  // given, is its value as the reader's route of usual groups read it.
  void takeCorner(CheckedFace& face, std::size_t k, const double* usual);
  // Takes the group read last, of the face being read: a corner of its own, or the check's
  // notes of it: its holders of corner-code texts, its subclass line and its stray "3DFACE"
  // texts.
  void takeGroup(CheckedFace& face);
  // Notes the holders of corner-code texts in the group read last, whose code is `code`.
  void noteHolders(CheckedFace& face, int code);

  CodeReader codes_;
  const ReadingPlace* place_;
  bool pending_ = false;  // the group read is a code 0 that no entity has taken yet
  std::int64_t lastFaceLine_ = 0;
  std::int64_t firstStrayFaceText_ = 0;
  std::int64_t lastStrayFaceText_ = 0;
  bool binarySentinel_ = false;
  bool crOnlyLines_ = false;
  std::int64_t blockLine_ = 0;  // of the block being defined, or 0
  bool inBlockEntity_ = false;  // the entity being read is a BLOCK
  std::string blockName_;
  EntityGroups entity_;  // of the entity being read
  FaceCorners corners_;  // of the face being read
};

}  // namespace tessmend
