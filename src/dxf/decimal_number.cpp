#include "dxf/decimal_number.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "dxf/number_chars.h"

namespace tessmend {
namespace {

// Beyond these decades the value is settled without conversion: 0.1 x 10^310 is above the
// largest double, and 10^-324 is below half the smallest subnormal. Between them the exponent
// text() writes stays within six digits.
constexpr std::int64_t kOverflowDecade = 310;
constexpr std::int64_t kUnderflowDecade = -324;

}  // namespace

void DecimalNumber::addMantissaDigit(char c, bool fraction) {
  mantissaDigit_ = true;
  if (kept_ == 0 && c == '0') {
    // A leading zero is not significant; after the point it moves the value down a decade.
    if (fraction) --pointShift_;
    return;
  }
  if (!fraction) ++pointShift_;
  if (kept_ < kKeptDigits) {
    digits_[kept_++] = c;
  } else if (c != '0') {
    dropped_ = true;
  }
}

bool DecimalNumber::stepLeading(char c) {
  if (isLeadingSpace(c)) return true;
  if (c == '+' || c == '-') {
    negative_ = c == '-';
    state_ = State::kSign;
    return true;
  }
  return stepMantissaStart(c);
}

bool DecimalNumber::stepMantissaStart(char c) {
  if (isDigit(c)) {
    addMantissaDigit(c, false);
    state_ = State::kInteger;
    numberEnd_ = fed_;
    return true;
  }
  // A point alone is no number yet: a digit must follow it.
  if (c == '.') {
    state_ = State::kBarePoint;
    return true;
  }
  return false;
}

bool DecimalNumber::stepInteger(char c) {
  if (isDigit(c)) {
    addMantissaDigit(c, false);
  } else if (c == '.') {
    state_ = State::kFraction;
  } else if (isExponentMark(c)) {
    state_ = State::kExponentMark;
    return true;  // part of the number only once a digit follows
  } else {
    return false;
  }
  numberEnd_ = fed_;
  return true;
}

bool DecimalNumber::stepFraction(char c) {
  if (isDigit(c)) {
    addMantissaDigit(c, true);
    state_ = State::kFraction;
    numberEnd_ = fed_;
    return true;
  }
  if (state_ == State::kFraction && isExponentMark(c)) {
    state_ = State::kExponentMark;
    return true;
  }
  return false;
}

bool DecimalNumber::stepExponent(char c) {
  if (state_ == State::kExponentMark && (c == '+' || c == '-')) {
    negativeExponent_ = c == '-';
    state_ = State::kExponentSign;
    return true;
  }
  if (!isDigit(c)) return false;
  exponentDigit_ = true;
  if (exponent_ < kExponentCap) exponent_ = exponent_ * 10 + (c - '0');
  state_ = State::kExponent;
  numberEnd_ = fed_;
  return true;
}

bool DecimalNumber::step(char c) {
  switch (state_) {
    case State::kLeading:
      return stepLeading(c);
    case State::kSign:
      return stepMantissaStart(c);
    case State::kInteger:
      return stepInteger(c);
    case State::kBarePoint:
    case State::kFraction:
      return stepFraction(c);
    case State::kExponentMark:
    case State::kExponentSign:
    case State::kExponent:
      return stepExponent(c);
    case State::kEnded:
      break;
  }
  return false;
}

const char* DecimalNumber::scan(const char* first, const char* last) {
  if (state_ == State::kEnded) return first;
  for (const char* p = first; p != last; ++p) {
    ++fed_;
    if (!step(*p)) {
      state_ = State::kEnded;
      return p;
    }
  }
  return last;
}

std::size_t DecimalNumber::significantDigits() const {
  // Trailing zeros of the kept digits say nothing unless a dropped digit follows them; the
  // first kept digit is never zero.
  std::size_t count = kept_;
  if (!dropped_) {
    while (count > 1 && digits_[count - 1] == '0') --count;
  }
  return count;
}

std::int64_t DecimalNumber::decade() const {
  std::int64_t e = exponentDigit_ ? exponent_ : 0;
  return pointShift_ + (negativeExponent_ ? -e : e);
}

double DecimalNumber::value() const {
  if (!mantissaDigit_ || kept_ == 0) return negative_ && mantissaDigit_ ? -0.0 : 0.0;
  const std::int64_t p = decade();
  double magnitude = 0.0;
  if (p > kOverflowDecade) {
    magnitude = std::numeric_limits<double>::infinity();
  } else if (p >= kUnderflowDecade) {
    // The digits as an integer times a power of ten, which the library rounds once, exactly.
    char text[kTextMax];
    char* end = text;
    const std::size_t count = significantDigits();
    std::memcpy(end, digits_, count);
    end += count;
    if (dropped_) *end++ = '1';
    *end++ = 'e';
    const std::int64_t shift = p - (end - 1 - text);
    end = std::to_chars(end, text + sizeof text, shift).ptr;
    const std::from_chars_result result = std::from_chars(text, end, magnitude);
    if (result.ec == std::errc::result_out_of_range) {
      magnitude = p > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
  }
  return negative_ ? -magnitude : magnitude;
}

std::string DecimalNumber::text() const {
  if (!mantissaDigit_) return std::string();
  std::string out(negative_ ? "-" : "");
  if (kept_ == 0) return out + "0";
  const std::size_t count = significantDigits();
  out.append(digits_, count);
  if (dropped_) out += '1';
  const std::int64_t digits = static_cast<std::int64_t>(count) + (dropped_ ? 1 : 0);
  // Decades beyond the range are clamped: they read as infinity or zero all the same.
  std::int64_t p = decade();
  if (p > kOverflowDecade) p = kOverflowDecade + 1;
  if (p < kUnderflowDecade) p = kUnderflowDecade - 1;
  out += 'e';
  out += std::to_string(p - digits);
  return out;
}

}  // namespace tessmend
