#include "dxf/face_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dxf/line.h"
#include "dxf/parse_coordinate.h"
#include "dxf/tag.h"

namespace tessmend {
namespace {

// Most value lines of a mesh repeat one read moments before: the second triangle of a pair
// repeats two corners of the first, each triangle repeats its third corner as its fourth, and
// neighbouring faces share corners. A small table of recent lines, compared byte for byte through
// their LF, gives a repeated line's value without scanning it again; the value is a function of
// those bytes alone, so a hit reads exactly what scanning would.
constexpr std::size_t kRecentLineMax = 32;
constexpr std::size_t kRecentWords = kRecentLineMax / 8;
constexpr int kRecentLineBits = 8;
struct RecentLine {
  std::uint64_t words[kRecentWords];  // the line from its first non-blank through its LF, then 0
  double value;
  std::size_t size;  // bytes through the LF; 0 for an empty slot
};
RecentLine recentLines[1 << kRecentLineBits];

// For each line size, the bytes of the words that belong to the line, in memory order.
struct LineMasks {
  std::uint64_t words[kRecentLineMax + 1][kRecentWords];
  LineMasks() {
    for (std::size_t size = 0; size <= kRecentLineMax; ++size) {
      unsigned char bytes[kRecentLineMax] = {};
      std::memset(bytes, 0xff, size);
      std::memcpy(words[size], bytes, kRecentLineMax);
    }
  }
};
const LineMasks lineMasks;

RecentLine& recentSlot(const std::uint64_t (&words)[kRecentWords]) {
  return recentLines[(words[0] * 0x9e3779b97f4a7c15u) >> (64 - kRecentLineBits)];
}

bool sameLine(const RecentLine& recent, const std::uint64_t (&words)[kRecentWords]) {
  const std::uint64_t* const masks = lineMasks.words[recent.size];
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < kRecentWords; ++i) differ |= (words[i] & masks[i]) ^ recent.words[i];
  return recent.size != 0 && differ == 0;
}

void remember(RecentLine& recent, const std::uint64_t (&words)[kRecentWords], std::size_t size,
              double value) {
  const std::uint64_t* const masks = lineMasks.words[size];
  for (std::size_t i = 0; i < kRecentWords; ++i) recent.words[i] = words[i] & masks[i];
  recent.value = value;
  recent.size = size;
}

// What readValueLine and parseCoordinate give for the next line. A line that lies whole in the
// input window is read in place: a number can hold no NUL and no line end, so scanning the
// window from the first non-blank gives the value of the stored text, unless the number runs
// past the storing limit or to the edge of the window; those lines take the stored route.
double readCoordinate(InputStream& in, std::string& value) {
  const char* const last = in.end();
  const char* p = in.begin();
  while (p != last && isValueLineSpace(*p)) ++p;
  RecentLine* slot = nullptr;
  std::uint64_t words[kRecentLineMax / 8];
  if (static_cast<std::size_t>(last - p) >= kRecentLineMax) {
    std::memcpy(words, p, kRecentLineMax);
    slot = &recentSlot(words);
    if (sameLine(*slot, words)) {
      in.advance(p + slot->size);
      return slot->value;
    }
  }
  if (p != last) {
    CoordinateScan scan{0.0, p};
    // scanCoordinate would skip the line end of an empty line and read the next.
    if (*p != '\n') scan = scanCoordinate(p, last);
    if (scan.ptr != last && scan.ptr - p <= static_cast<std::ptrdiff_t>(kValueLineLimit)) {
      const char* lf = scan.ptr;
      if (*lf != '\n') {
        lf = static_cast<const char*>(std::memchr(lf, '\n', static_cast<std::size_t>(last - lf)));
      }
      if (lf != nullptr) {
        const std::size_t size = static_cast<std::size_t>(lf + 1 - p);
        if (slot != nullptr && size <= kRecentLineMax) remember(*slot, words, size, scan.value);
        in.advance(lf + 1);
        return scan.value;
      }
    }
  }
  readValueLine(in, value);
  return parseCoordinate(value.c_str());
}

// seekTag for a two-digit group code, with the usual layout (the code after blanks at the start
// of the line, its line end in the same window) taken inline. Blanks cannot start a match of a
// code, so a code found there is the first occurrence, just as seekTag would find it.
int seekCode(InputStream& in, std::string_view code) {
  const char* p = in.begin();
  const char* const last = in.end();
  while (p != last && *p == ' ') ++p;
  if (last - p > 3 && p[0] == code[0] && p[1] == code[1]) {
    // The one character after the code, a CR LF counting as one.
    p += p[2] == '\r' && p[3] == '\n' ? 4 : 3;
    in.advance(p);
    return 1;
  }
  return seekTag(in, code);
}

void readCorners(InputStream& in, std::string& value, Face& face) {
  struct Field {
    std::string_view code;
    double Point3::*axis;
    Point3 Face::*corner;
  };
  static constexpr Field kFields[12] = {
      {"10", &Point3::x, &Face::p0}, {"20", &Point3::y, &Face::p0}, {"30", &Point3::z, &Face::p0},
      {"11", &Point3::x, &Face::p1}, {"21", &Point3::y, &Face::p1}, {"31", &Point3::z, &Face::p1},
      {"12", &Point3::x, &Face::p2}, {"22", &Point3::y, &Face::p2}, {"32", &Point3::z, &Face::p2},
      {"13", &Point3::x, &Face::p3}, {"23", &Point3::y, &Face::p3}, {"33", &Point3::z, &Face::p3},
  };
  // A code that is not found leaves the stream at its end, so the value reads as empty and 0:
  // neither result is needed.
  for (const Field& field : kFields) {
    seekCode(in, field.code);
    face.*field.corner.*field.axis = readCoordinate(in, value);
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
