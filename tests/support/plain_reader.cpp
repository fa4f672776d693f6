/*
 * Turns the bytes of a drawing into quads and into the output text expected for them. A single
 * PlainInput carries the read position through the whole drawing: seekTag moves it past a face tag
 * or group code, readLine takes the value after it, and plainCoordinate makes that value a number.
 * Because the position only moves forward, faces and coordinates must be sought in file order.
 * Each two faces go through plainMerge, and plainOutput writes the resulting quads as faces.
 */
#include "support/plain_reader.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "dxf/format_coordinate.h"
#include "support/dxf_text.h"

namespace tessmend_test {
namespace {

constexpr int kEnd = -1;
constexpr const char* kCodes[12] = {"10", "20", "30", "11", "21", "31",
                                    "12", "22", "32", "13", "23", "33"};

// The input under the text-mode rules: CR LF reads as LF, a Ctrl-Z ends the input, a lone CR
// reads as itself.
class PlainInput {
 public:
  explicit PlainInput(std::string_view bytes) : bytes_(bytes) {}

  int get() {
    if (pos_ == bytes_.size() || bytes_[pos_] == '\x1a') {
      // Jumping to the end makes the end lasting: later calls return kEnd too, and bytes after a
      // Ctrl-Z are never read.
      pos_ = bytes_.size();
      return kEnd;
    }
    const char c = bytes_[pos_++];
    if (c == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') {
      ++pos_;
      return '\n';
    }
    return static_cast<unsigned char>(c);
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// A character that breaks a partial match is not tried again as the first of the tag.
bool seekTag(PlainInput& in, std::string_view tag) {
  std::size_t match = 0;
  for (int c = in.get(); c != kEnd; c = in.get()) {
    // A mismatch drops back to nothing matched, so "33DFACE" is not found: the second 3 fails
    // against D and is then used up.
    match = c == static_cast<unsigned char>(tag[match]) ? match + 1 : 0;
    if (match == tag.size()) {
      // One character after the tag is skipped whatever it is. Normally that is the LF, which
      // leaves the input at the value line; after "10 " it is the blank, and readLine then returns
      // an empty line.
      in.get();
      return true;
    }
  }
  return false;
}

std::string readLine(PlainInput& in) {
  std::string line;
  for (int c = in.get(); c != kEnd && c != '\n'; c = in.get()) line += static_cast<char>(c);
  // The cut comes after the whole line is consumed, so the input still stands at the next line.
  return line.substr(0, line.find('\0'));
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The power of ten of a number beyond the double range, 0.ddd times 10^result, only precise
// enough to tell overflow (far above 0) from underflow (far below).
long long decimalExponent(const std::string& mantissa, const std::string& exponent) {
  // For "123.4" the point is at 3 and the lead at 0, giving 3; for "0.001" they are at 1 and 4,
  // giving -2.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t lead = mantissa.find_first_not_of("0.");
  assert(lead != std::string::npos);  // a zero is never out of range
  long long power = lead < point ? static_cast<long long>(point - lead)
                                 : -static_cast<long long>(lead - point - 1);
  long long e = 0;
  for (char c : exponent) {
    // Further digits are dropped once e reaches 1000000000, which keeps a very long exponent from
    // overflowing.
    if (isDigit(c) && e < 1000000000) e = e * 10 + (c - '0');
  }
  return power + (exponent.find('-') != std::string::npos ? -e : e);
}

PlainQuad readFace(PlainInput& in) {
  PlainQuad face{};
  for (int i = 0; i < 12; ++i) {
    // The result can be ignored: a failed search leaves the input at its end, so the line is empty
    // and the coordinate 0.
    seekTag(in, kCodes[i]);
    face[static_cast<std::size_t>(i / 3)][static_cast<std::size_t>(i % 3)] =
        plainCoordinate(readLine(in));
  }
  return face;
}

}  // namespace

double plainCoordinate(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
  bool negative = false;
  // A plus sign is dropped here because from_chars accepts only a minus.
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  std::string mantissa;
  bool point = false;
  bool digit = false;
  for (; i < line.size(); ++i) {
    if (isDigit(line[i])) {
      digit = true;
    } else if (line[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    mantissa += line[i];
  }
  if (!digit) return 0.0;
  std::string exponent;
  if (i < line.size() && std::string_view("eEdD").find(line[i]) != std::string_view::npos) {
    // Every exponent letter becomes "e", as from_chars knows no "d". Without a digit after it the
    // exponent is left out, so "1e+" reads as 1.
    std::string candidate = "e";
    std::size_t j = i + 1;
    if (j < line.size() && (line[j] == '+' || line[j] == '-')) candidate += line[j++];
    const std::size_t digits = j;
    while (j < line.size() && isDigit(line[j])) candidate += line[j++];
    if (j != digits) exponent = candidate;
  }

  const std::string text = (negative ? "-" : "") + mantissa + exponent;
  double value = 0.0;
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  assert(result.ptr == text.data() + text.size());
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves value untouched when out of range, so the direction is worked out here:
    // "1e400" gives 1 + 400, hence infinity.
    value = decimalExponent(mantissa, exponent) > 0 ? HUGE_VAL : 0.0;
    if (negative) value = -value;
  } else {
    assert(result.ec == std::errc());
  }
  return value;
}

PlainQuad plainMerge(const PlainQuad& a, const PlainQuad& b) {
  const auto has = [](const PlainQuad& triangle, const PlainCorner& corner) {
    return corner == triangle[0] || corner == triangle[1] || corner == triangle[2];
  };
  PlainQuad quad{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!has(b, a[i])) quad[0] = a[i];
  }
  // Bit i marks b[i] as placed. With b[0] shared and b[2] new, the mask is 5 and 7 - 5 = 2 picks
  // b[1]. If all of b's corners are shared, the mask stays 1 and the fourth corner remains at the
  // origin.
  unsigned mask = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (has(a, b[i])) {
      quad[1] = b[i];
      mask |= 1u << i;
      break;
    }
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (!has(a, b[i])) {
      quad[2] = b[i];
      mask |= 1u << i;
      break;
    }
  }
  if (7 - mask == 2) quad[3] = b[1];
  if (7 - mask == 4) quad[3] = b[2];
  return quad;
}

std::vector<PlainQuad> plainQuads(std::string_view drawing) {
  PlainInput in(drawing);
  std::vector<PlainQuad> quads;
  while (seekTag(in, "3DFACE")) {
    const PlainQuad first = readFace(in);
    if (!seekTag(in, "3DFACE")) break;
    quads.push_back(plainMerge(first, readFace(in)));
  }
  return quads;
}

std::string plainOutput(std::string_view drawing, bool extraFace) {
  std::string quads;
  for (const PlainQuad& quad : plainQuads(drawing)) {
    // Coordinate texts hold no blank or comma, so writtenQuad takes them as they are.
    std::string corners;
    for (const PlainCorner& corner : quad) {
      if (!corners.empty()) corners += ", ";
      corners += tessmend::formatCoordinate(corner[0]) + " " +
                 tessmend::formatCoordinate(corner[1]) + " " +
                 tessmend::formatCoordinate(corner[2]);
    }
    quads += writtenQuad(corners);
  }
  if (extraFace) quads += writtenQuad("0 0 0, 0 0 0, 0 0 0, 0 0 0");
  return writtenFile(quads);
}

std::string exactText(const PlainQuad& quad) {
  std::string text;
  for (const PlainCorner& corner : quad) {
    for (double value : corner) {
      char digits[32];
      const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
      text += (text.empty() ? "" : " ") + std::string(digits, result.ptr);
    }
  }
  return text;
}

}  // namespace tessmend_test
