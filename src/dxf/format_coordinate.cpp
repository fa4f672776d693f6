#include "dxf/format_coordinate.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace tessmend {
namespace {

char* put(char* out, const char* text) {
  const std::size_t size = std::strlen(text);
  std::memcpy(out, text, size);
  return out + size;
}

}  // namespace

char* formatCoordinateTo(char* out, double value) {
  if (value == 0.0) return put(out, "0.");
  if (std::isnan(value)) return put(out, "1.#QNAN");
  if (std::isinf(value)) return put(out, value < 0 ? "-1.#INF" : "1.#INF");

  // Scientific form with 16 digits after the point is the value correctly rounded to 17
  // significant digits: "d.dddddddddddddddde±XX[X]".
  char scientific[32];
  const std::to_chars_result result =
      std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                    std::chars_format::scientific, 16);
  assert(result.ec == std::errc());
  char digits[17];
  digits[0] = scientific[0];
  std::memcpy(digits + 1, scientific + 2, 16);
  int count = 17;
  while (count > 1 && digits[count - 1] == '0') --count;
  int exponent = 0;  // P - 1
  const char* e = scientific + 18;
  assert(*e == 'e');
  const bool negativeExponent = e[1] == '-';
  for (const char* p = e + 2; p != result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  if (negativeExponent) exponent = -exponent;
  const int decade = exponent + 1;  // P

  if (value < 0) *out++ = '-';
  if (decade == 0) {
    *out++ = '0';
    *out++ = '.';
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    return out + count;
  }
  if (decade >= 1 && decade <= 20) {
    for (int i = 0; i < decade; ++i) *out++ = i < count ? digits[i] : '0';
    if (decade == 20) return out;
    *out++ = '.';
    for (int i = decade; i < count; ++i) *out++ = digits[i];
    return out;
  }
  *out++ = digits[0];
  *out++ = '.';
  std::memcpy(out, digits + 1, static_cast<std::size_t>(count - 1));
  out += count - 1;
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

std::string formatCoordinate(double value) {
  char text[kCoordinateTextMax];
  return std::string(text, formatCoordinateTo(text, value));
}

}  // namespace tessmend
