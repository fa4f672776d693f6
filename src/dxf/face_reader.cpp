#include "dxf/face_reader.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "dxf/corner_codes.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"
#include "dxf/tag.h"

namespace tessmend {
namespace {

const char* findLineEnd(const char* first, const char* last) {
  return static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
}

// What readValueLine and parseCoordinate give for the next line. A line that lies whole in the
// input window is read in place: a number can hold no NUL and no line end, so scanning the
// window from the first non-blank gives the value of the whole line, unless the number runs to
// the edge of the window; those lines take the stored route. Short lines seen moments before
// are not scanned again.
double readCoordinate(InputStream& in, std::string& value) {
  const char* const last = in.end();
  const char* p = in.begin();
  while (p != last && isValueLineSpace(*p)) ++p;
  RecentLines& recent = in.recentLines();
  const bool keyed = static_cast<std::size_t>(last - p) >= RecentLines::kLineMax;
  RecentLines::Key key;  // filled, and used, only when keyed
  if (keyed) {
    key = RecentLines::keyAt(p);
    RecentLines::Hit hit;
    if (recent.find(key, hit)) {
      in.advance(p + hit.size);
      return hit.value;
    }
  }
  if (p != last) {
    CoordinateScan scan{0.0, p};
    // scanCoordinate would skip the line end of an empty line and read the next.
    if (*p != '\n') scan = scanCoordinate(p, last);
    if (scan.ptr != last) {
      const char* const lf = *scan.ptr == '\n' ? scan.ptr : findLineEnd(scan.ptr, last);
      if (lf != nullptr) {
        const std::size_t size = static_cast<std::size_t>(lf + 1 - p);
        if (keyed && size <= RecentLines::kLineMax) recent.remember(key, size, scan.value);
        in.advance(lf + 1);
        return scan.value;
      }
    }
  }
  readValueLine(in, value);
  return parseCoordinate(value.c_str());
}

void readCorners(InputStream& in, std::string& value, Face& face) {
  // A code that is not found leaves the stream at its end, so the value reads as empty and 0:
  // neither result is needed. Unrolled, each code's characters are constants in the inline
  // part of seekTag.
#if defined(__clang__)
#pragma clang loop unroll(full)
#elif defined(__GNUC__)
#pragma GCC unroll 12
#endif
  for (const CornerCode& code : kCornerCodes) {
    seekTag(in, code.code);
    coordinateOf(face, code) = readCoordinate(in, value);
  }
}

}  // namespace

int readFacePair(InputStream& in, Face& quad) {
  std::string value;  // only lines that cannot be read in place are stored
  Face first;
  Face second;
  if (seekTag(in, "3DFACE") == 0) return 0;
  readCorners(in, value, first);
  if (seekTag(in, "3DFACE") == 0) return 0;
  readCorners(in, value, second);
  quad = first.mergeTriangles(second);
  return 1;
}

}  // namespace tessmend
