// A coordinate's number text read a piece at a time, whatever its length, in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessmend {

// Reads the grammar of scanCoordinate, [+-] digits-with-at-most-one-point [eEdD [+-] digits]
// after leading blanks, tabs, LF, VT, FF and CR, from pieces of text fed in order. It keeps
// only what decides the nearest double: the first kKeptDigits significant digits, whether any
// later digit is not zero, and the decimal exponent, so a text of any length gives exactly the
// value the whole text denotes.
class DecimalNumber {
 public:
  // The exact midpoint between two neighbouring doubles has at most 767 significant digits, so
  // a text that agrees with another on more digits than that, and has a non-zero digit after
  // them, lies strictly between the same two doubles.
  static constexpr std::size_t kKeptDigits = 800;
  // Once the exponent read so far reaches this, later exponent digits change nothing: it stays
  // below 2^60, far beyond the range of doubles even after the shift that the digits of any
  // text shorter than 2^62 characters bring, and the sum of the two stays within 64 bits.
  static constexpr std::int64_t kExponentCap = 100'000'000'000'000'000;
  // The longest text() gives: a sign, the kept digits, one for the dropped ones, "e" and a
  // sign with up to six digits.
  static constexpr std::size_t kTextMax = 1 + kKeptDigits + 1 + 2 + 6;

  // Scans [first, last) as the continuation of the text fed so far. Returns where the number
  // ended in the piece (the first character that is not part of it), or `last` when the number
  // may go on in the next piece. After the end every call returns `first`.
  const char* scan(const char* first, const char* last);

  // Whether the number has ended: a character that cannot continue it has been seen.
  bool ended() const { return state_ == State::kEnded; }

  // How many of the characters fed so far the number takes, leading white space included; 0
  // when no mantissa digit has been seen. A letter and sign with no exponent digit after them
  // are not part of the number.
  std::int64_t length() const { return numberEnd_; }

  // The nearest double to the text fed so far, taken as ended there: +0 with no mantissa
  // digit, a signed zero for a zero mantissa, a signed infinity beyond the largest double and
  // a signed zero below half the smallest subnormal.
  double value() const;

  // A short text of the same grammar whose value is value(): "" with no mantissa digit,
  // "0" or "-0" for a zero mantissa, otherwise the significant digits (and a "1" for any
  // non-zero ones dropped) with an exponent. At most kTextMax characters.
  std::string text() const;

 private:
  enum class State : unsigned char {
    kLeading,       // white space so far
    kSign,          // after the sign
    kInteger,       // in the digits before a point
    kBarePoint,     // after a point with no digit before it
    kFraction,      // in the digits after a point
    kExponentMark,  // after e, E, d or D
    kExponentSign,  // after the exponent's sign
    kExponent,      // in the exponent's digits
    kEnded,
  };

  // The power of ten p for which the value is 0.D times 10^p, D the significant digits.
  std::int64_t decade() const;
  // How many of the kept digits the value needs.
  std::size_t significantDigits() const;
  void addMantissaDigit(char c, bool fraction);
  // Take one character in the state of their name; each returns false when the character
  // cannot continue the number.
  bool step(char c);
  bool stepLeading(char c);
  bool stepMantissaStart(char c);
  bool stepInteger(char c);
  bool stepFraction(char c);
  bool stepExponent(char c);

  State state_ = State::kLeading;
  bool negative_ = false;
  bool mantissaDigit_ = false;  // a mantissa digit has been seen, zero or not
  bool dropped_ = false;        // a non-zero significant digit beyond kKeptDigits was seen
  bool negativeExponent_ = false;
  bool exponentDigit_ = false;
  std::size_t kept_ = 0;
  std::int64_t pointShift_ = 0;  // significant integer digits, less the fraction's leading zeros
  std::int64_t exponent_ = 0;
  std::int64_t fed_ = 0;
  std::int64_t numberEnd_ = 0;
  char digits_[kKeptDigits];
};

}  // namespace tessmend
