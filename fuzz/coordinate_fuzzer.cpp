// libFuzzer target: coordinate text to double and back, compared with a plain conversion by the
// standard library that has no shortcuts of its own.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "dxf/decimal_number.h"
#include "dxf/format_coordinate.h"
#include "dxf/parse_coordinate.h"

namespace {

void require(bool holds, const char* what, std::string_view subject) {
  if (holds) return;
  std::fprintf(stderr, "coordinate fuzzer: %s: \"%.*s\"\n", what,
               static_cast<int>(subject.size() < 200 ? subject.size() : 200), subject.data());
  std::abort();
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

struct ReferenceScan {
  double value = 0.0;
  std::size_t length = 0;  // characters the number took, leading white space included
};

// The grammar scanned step by step into a text both library conversions take (a leading zero
// before a bare point, no '+' in front, 'e' for every exponent letter), converted by
// std::from_chars; strtod gives the signed infinity or zero where from_chars reports a range
// error without a value.
ReferenceScan referenceScan(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\v' || text[i] == '\f' || text[i] == '\r')) {
    ++i;
  }
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') number += '-';
    ++i;
  }
  std::string integer;
  std::string fraction;
  while (i < text.size() && isDigit(text[i])) integer += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) fraction += text[i++];
  }
  if (integer.empty() && fraction.empty()) return {};
  number += integer.empty() ? "0" : integer;
  if (!fraction.empty()) number += "." + fraction;
  std::size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    const std::size_t digits = j;
    while (j < text.size() && isDigit(text[j])) exponent += text[j++];
    if (j != digits) {
      number += exponent;
      end = j;
    }
  }
  ReferenceScan result;
  result.length = end;
  const std::from_chars_result converted =
      std::from_chars(number.data(), number.data() + number.size(), result.value);
  require(converted.ptr == number.data() + number.size(), "reference text not taken whole", number);
  if (converted.ec == std::errc::result_out_of_range) {
    result.value = std::strtod(number.c_str(), nullptr);
  } else {
    require(converted.ec == std::errc(), "reference conversion failed", number);
  }
  return result;
}

// The layout rules applied to 17 significant digits of the exact expansion, rounded by the 18th.
std::string referenceFormat(double value) {
  if (std::isnan(value)) return "1.#QNAN";
  if (std::isinf(value)) return value < 0 ? "-1.#INF" : "1.#INF";
  if (value == 0) return "0.";
  // 800 digits after the point hold the whole expansion of any double (it has at most 767
  // significant digits), so the library writes it exactly; the rule then reads its first 18.
  char scientific[832];
  const std::to_chars_result written =
      std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                    std::chars_format::scientific, 800);
  const std::string_view text(scientific, static_cast<std::size_t>(written.ptr - scientific));
  const std::size_t e = text.find('e');
  std::string digits = std::string(text.substr(0, 1)) + std::string(text.substr(2, 17));
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  // The 18th significant digit decides: 5 or more raises the 17th, carrying through nines.
  if (digits[17] >= '5') {
    std::size_t i = 17;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
      ++exponent;
    } else {
      ++digits[i - 1];
    }
  }
  digits.resize(17);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int decade = exponent + 1;

  std::string result = value < 0 ? "-" : "";
  if (decade == 0) return result + "0." + digits;
  if (decade >= 1 && decade <= 20) {
    const std::size_t point = static_cast<std::size_t>(decade);
    if (digits.size() < point) digits.append(point - digits.size(), '0');
    result += digits.substr(0, point);
    if (decade == 20) return result;
    return result + "." + digits.substr(point);
  }
  char tail[16];  // room for any int: gcc cannot tell that a double's exponent has three digits
  std::snprintf(tail, sizeof tail, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return result + digits.substr(0, 1) + "." + digits.substr(1) + tail;
}

void checkFormat(double value) {
  // Exactly the room the contract promises, so that ASan sees any byte written beyond it.
  const std::unique_ptr<char[]> room(new char[tessmend::kCoordinateTextMax]);
  const char* end = tessmend::formatCoordinateTo(room.get(), value);
  const std::string text(room.get(), static_cast<std::size_t>(end - room.get()));
  const std::string expected = referenceFormat(value);
  require(text == expected, "formatted text differs from the reference", expected);
  require(tessmend::formatCoordinate(value) == text, "formatCoordinate differs", text);
  if (!std::isfinite(value)) return;
  const double back = tessmend::parseCoordinate(text.c_str());
  require(value == 0 ? back == 0 : bitsOf(back) == bitsOf(value),
          "formatted value does not read back", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);

  // A heap copy of exactly the input's length, so a scan past `last` is caught.
  const std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
  std::memcpy(copy.get(), input.data(), size);
  const tessmend::CoordinateScan scan = tessmend::scanCoordinate(copy.get(), copy.get() + size);
  const ReferenceScan expected = referenceScan(input);
  require(scan.ptr == copy.get() + expected.length, "scan stopped elsewhere", input);
  require(bitsOf(scan.value) == bitsOf(expected.value), "scanned value differs", input);

  const std::string terminated(input);
  const double parsed = tessmend::parseCoordinate(terminated.c_str());
  const ReferenceScan expectedParse = referenceScan(terminated.c_str());
  require(bitsOf(parsed) == bitsOf(expectedParse.value), "parsed value differs", input);

  // The same text fed to the bounded reader of long numbers in pieces, cut where its own bytes
  // say, as a value line arrives block by block.
  tessmend::DecimalNumber number;
  const char* piece = copy.get();
  const char* const last = copy.get() + size;
  std::size_t cut = size == 0 ? 1 : static_cast<unsigned char>(input[0]) % 13 + 1;
  while (piece != last && !number.ended()) {
    const char* const pieceEnd =
        last - piece > static_cast<std::ptrdiff_t>(cut) ? piece + cut : last;
    number.scan(piece, pieceEnd);
    piece = pieceEnd;
    cut = cut % 5 + 1;
  }
  require(number.length() == static_cast<std::int64_t>(expected.length),
          "the piecewise reader stopped elsewhere", input);
  require(bitsOf(number.value()) == bitsOf(expected.value), "the piecewise reader's value differs",
          input);
  const std::string shortText = number.text();
  require(shortText.size() <= tessmend::DecimalNumber::kTextMax, "the short text is too long",
          input);
  require(bitsOf(tessmend::parseCoordinate(shortText.c_str())) == bitsOf(expected.value),
          "the short text reads as another value", shortText);

  checkFormat(scan.value);
  // The first eight bytes as a double reach every bit pattern, NaNs and subnormals included.
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, input.data(), sizeof raw);
    checkFormat(raw);
  }
  return 0;
}
