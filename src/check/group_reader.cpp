#include "check/group_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "dxf/code_reader.h"
#include "dxf/decimal_number.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"
#include "dxf/tag.h"

namespace tessmend {
namespace {

constexpr std::string_view kFaceType = "3DFACE";
// Group codes run from 0 to 1071.
constexpr std::ptrdiff_t kUsualCodeDigits = 4;
// A corner group in the usual layout: up to three blanks, two digits and a CR LF, then a value
// line of up to RecentLines::kLineMax bytes after its blanks; the fast route reads within this.
constexpr int kUsualCodeBlanks = 3;
constexpr std::size_t kUsualGroupBytes = kUsualCodeBlanks + 2 + 2 + 16 + RecentLines::kLineMax;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isValueLineSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isValueLineSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Inline in both its callers: it is on the path of almost every corner value.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool
GroupReader::takeNumberLine(const char* value, RecentLines::Hit& hit) {
  const char* const last = in_.end();
  if (static_cast<std::size_t>(last - value) < RecentLines::kLineMax) return false;
  // A mesh repeats most of its value lines moments after, as tessmend's own reader relies on:
  // a line remembered as a whole finite number is that number again.
  RecentLines& recent = in_.recentLines();
  const RecentLines::Key key = RecentLines::keyAt(value);
  if (recent.find(key, hit)) return true;
  // A number holds no line end, so scanning on to the end of the window reads the same number,
  // and lets the scanner take its word-at-a-time route. An empty line is not scanned: the
  // scanner would skip its line end and read the next.
  if (*value == '\n') return false;
  const CoordinateScan scan = scanCoordinate(value, last);
  if (scan.ptr == value || !std::isfinite(scan.value)) return false;
  const char* end = scan.ptr;
  while (end != last && isValueLineSpace(*end)) ++end;
  if (end == last || *end != '\n') return false;
  hit = {static_cast<std::size_t>(end + 1 - value), scan.value};
  if (hit.size <= RecentLines::kLineMax) recent.remember(key, hit.size, hit.value);
  return true;
}

bool GroupReader::readLine(LineRead& out, bool parse) {
  if (in_.begin() == in_.end() && !in_.refill()) return false;
  out.line = ++lines_;
  const char* first = in_.begin();
  const char* const windowEnd = in_.end();
  if (parse) {
    const char* p = first;
    while (p != windowEnd && isValueLineSpace(*p)) ++p;
    RecentLines::Hit hit;
    if (takeNumberLine(p, hit)) {
      const char* lf = p + hit.size - 1;
      setText(out, first, lf != first && lf[-1] == '\r' ? lf - 1 : lf);
      out.number = true;
      out.value = hit.value;
      in_.advance(lf + 1);
      return true;
    }
  }
  const char* lf = static_cast<const char*>(
      std::memchr(first, '\n', static_cast<std::size_t>(windowEnd - first)));
  if (lf != nullptr) {
    if (parse) {
      readInPlace(out, first, lf);
    } else {
      setText(out, first, lf != first && lf[-1] == '\r' ? lf - 1 : lf);
      in_.advance(lf + 1);
    }
    return true;
  }
  readLongLine(out, parse);
  return true;
}

void GroupReader::readLongLine(LineRead& out, bool parse) {
  // A line that runs past the window is stored, up to the bound, and its number read a piece at
  // a time.
  out.kept.clear();
  DecimalNumber number;
  std::int64_t fed = 0;           // characters of the line
  std::int64_t lastNonBlank = 0;  // the end of its last character that is not white space
  for (;;) {
    if (in_.begin() == in_.end() && !in_.refill()) break;
    const char* const first = in_.begin();
    const char* const last = in_.end();
    const char* const lf =
        static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
    const char* stop = lf != nullptr ? lf : last;
    const std::size_t room = kLinePrefixMax - out.kept.size();
    const std::size_t size = static_cast<std::size_t>(stop - first);
    out.kept.append(first, size < room ? size : room);
    if (parse) {
      if (!number.ended()) number.scan(first, stop);
      const char* q = stop;
      while (q != first && isValueLineSpace(q[-1])) --q;
      if (q != first) lastNonBlank = fed + (q - first);
    }
    fed += stop - first;
    if (lf != nullptr) {
      in_.advance(lf + 1);
      break;
    }
    in_.advance(last);
  }
  // The CR of a CR LF belongs to the line end, even when it came in the block before.
  if (fed == static_cast<std::int64_t>(out.kept.size()) && !out.kept.empty() &&
      out.kept.back() == '\r') {
    out.kept.pop_back();
  }
  out.text = out.kept;
  if (parse) {
    // White space cannot stand inside a number, so the number is the whole line when every
    // character that is not white space lies within it.
    out.number = number.length() > 0 && lastNonBlank <= number.length();
    out.value = number.value();
  }
}

void GroupReader::setText(LineRead& out, const char* first, const char* last) {
  const std::size_t size = static_cast<std::size_t>(last - first);
  out.text = std::string_view(first, size < kLinePrefixMax ? size : kLinePrefixMax);
}

void GroupReader::readInPlace(LineRead& out, const char* first, const char* lf) {
  setText(out, first, lf != first && lf[-1] == '\r' ? lf - 1 : lf);
  const char* p = first;
  while (p != lf && isValueLineSpace(*p)) ++p;
  // Scanned to the window's end, as takeNumberLine scans, for the same reasons.
  const CoordinateScan scan = p != lf ? scanCoordinate(p, in_.end()) : CoordinateScan{0.0, p};
  const char* rest = scan.ptr;
  while (rest != lf && isValueLineSpace(*rest)) ++rest;
  out.number = scan.ptr != p && rest == lf;
  out.value = scan.value;
  in_.advance(lf + 1);
}

bool GroupReader::readCode() {
  if (in_.begin() == in_.end() && !in_.refill()) return false;
  const char* const first = in_.begin();
  const char* const last = in_.end();
  // The usual code line, blanks, up to four digits and the line end, all in the window, is
  // read in place; anything else takes the general route below, which reads it the same.
  {
    const char* p = first;
    while (p != last && *p == ' ') ++p;
    const char* const digits = p;
    int value = 0;
    while (p != last && p - digits < kUsualCodeDigits && *p >= '0' && *p <= '9') {
      value = value * 10 + (*p++ - '0');
    }
    if (p != digits && p != last) {
      if (*p == '\r' && p + 1 != last && p[1] == '\n') ++p;
      if (*p == '\n') {
        code_.line = ++lines_;
        codeNumber_ = value;
        wellFormed_ = true;
        codeHoldsFaceText_ = false;
        in_.advance(p + 1);
        return true;
      }
    }
  }
  // Code lines are short: a few steps find their end sooner than a call would.
  const char* lf = first;
  while (lf != last && *lf != '\n' && lf - first < 16) ++lf;
  if (lf != last && *lf != '\n') {
    lf = static_cast<const char*>(std::memchr(lf, '\n', static_cast<std::size_t>(last - lf)));
  }
  std::string_view text;
  if (lf != nullptr && lf != last) {
    code_.line = ++lines_;
    text = std::string_view(first, static_cast<std::size_t>(lf - first));
    in_.advance(lf + 1);
  } else {
    readLine(code_, false);
    text = code_.text;
  }
  wellFormed_ = parseGroupCode(text, codeNumber_);
  // Only a code line that is not a number can hold the text; it is told now, while it is here.
  codeHoldsFaceText_ = !wellFormed_ && holdsTag(text, kFaceType);
  return true;
}

bool GroupReader::readGroup(bool inFace) {
  if (!readCode()) return false;
  const bool corner = inFace && wellFormed_ && cornerIndexOfCode(codeNumber_) >= 0;
  if (!readLine(value_, corner)) {
    // A code with no value line at the end of the input still makes a group, cut short.
    value_.line = code_.line;
    value_.text = std::string_view();
    value_.number = false;
    value_.value = 0.0;
  }
  return true;
}

void GroupReader::noteStray(std::int64_t line, std::string_view text) {
  if (firstStrayFaceText_ == 0 && holdsTag(text, kFaceType)) firstStrayFaceText_ = line;
}

void GroupReader::noteStrayCode() {
  if (firstStrayFaceText_ == 0 && codeHoldsFaceText_) firstStrayFaceText_ = code_.line;
}

void GroupReader::takeGroup(GroupFace& face) {
  if (!wellFormed_) return;
  const int index = cornerIndexOfCode(codeNumber_);
  if (index >= 0 && !face.present[index]) {
    const std::size_t k = static_cast<std::size_t>(index);
    face.present[k] = true;
    face.valueLine[k] = value_.line;
    coordinateOf(face.face, kCornerCodes[k]) = value_.value;
    if (!value_.number || !std::isfinite(value_.value)) {
      face.value[k] = value_.number ? CornerValue::kNotFinite : CornerValue::kNotNumber;
      // Cut at a NUL too, so that a finding stays printable text.
      const std::string_view text = trimmed(value_.text).substr(0, kFaultTextMax);
      face.faultText[k].assign(text.substr(0, text.find('\0')));
    }
    return;
  }
  if (index >= 0) return;
  // tessmend seeks the corners in order, so only what stands between the code sought before and
  // the code itself can be taken for it.
  if (codeNumber_ == 100 && !face.present[0] && face.subclassLine == 0) {
    face.subclassLine = code_.line;
  }
  // A code's digits hold a tag just as its line does: blanks around them start no match.
  char digits[16];
  const std::to_chars_result code = std::to_chars(digits, digits + sizeof digits, codeNumber_);
  const std::string_view codeText(digits, static_cast<std::size_t>(code.ptr - digits));
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    if (face.present[k] || face.holder[k].line != 0 || (k != 0 && !face.present[k - 1])) continue;
    if (holdsTag(codeText, kCornerCodes[k].code)) {
      face.holder[k] = TextHolder{code_.line, codeNumber_, false};
    } else if (holdsTag(value_.text, kCornerCodes[k].code)) {
      face.holder[k] = TextHolder{value_.line, codeNumber_, true};
    }
  }
  // Before its last corner, tessmend is seeking corner codes and passes over any "3DFACE".
  if (face.present[kCornerCodeCount - 1]) {
    noteStrayCode();
    noteStray(value_.line, value_.text);
  }
}

bool GroupReader::takeUsualCorner(GroupFace& face) {
  const char* p = in_.begin();
  const char* const last = in_.end();
  // Room for a code line of blanks and two digits, and a value line as long as the table keeps.
  if (static_cast<std::size_t>(last - p) < kUsualGroupBytes) return false;
  for (int blank = 0; blank < kUsualCodeBlanks && *p == ' '; ++blank) ++p;
  if (p[0] < '1' || p[0] > '3' || p[1] < '0' || p[1] > '3') return false;
  const int index = cornerIndexOfCode((p[0] - '0') * 10 + (p[1] - '0'));
  const char* lf = p + 2;
  if (*lf == '\r') ++lf;
  if (*lf != '\n' || face.present[index]) return false;
  const char* value = lf + 1;
  while (value != last && isValueLineSpace(*value)) ++value;
  RecentLines::Hit hit;
  if (!takeNumberLine(value, hit)) return false;
  // The line is a whole finite number: the group reads as its general route would.
  const std::size_t k = static_cast<std::size_t>(index);
  code_.line = ++lines_;
  value_.line = ++lines_;
  codeNumber_ = (p[0] - '0') * 10 + (p[1] - '0');
  wellFormed_ = true;
  codeHoldsFaceText_ = false;
  value_.text = std::string_view();
  value_.number = true;
  value_.value = hit.value;
  face.present[k] = true;
  face.valueLine[k] = value_.line;
  coordinateOf(face.face, kCornerCodes[k]) = hit.value;
  in_.advance(value + hit.size);
  return true;
}

namespace {

// Assigning a new GroupFace would rebuild its strings for every face of a large mesh.
void resetFace(GroupFace& face, std::int64_t line) {
  face.line = line;
  face.face = Face{};
  face.subclassLine = 0;
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    face.present[k] = false;
    face.valueLine[k] = 0;
    face.value[k] = CornerValue::kNumber;
    face.faultText[k].clear();
    face.holder[k] = TextHolder{};
  }
}

}  // namespace

int GroupReader::nextFace(GroupFace& face) {
  for (;;) {
    if (!pending_ && !readGroup(false)) return 0;
    pending_ = false;
    if (!wellFormed_ || codeNumber_ != 0) {
      noteStrayCode();
      noteStray(value_.line, value_.text);
      continue;
    }
    std::string_view type = value_.text;
    while (!type.empty() && isBlank(type.back())) type.remove_suffix(1);
    if (type != kFaceType) {
      noteStray(value_.line, value_.text);
      continue;
    }
    resetFace(face, value_.line);
    for (;;) {
      if (takeUsualCorner(face)) continue;
      if (!readGroup(true)) break;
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
