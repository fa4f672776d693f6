// A value line read as a number where it lies whole in the input window, the route both
// readings of a drawing take for nearly every coordinate.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>

#include "dxf/echo_texts.h"
#include "dxf/input_stream.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"
#include "dxf/recent_lines.h"

namespace tessmend {

// What readNumberInPlace read of a value line.
struct NumberInPlace {
  const char* lf;  // the line's LF
  double value;    // the line's number by parseCoordinate's rule
  bool whole;      // the line, blanks aside, is that number
};

// The one reading of the value line at `line` as a number, where the line lies whole in the
// window [line, last): from the stream's table of recent lines, or by one scan that the table is
// then offered. A number holds no NUL and no line end, so scanning the window from the first
// non-blank gives the value of the whole line. The number text of a line scanned is also kept in
// `texts`, when given. Returns true with `number`; false, having read nothing, when the line runs
// to the window's edge. Every reader of value lines in place reads them here.
inline bool readNumberInPlace(RecentLines& recent, const char* line, const char* last,
                              NumberInPlace& number, EchoTexts* texts = nullptr) {
  assert(line <= last);
  const char* p = line;
  while (p != last && isValueLineSpace(*p)) ++p;
  // A mesh repeats most of its value lines moments after.
  const bool keyed = static_cast<std::size_t>(last - p) >= RecentLines::kLineMax;
  if (keyed) {
    RecentLines::Hit hit;
    if (recent.find(p, hit)) {
      number = {p + hit.size - 1, hit.value, true};
      return true;
    }
  }
  if (p == last) return false;
  CoordinateScan scan{0.0, p};
  // scanCoordinate would skip the line end of an empty line and read the next. A keyed line has
  // the EchoTexts::kCopySize bytes at p that keeping its text takes.
  if (*p != '\n') {
    scan = texts != nullptr && keyed ? scanCoordinateKeepingText(p, last, *texts)
                                     : scanCoordinate(p, last);
  }
  if (scan.ptr == last) return false;
  // A number ends most lines at their LF or at the CR of their CR LF, and the line is then that
  // number if there is one; only other lines are searched for their end and read to it.
  const char* lf = scan.ptr;
  bool whole = scan.ptr != p;
  if (*lf == '\r' && lf + 1 != last && lf[1] == '\n') {
    ++lf;
  } else if (*lf != '\n') {
    lf = static_cast<const char*>(
        std::memchr(scan.ptr, '\n', static_cast<std::size_t>(last - scan.ptr)));
    if (lf == nullptr) return false;
    whole = RecentLines::isWholeNumber(p, scan.ptr, lf);
  }
  recent.offer(p, scan.ptr, lf, last, scan.value, whole);
  number = {lf, scan.value, whole};
  return true;
}

// Reads the value line at `in`'s position as parseCoordinate reads its text, by
// readNumberInPlace, with the number texts kept in `texts` when given. Returns true with `value`
// and the stream past the line's LF; false, having consumed nothing, when the line runs to the
// window's edge, for readValueLine to read by the stored route.
inline bool readValueLineInPlace(InputStream& in, double& value, EchoTexts* texts = nullptr) {
  if (texts != nullptr && !texts->on()) texts = nullptr;
  NumberInPlace number;
  if (!readNumberInPlace(in.recentLines(), in.begin(), in.end(), number, texts)) return false;
  in.advance(number.lf + 1);
  value = number.value;
  return true;
}

}  // namespace tessmend
