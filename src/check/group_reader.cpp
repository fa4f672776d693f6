#include "check/group_reader.h"

#include <charconv>

#include "dxf/tag.h"

namespace tessmend {
namespace {

constexpr std::string_view kFaceType = "3DFACE";

// Assigning a new CheckedFace would rebuild its strings for every face of a large mesh.
void resetNotes(CheckedFace& face) {
  face.subclassLine = 0;
  face.repeatLine = 0;
  face.repeatCode = 0;
  face.blockLine = 0;
  face.block.clear();
  face.paperSpaceLine = 0;
  face.afterTypeAt = -1;
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    face.valueLine[k] = 0;
    face.holder[k] = TextHolder{};
  }
}

}  // namespace

void GroupReader::noteStray() {
  std::int64_t line = 0;
  // Only a code line that is not a number can hold the text.
  if (!codes_.wellFormed() && holdsTag(codes_.codeText(), kFaceType)) {
    line = codes_.codeLine();
  } else if (holdsTag(codes_.text(), kFaceType)) {
    line = codes_.valueLine();
  }
  if (line == 0) return;
  if (firstStrayFaceText_ == 0) firstStrayFaceText_ = line;
  lastStrayFaceText_ = line;
}

void GroupReader::noteFirstLine() {
  if (codes_.wellFormed() || codes_.codeLine() != 1) return;
  const std::string_view text = codes_.codeText();
  const std::string_view sentinel = kBinarySentinel.substr(0, kBinarySentinel.find('\r'));
  binarySentinel_ = text.substr(0, sentinel.size()) == sentinel;
  // A text of lines that end in CR alone reads as one line, CRs and all.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\r' && text[i + 1] != '\r') crOnlyLines_ = true;
  }
}

void GroupReader::noteBlock() {
  if (!codes_.wellFormed()) return;
  if (codes_.code() != 0) {
    // Of a name given twice the last counts, as the conversion takes it.
    if (entity_.take(codes_) == EntityGroup::kOwn && inBlockEntity_ && codes_.code() == 2) {
      blockName_.assign(codes_.text());
    }
    return;
  }
  entity_.begin();
  inBlockEntity_ = false;
  const std::string_view type = trimmedValue(codes_.text());
  if (type == "BLOCK") {
    blockLine_ = codes_.valueLine();
    blockName_.clear();
    inBlockEntity_ = true;
  } else if (type == "ENDBLK" || type == "ENDSEC") {
    blockLine_ = 0;
  }
}

void GroupReader::takeCorner(CheckedFace& face, std::size_t k, const double* usual) {
  if (corners_.groups().has(k) && face.repeatLine == 0) {
    face.repeatLine = face.valueLine[k] - 1;
    face.repeatCode = k;
  }
  if (usual != nullptr) {
    corners_.takeNumber(k, *usual);
  } else {
    corners_.take(codes_, k);
  }
  face.valueLine[k] = codes_.valueLine();
}

void GroupReader::takeGroup(CheckedFace& face) {
  if (!codes_.wellFormed()) return;
  const EntityGroup taken = entity_.take(codes_);
  const int code = codes_.code();
  const int index = cornerIndexOfCode(code);
  if (index >= 0 && taken == EntityGroup::kOwn) {
    takeCorner(face, static_cast<std::size_t>(index), nullptr);
    return;
  }
  // A block's faces are placed by INSERTs whatever their group 67 says.
  if (taken == EntityGroup::kSpace && face.blockLine == 0) {
    face.paperSpaceLine = entity_.paperSpace() ? codes_.codeLine() : 0;
  }
  noteHolders(face, code);
}

// tessmend seeks the corners in order, so only what stands between the code sought before and
// the code itself can be taken for it.
void GroupReader::noteHolders(CheckedFace& face, int code) {
  const FaceGroups& groups = corners_.groups();
  if (code == 100 && !groups.has(0) && face.subclassLine == 0) {
    face.subclassLine = codes_.codeLine();
  }
  // A code's digits hold a tag just as its line does: blanks around them start no match.
  char digits[16];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, code);
  const std::string_view codeText(digits, static_cast<std::size_t>(written.ptr - digits));
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    if (groups.has(k) || face.holder[k].line != 0 || (k != 0 && !groups.has(k - 1))) continue;
    if (holdsTag(codeText, kCornerCodes[k].code)) {
      face.holder[k] = TextHolder{codes_.codeLine(), code, false};
    } else if (holdsTag(codes_.text(), kCornerCodes[k].code)) {
      face.holder[k] = TextHolder{codes_.valueLine(), code, true};
    }
  }
  // Before its last corner, tessmend is seeking corner codes and passes over any "3DFACE".
  if (groups.has(kCornerCodeCount - 1)) noteStray();
}

bool GroupReader::findFaceType() {
  for (;;) {
    if (!pending_ && codes_.next() != CodeReader::kGroup) return false;
    pending_ = false;
    const bool entity = codes_.wellFormed() && codes_.code() == 0;
    if (!entity) noteFirstLine();
    // A DXF reader takes the type with blanks around it for the type.
    if (entity && trimmedValue(codes_.text()) == kFaceType) return true;
    // The stray text first: the block's reading may read a value as a number.
    noteStray();
    noteBlock();
  }
}

void GroupReader::beginFace(CheckedFace& face) {
  resetNotes(face);
  entity_.begin();
  inBlockEntity_ = false;
  corners_.begin(codes_.valueLine());
  if (place_ != nullptr) face.afterTypeAt = place_->offset();
  if (blockLine_ != 0) {
    face.blockLine = blockLine_;
    face.block = blockName_;
  }
}

void GroupReader::readFaceGroups(CheckedFace& face) {
  for (;;) {
    // The usual group of a mesh, a short code line and a finite number, is read on the
    // reader's own route; an application's groups are none of the face's.
    if (!entity_.inApplication()) {
      CodeReader::SlotNumber usual = codes_.nextSlotNumber(kCornerSlots);
      if (usual.read) {
        takeCorner(face, static_cast<std::size_t>(usual.slot), &usual.value);
        continue;
      }
    }
    if (codes_.next() != CodeReader::kGroup) return;
    if (codes_.wellFormed() && codes_.code() == 0) {
      pending_ = true;
      return;
    }
    takeGroup(face);
  }
}

NextFace GroupReader::nextFace(CheckedFace& face) {
  if (!findFaceType()) return NextFace::kEnd;
  beginFace(face);
  readFaceGroups(face);
  face.groups = corners_.groups();
  face.face = corners_.face();
  lastFaceLine_ = face.line();
  return NextFace::kFace;
}

}  // namespace tessmend
