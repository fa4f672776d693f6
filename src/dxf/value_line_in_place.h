// A value line read as a number where it lies whole in the input window, the route both
// readings of a drawing take for nearly every coordinate.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>

#include "dxf/echo_texts.h"
#include "dxf/input_stream.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"
#include "dxf/recent_lines.h"

namespace tessmend {

// Which lines the table of recent lines may remember.
enum class RememberedLines {
  kAny,              // every line read, its value that of the number it starts with
  kWholeFiniteOnly,  // lines that are one finite number, blanks aside, so any reader may trust a
                     // hit
};

// Whether the line [p, lf) is the number `scan` read from p, blanks aside, and finite.
inline bool isWholeFiniteLine(const CoordinateScan& scan, const char* p, const char* lf) {
  if (scan.ptr == p || !std::isfinite(scan.value)) return false;
  const char* q = scan.ptr;
  while (q != lf && isValueLineSpace(*q)) ++q;
  return q == lf;
}

// Reads the value line at `in`'s position as parseCoordinate reads its text, when the line lies
// whole in the input window: from the stream's table of recent lines, or by one scan that the
// table then remembers (the lines `remembered` allows). A number holds no NUL and no line end,
// so scanning the window from the first non-blank gives the value of the whole line. Returns
// true with `value` and the stream past the line's LF; false, having consumed nothing, when the
// line runs to the window's edge, for readValueLine to read by the stored route. The number text
// of a line scanned is also kept in `texts`, when given.
inline bool readValueLineInPlace(InputStream& in, RememberedLines remembered, double& value,
                                 EchoTexts* texts = nullptr) {
  if (texts != nullptr && !texts->on()) texts = nullptr;
  const char* const last = in.end();
  const char* p = in.begin();
  while (p != last && isValueLineSpace(*p)) ++p;
  // A mesh repeats most of its value lines moments after.
  RecentLines& recent = in.recentLines();
  const bool keyed = static_cast<std::size_t>(last - p) >= RecentLines::kLineMax;
  if (keyed) {
    RecentLines::Hit hit;
    if (recent.find(p, hit)) {
      in.advance(p + hit.size);
      value = hit.value;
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
  // A number ends most lines at their LF or at the CR of their CR LF; only other lines are
  // searched for their end.
  const char* lf = scan.ptr;
  if (*lf == '\r' && lf + 1 != last && lf[1] == '\n') {
    ++lf;
  } else if (*lf != '\n') {
    lf = static_cast<const char*>(
        std::memchr(scan.ptr, '\n', static_cast<std::size_t>(last - scan.ptr)));
  }
  if (lf == nullptr) return false;
  const std::size_t size = static_cast<std::size_t>(lf + 1 - p);
  if (keyed && size <= RecentLines::kLineMax &&
      (remembered == RememberedLines::kAny || isWholeFiniteLine(scan, p, lf))) {
    recent.remember(p, size, scan.value);
  }
  in.advance(lf + 1);
  value = scan.value;
  return true;
}

}  // namespace tessmend
