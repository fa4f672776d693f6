#include "check/group_reader.h"

#include <charconv>
#include <cmath>

#include "dxf/line.h"
#include "dxf/tag.h"

namespace tessmend {
namespace {

constexpr std::string_view kFaceType = "3DFACE";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isValueLineSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isValueLineSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The index of each corner code, for the reader's route of usual groups.
struct CornerSlots {
  CodeReader::NumberSlots slots;
};
constexpr CornerSlots makeCornerSlots() {
  CornerSlots table{};
  for (int code = 0; code < CodeReader::kSlotCodes; ++code) {
    table.slots[code] = static_cast<signed char>(cornerIndexOfCode(code));
  }
  return table;
}
constexpr CornerSlots kCornerSlotTable = makeCornerSlots();
constexpr const CodeReader::NumberSlots& kCornerSlots = kCornerSlotTable.slots;

// Assigning a new GroupFace would rebuild its strings for every face of a large mesh.
void resetFace(GroupFace& face, std::int64_t line) {
  face.line = line;
  face.face = Face{};
  face.subclassLine = 0;
  face.repeatLine = 0;
  face.repeatCode = 0;
  face.blockLine = 0;
  face.block.clear();
  face.paperSpaceLine = 0;
  face.afterTypeAt = -1;
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    face.present[k] = false;
    face.valueLine[k] = 0;
    face.value[k] = CornerValue::kNumber;
    face.faultText[k].clear();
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

void GroupReader::noteRepeat(GroupFace& face, std::size_t k) {
  if (face.repeatLine != 0) return;
  face.repeatLine = face.valueLine[k] - 1;
  face.repeatCode = k;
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
  if (codes_.code() == 2 && wantBlockName_) {
    blockName_.assign(trimmed(codes_.text()));
    wantBlockName_ = false;
  } else if (codes_.code() == 0) {
    const std::string_view type = trimmed(codes_.text());
    if (type == "BLOCK") {
      blockLine_ = codes_.valueLine();
      blockName_.clear();
      wantBlockName_ = true;
    } else if (type == "ENDBLK" || type == "ENDSEC") {
      blockLine_ = 0;
      wantBlockName_ = false;
    }
  }
}

// A corner not seen yet is taken in nextFace; this reads every other group of a face.
void GroupReader::takeGroup(GroupFace& face) {
  if (!codes_.wellFormed()) return;
  const int code = codes_.code();
  const int index = cornerIndexOfCode(code);
  if (index >= 0) return;
  // tessmend seeks the corners in order, so only what stands between the code sought before and
  // the code itself can be taken for it.
  if (code == 100 && !face.present[0] && face.subclassLine == 0) {
    face.subclassLine = codes_.codeLine();
  }
  // A block's faces are placed by INSERTs whatever their group 67 says.
  if (code == 67 && face.blockLine == 0) {
    face.paperSpaceLine = codes_.number() != 0.0 ? codes_.codeLine() : 0;
  }
  // A code's digits hold a tag just as its line does: blanks around them start no match.
  char digits[16];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, code);
  const std::string_view codeText(digits, static_cast<std::size_t>(written.ptr - digits));
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    if (face.present[k] || face.holder[k].line != 0 || (k != 0 && !face.present[k - 1])) continue;
    if (holdsTag(codeText, kCornerCodes[k].code)) {
      face.holder[k] = TextHolder{codes_.codeLine(), code, false};
    } else if (holdsTag(codes_.text(), kCornerCodes[k].code)) {
      face.holder[k] = TextHolder{codes_.valueLine(), code, true};
    }
  }
  // Before its last corner, tessmend is seeking corner codes and passes over any "3DFACE".
  if (face.present[kCornerCodeCount - 1]) noteStray();
}

int GroupReader::nextFace(GroupFace& face) {
  for (;;) {
    if (!pending_ && codes_.next() != 1) return 0;
    pending_ = false;
    if (!codes_.wellFormed() || codes_.code() != 0) {
      noteFirstLine();
      noteBlock();
      noteStray();
      continue;
    }
    // A DXF reader takes the type with blanks around it for the type.
    if (trimmed(codes_.text()) != kFaceType) {
      noteBlock();
      noteStray();
      continue;
    }
    resetFace(face, codes_.valueLine());
    if (place_ != nullptr) face.afterTypeAt = place_->offset();
    if (blockLine_ != 0) {
      face.blockLine = blockLine_;
      face.block = blockName_;
    }
    for (;;) {
      double usual = 0.0;
      const int slot = codes_.nextSlotNumber(kCornerSlots, usual);
      if (slot >= 0) {
        // A corner given again replaces the one before: DXF readers take the last.
        const std::size_t k = static_cast<std::size_t>(slot);
        if (face.present[k]) noteRepeat(face, k);
        face.present[k] = true;
        face.valueLine[k] = codes_.valueLine();
        coordinateOf(face.face, kCornerCodes[k]) = usual;
        face.value[k] = CornerValue::kNumber;
        face.faultText[k].clear();
        continue;
      }
      if (codes_.next() != 1) break;
      if (codes_.wellFormed()) {
        const int code = codes_.code();
        if (code == 0) {
          pending_ = true;
          break;
        }
        // A corner group that is not the usual group of a mesh (a short code line and a finite
        // number) is taken here.
        const int index = cornerIndexOfCode(code);
        if (index >= 0) {
          double value = 0.0;
          const bool number = codes_.wholeNumber(value);
          const std::size_t k = static_cast<std::size_t>(index);
          if (face.present[k]) noteRepeat(face, k);
          face.present[k] = true;
          face.value[k] = CornerValue::kNumber;
          face.faultText[k].clear();
          face.valueLine[k] = codes_.valueLine();
          coordinateOf(face.face, kCornerCodes[k]) = value;
          if (!number || !std::isfinite(value)) {
            face.value[k] = number ? CornerValue::kNotFinite : CornerValue::kNotNumber;
            // Cut at a NUL too, so that a finding stays printable text.
            const std::string_view text = trimmed(codes_.text()).substr(0, kFaultTextMax);
            face.faultText[k].assign(text.substr(0, text.find('\0')));
          }
          continue;
        }
      }
      takeGroup(face);
    }
    lastFaceLine_ = face.line;
    return 1;
  }
}

}  // namespace tessmend
