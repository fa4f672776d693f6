#include "check/group_reader.h"

#include <cmath>
#include <cstring>

#include "dxf/decimal_number.h"
#include "dxf/line.h"

namespace tessmend {
namespace {

constexpr std::string_view kFaceType = "3DFACE";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isValueLineSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isValueLineSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A group code: an integer with blanks around it. Codes have at most four digits; longer ones
// are still read, up to a bound that keeps the sum in range.
bool parseCode(std::string_view text, int& code) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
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

// The index in kCornerCodes of a corner group code, or -1.
int cornerIndex(int code) {
  const int axis = code / 10;
  const int corner = code % 10;
  if (code < 10 || axis > 3 || corner > 3) return -1;
  return corner * 3 + axis - 1;
}

}  // namespace

bool holdsTag(std::string_view text, std::string_view tag) {
  // The same walk as tessmend's search: on a mismatch the partial match is dropped and the
  // breaking character is not tried as a new start.
  std::size_t matched = 0;
  for (char c : text) {
    if (c == tag[matched]) {
      if (++matched == tag.size()) return true;
    } else {
      matched = 0;
    }
  }
  return false;
}

bool GroupReader::readLine(LineRead& out, bool parse) {
  out.text.clear();
  if (in_.begin() == in_.end() && !in_.refill()) return false;
  out.line = ++lines_;
  DecimalNumber number;
  std::int64_t fed = 0;           // characters of the line before any NUL
  std::int64_t lastNonBlank = 0;  // the end of its last character that is not white space
  bool cut = false;
  for (;;) {
    if (in_.begin() == in_.end() && !in_.refill()) break;
    const char* first = in_.begin();
    const char* last = in_.end();
    const char* lf =
        static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
    const char* stop = lf != nullptr ? lf : last;
    if (!cut) {
      const char* nul = static_cast<const char*>(
          std::memchr(first, '\0', static_cast<std::size_t>(stop - first)));
      const char* kept = nul != nullptr ? nul : stop;
      const std::size_t room = kLinePrefixMax - out.text.size();
      const std::size_t size = static_cast<std::size_t>(kept - first);
      out.text.append(first, size < room ? size : room);
      if (parse) {
        if (!number.ended()) number.scan(first, kept);
        const char* q = kept;
        while (q != first && isValueLineSpace(q[-1])) --q;
        if (q != first) lastNonBlank = fed + (q - first);
      }
      fed += kept - first;
      cut = nul != nullptr;
    }
    if (lf != nullptr) {
      in_.advance(lf + 1);
      break;
    }
    in_.advance(last);
  }
  // The CR of a CR LF belongs to the line end, as readLine takes it.
  if (static_cast<std::int64_t>(out.text.size()) == fed && !out.text.empty() &&
      out.text.back() == '\r') {
    out.text.pop_back();
  }
  if (parse) {
    // White space cannot stand inside a number, so the number is the whole line when every
    // character that is not white space lies within it.
    out.number = number.length() > 0 && lastNonBlank <= number.length();
    out.value = number.value();
  }
  return true;
}

bool GroupReader::readGroup(bool inFace) {
  if (!readLine(code_, false)) return false;
  wellFormed_ = parseCode(code_.text, codeNumber_);
  const bool corner = inFace && wellFormed_ && cornerIndex(codeNumber_) >= 0;
  if (!readLine(value_, corner)) {
    value_.line = code_.line;
    value_.text.clear();
    value_.number = false;
    value_.value = 0.0;
    // A code with no value line at the end of the input still counts as read: its pair is cut.
  }
  return true;
}

void GroupReader::noteStray(std::int64_t line, std::string_view text) {
  if (firstStrayFaceText_ == 0 && holdsTag(text, kFaceType)) firstStrayFaceText_ = line;
}

void GroupReader::takeGroup(GroupFace& face) {
  if (!wellFormed_) return;
  const int index = cornerIndex(codeNumber_);
  if (index >= 0 && !face.present[index]) {
    const std::size_t k = static_cast<std::size_t>(index);
    face.present[k] = true;
    face.valueLine[k] = value_.line;
    coordinateOf(face.face, kCornerCodes[k]) = value_.value;
    if (!value_.number || !std::isfinite(value_.value)) {
      face.value[k] = value_.number ? CornerValue::kNotFinite : CornerValue::kNotNumber;
      face.faultText[k] = std::string(trimmed(value_.text).substr(0, kFaultTextMax));
    }
    return;
  }
  if (index >= 0) return;
  // tessmend seeks the corners in order, so only what stands between the code sought before and
  // the code itself can be taken for it.
  if (codeNumber_ == 100 && !face.present[0] && face.subclassLine == 0) {
    face.subclassLine = code_.line;
  }
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    if (face.present[k] || face.holder[k].line != 0 || (k != 0 && !face.present[k - 1])) continue;
    if (holdsTag(code_.text, kCornerCodes[k].code)) {
      face.holder[k] = TextHolder{code_.line, codeNumber_, false};
    } else if (holdsTag(value_.text, kCornerCodes[k].code)) {
      face.holder[k] = TextHolder{value_.line, codeNumber_, true};
    }
  }
  // Before its last corner, tessmend is seeking corner codes and passes over any "3DFACE".
  if (face.present[kCornerCodeCount - 1]) {
    noteStray(code_.line, code_.text);
    noteStray(value_.line, value_.text);
  }
}

int GroupReader::nextFace(GroupFace& face) {
  for (;;) {
    if (!pending_ && !readGroup(false)) return 0;
    pending_ = false;
    if (!wellFormed_ || codeNumber_ != 0) {
      noteStray(code_.line, code_.text);
      noteStray(value_.line, value_.text);
      continue;
    }
    std::string_view type = value_.text;
    while (!type.empty() && isBlank(type.back())) type.remove_suffix(1);
    if (type != kFaceType) {
      noteStray(value_.line, value_.text);
      continue;
    }
    face = GroupFace{};
    face.line = value_.line;
    while (readGroup(true)) {
      if (wellFormed_ && codeNumber_ == 0) {
        pending_ = true;
        break;
      }
      takeGroup(face);
    }
    lastFaceLine_ = face.line;
    return 1;
  }
}

}  // namespace tessmend
