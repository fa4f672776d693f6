/*
 * Checks the conversion of coordinate text to double and back. Tables of worked values go through
 * the library's functions and through plain reference routes, which must give the same result.
 * Parsed values are compared by their bits, because == would take -0.0 for 0.0. Very long numbers
 * are also read as lines through an InputStream, which leaves a shortened text that must still
 * parse to the same value. A final random run formats values and parses them back, tying both
 * directions together.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "dxf/decimal_number.h"
#include "dxf/format_coordinate.h"
#include "dxf/input_stream.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"
#include "support/bits.h"
#include "support/coordinate_reference.h"

namespace tessmend {
namespace {

using tessmend_test::formatCoordinateReferenceTo;
using tessmend_test::scanCoordinateReference;

constexpr double kInf = std::numeric_limits<double>::infinity();

using tessmend_test::bitsOf;

// The text ends at its NUL, since the tests measure it with strlen. Leading blanks count in
// `stop`: three blanks and -0.75 give 8.
struct ParseCase {
  const char* text;
  double value;
  std::size_t stop;  // where scanning stopped: the length of the text the number took
};

// An exponent is taken only with at least one digit, so "1e+" stops after the 1, while d and D
// serve as e does. Overflow gives infinity and underflow a zero that keeps its sign, and in both
// cases the whole exponent is consumed: "-1e400" stops at 6. Rounding is to nearest, ties to even:
// 9007199254740993 is 2^53 + 1, halfway between two doubles, and gives 9007199254740992. Around
// half the smallest subnormal, 2.4703282292062328e-324 rounds up to it and 2.4703282292062327e-324
// falls to 0.
TEST(ScanCoordinate, ValueAndStopPosition) {
  const ParseCase cases[] = {
      {"12.5", 12.5, 4},
      {"  \t-0.75", -0.75, 8},
      {"+.5", 0.5, 3},
      {"5.", 5, 2},
      {"-.5e1", -5, 5},
      {"1e5", 100000, 3},
      {"1E5", 100000, 3},
      {"1d5", 100000, 3},
      {"1D+05", 100000, 5},
      {"1e-2", 0.01, 4},
      {"00012.5000", 12.5, 10},
      {"1e400", kInf, 5},
      {"-1e400", -kInf, 6},
      {"1e-400", 0, 6},
      {"-1e-400", -0.0, 7},
      {"-0", -0.0, 2},
      {"-0.000e99999999999", -0.0, 18},
      {"1e", 1, 1},
      {"1e+", 1, 1},
      {"1d-x", 1, 1},
      {"1-2", 1, 1},
      {"1,5", 1, 1},
      {"1.2.3", 1.2, 3},
      {"12.25xyz", 12.25, 5},
      {"0x10", 0, 1},
      {"\r\v\f 7\r", 7, 5},
      {"1e99999999999999999999", kInf, 22},
      {"0.000000000000000000000000000001e-300", 0, 37},
      {"1234567890123456789012345678901234567890e-340", 1.2345678901234568e-301, 45},
      {"4.9406564584124654e-324", 4.9406564584124654e-324, 23},
      {"2.4703282292062328e-324", 4.9406564584124654e-324, 23},
      {"2.4703282292062327e-324", 0, 23},
      {"1.7976931348623157e308", 1.7976931348623157e308, 22},
      {"1.7976931348623159e308", kInf, 22},
      {"0.1", 0.1, 3},
      {"9007199254740993", 9007199254740992.0, 16},  // a tie, to even
      {"0.000000", 0.0, 8},
      {"123456789.12345678", 123456789.12345678, 18},
      {"12345678901234567890", 12345678901234567890.0, 20},
      {"1234567890123456789012345", 1234567890123456789012345.0, 25},
      {"0.0000000000000000000000001234", 1.234e-25, 30},
      {"9007199254740995", 9007199254740996.0, 16},
      {"1e22", 1e22, 4},
      {"1e23", 1e23, 4},
      {"123456789012345e-22", 123456789012345e-22, 19},
      {"2.2250738585072014e-308", DBL_MIN, 23},
      {"1e100000000000", kInf, 14},
      {"0e100000000000", 0.0, 14},
      {"-123.456789\r", -123.456789, 11},
      {"98765.4321\n 20", 98765.4321, 10},
      // Long enough that the text is read a word at a time, around the word path's limits.
      {"0.12345678901234567\n 20 and more text", 0.12345678901234567, 19},
      {"-1234567.1234567812345678\n 20 and more text", -1234567.1234567812345678, 25},
      {"12345678.5\n 20 and more text to fill the words", 12345678.5, 10},
      {"1234567.1234567812\n 20 and more text to fill", 1234567.1234567812, 18},
      {"0.0000000000000001\n 20 and more text to fill", 1e-16, 18},
      {"1.5e3\n 20 and more text to fill the words up", 1500.0, 5},
      {".\n 20 and more text to fill the words up to 32", 0, 0},
  };
  for (const ParseCase& c : cases) {
    const char* last = c.text + std::strlen(c.text);
    const CoordinateScan scan = scanCoordinate(c.text, last);
    EXPECT_EQ(bitsOf(scan.value), bitsOf(c.value)) << '"' << c.text << "\" gave " << scan.value;
    EXPECT_EQ(static_cast<std::size_t>(scan.ptr - c.text), c.stop) << '"' << c.text << '"';
    // parseCoordinate gets no end pointer and reports no stop, so its value alone can be compared.
    EXPECT_EQ(bitsOf(parseCoordinate(c.text)), bitsOf(c.value)) << '"' << c.text << '"';
    // The plain library route, which the fast one must always agree with.
    const CoordinateScan plain = scanCoordinateReference(c.text, last);
    EXPECT_EQ(bitsOf(plain.value), bitsOf(c.value)) << '"' << c.text << "\" by the plain route";
    EXPECT_EQ(plain.ptr, scan.ptr) << '"' << c.text << "\" by the plain route";
  }
}

// Number texts longer than any buffer: every digit and exponent digit counts, however many
// come before it, in place and read line by line in blocks of any size.
TEST(ScanCoordinate, LongTextsGiveTheirWholeValue) {
  struct LongCase {
    std::string text;
    double value;
    std::size_t stop;
  };
  const std::string zeros = std::string(4096, '0');
  // 2^53 + 1, halfway between two doubles: a non-zero digit anywhere after it rounds up.
  const std::string tie = "9007199254740993.";
  // `digit` counts significant digits from 1 and must be at least 17, as the subtraction is
  // unsigned. The tie has 16 digits, so tieThen(20) adds three zeros and the 1; with the point
  // that makes 21 characters, hence a stop of digit + 1.
  const auto tieThen = [&](std::size_t digit) {  // the tie, zeros, then 1 as digit `digit`
    return tie + std::string(digit - 17, '0') + "1";
  };
  // The cases around this limit put the deciding 1 on the last kept digit and on the first one
  // past it. Both must round up to 9007199254740994, so a dropped non-zero digit may not be
  // forgotten. The case of kept + 1 ones with e-800 expects 1.11..., which holds for a limit of
  // 800: 801 ones are about 1.11e800. Changing the limit means changing that exponent.
  const std::size_t kept = DecimalNumber::kKeptDigits;
  const LongCase cases[] = {
      {zeros + "1.5", 1.5, 4099},
      {"1" + zeros + "e-4096", 1.0, 4103},
      {"0." + zeros + "1e4097", 1.0, 4104},
      {"-0." + std::string(200000, '0') + "e99", -0.0, 200006},
      {"1" + std::string(200000, '0') + "e-200000", 1.0, 200009},
      {"1e" + zeros + "5", 1e5, 4099},
      {"1e" + std::string(30, '9'), kInf, 32},
      {"-1e-" + std::string(30, '9'), -0.0, 34},
      {tie + std::string(kept, '0'), 9007199254740992.0, 17 + kept},
      {tieThen(20), 9007199254740994.0, 21},
      {tieThen(kept), 9007199254740994.0, kept + 1},
      {tieThen(kept + 1), 9007199254740994.0, kept + 2},
      {tieThen(5000) + "e0", 9007199254740994.0, 5003},
      {std::string(kept + 1, '1') + "e-800", 1.1111111111111112, kept + 6},
      {"1." + std::string(5000, '5') + "x5", 1.5555555555555556, 5002},
  };
  // The largest block is 131072 bytes, so the texts with 200000 zeros cross a block boundary at
  // every capacity here.
  const std::size_t capacities[] = {1, 7, 4096, std::size_t{1} << 17};
  for (const LongCase& c : cases) {
    const std::string label = c.text.substr(0, 24) + "... (" + std::to_string(c.text.size()) + ")";
    const char* first = c.text.data();
    const char* last = first + c.text.size();
    const CoordinateScan scan = scanCoordinate(first, last);
    EXPECT_EQ(bitsOf(scan.value), bitsOf(c.value)) << label << " gave " << scan.value;
    EXPECT_EQ(static_cast<std::size_t>(scan.ptr - first), c.stop) << label;
    const CoordinateScan plain = scanCoordinateReference(first, last);
    EXPECT_EQ(bitsOf(plain.value), bitsOf(c.value)) << label << " by the plain route";
    const std::string line = "  " + c.text + "\r\nnext\n";
    for (std::size_t capacity : capacities) {
      InputStream in(line.data(), line.size(), capacity);
      std::string value;
      ASSERT_EQ(readValueLine(in, value), 1) << label;
      // However long the line, the text handed back is bounded, so the value has to survive the
      // shortening.
      EXPECT_LE(value.size(), DecimalNumber::kTextMax) << label;
      EXPECT_EQ(bitsOf(parseCoordinate(value.c_str())), bitsOf(c.value))
          << label << " read as a line in blocks of " << capacity;
      // Reading the next line shows that the long one was consumed up to its line end, including
      // the part that was not kept.
      std::string next;
      EXPECT_EQ(readLine(in, next), 1);
      EXPECT_EQ(next, "next") << label;
    }
  }
}

// When no number is found the pointer goes back to the very start, even past blanks already
// skipped, and the value is 0.0 with a positive sign even for "-inf" or "-.". The words inf and
// nan are not numbers here, unlike in strtod. The last literal is split because "\x805" would be
// read as one longer hex escape.
TEST(ScanCoordinate, NoNumberGivesPositiveZeroAndConsumesNothing) {
  for (const char* text : {"", "   ", "inf", "-inf", "nan", "abc", ".", "-.", "+", "-", ".e5",
                           "\x80"
                           "5"}) {
    const char* last = text + std::strlen(text);
    for (const CoordinateScan& scan :
         {scanCoordinate(text, last), scanCoordinateReference(text, last)}) {
      EXPECT_EQ(bitsOf(scan.value), bitsOf(0.0)) << '"' << text << '"';
      EXPECT_EQ(scan.ptr, text) << '"' << text << '"';
    }
  }
}

// The characters after `last` are digits or an exponent that would change the result, so reading
// past the range shows up at once: the first three characters give 123, and seven give 12345e1
// although a 2 follows.
TEST(ScanCoordinate, StopsAtTheEndOfTheRange) {
  const char text[] = "12345e12";
  EXPECT_EQ(scanCoordinate(text, text + 3).value, 123);
  const CoordinateScan exponentCut = scanCoordinate(text, text + 7);
  EXPECT_EQ(exponentCut.value, 12345e1);
  EXPECT_EQ(exponentCut.ptr, text + 7);
  const CoordinateScan letterOnly = scanCoordinate(text, text + 6);  // "e" alone is no exponent
  EXPECT_EQ(letterOnly.value, 12345);
  EXPECT_EQ(letterOnly.ptr, text + 5);
  // The literal is split so that the NUL and the 5 stay two characters; "\05" would be a single
  // octal escape.
  EXPECT_EQ(parseCoordinate("12\0"
                            "5"),
            12);  // a text ends at its NUL
}

struct FormatCase {
  double value;
  const char* text;
};

// At most 17 significant digits are written, without trailing zeros in the fraction. From 0.1 up
// to below 1e20 the layout is plain, outside it scientific with at least three exponent digits:
// 0.0625 becomes 6.25e-002. The point stays even with nothing after it, as in "1." and "1.e-002",
// except for whole numbers of 20 digits: 1e18 ends in a point and 1e19 does not. Digits past the
// 17th are filled with zeros, so 12345678901234567890 ends in 67000. Zero loses its sign.
TEST(FormatCoordinate, WorkedValues) {
  const FormatCase cases[] = {
      {0, "0."},
      {-0.0, "0."},
      {1, "1."},
      {-1, "-1."},
      {0.5, "0.5"},
      {0.1, "0.10000000000000001"},
      {0.05, "5.0000000000000003e-002"},
      {0.0625, "6.25e-002"},
      {0.01, "1.e-002"},
      {100, "100."},
      {123.456, "123.456"},
      {-2.75, "-2.75"},
      {1.0 / 3, "0.33333333333333331"},
      {2.0 / 3, "0.66666666666666663"},
      {0.00001, "1.0000000000000001e-005"},
      {1234567.891, "1234567.8910000001"},
      {1e18, "1000000000000000000."},
      {1e19, "10000000000000000000"},
      {1e20, "1.e+020"},
      {1e100, "1.e+100"},
      {1e-300, "1.e-300"},
      {4.9406564584124654e-324, "4.9406564584124654e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {kInf, "1.#INF"},
      {-kInf, "-1.#INF"},
      // The decade boundaries of the layouts.
      {0.1 - 1e-17, "9.9999999999999992e-002"},
      {0.99999999999999989, "0.99999999999999989"},
      {12345678901234567890.0, "12345678901234567000"},
      {99999999999999983616.0, "99999999999999984000"},
      {1.5e19, "15000000000000000000"},
      {-1.2345678901234567e-308, "-1.2345678901234567e-308"},
      {1e16, "10000000000000000."},
      {1e17, "100000000000000000."},
      {-123456789012345678.0, "-123456789012345680."},
      {0.99999999999999999, "1."},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(formatCoordinate(c.value), c.text) << c.value;
    char buffer[kCoordinateTextMax];
    // The string is bounded by what formatCoordinateTo returns, so the buffer needs no terminating
    // NUL.
    EXPECT_EQ(std::string(buffer, formatCoordinateTo(buffer, c.value)), c.text);
    EXPECT_EQ(std::string(buffer, formatCoordinateReferenceTo(buffer, c.value)), c.text)
        << "by the plain route";
  }
}

// Each case, and its negative, written alike by the shortcut, the general route and the plain
// route.
template <std::size_t N>
void expectOnEveryRoute(const FormatCase (&cases)[N]) {
  for (const FormatCase& c : cases) {
    for (const double value : {c.value, -c.value}) {
      // The table holds the text of the positive value, and the minus is put in front for the
      // negative one, so the sign may not affect the digits.
      const std::string text = value < 0 ? std::string("-") + c.text : std::string(c.text);
      char buffer[kCoordinateTextMax];
      EXPECT_EQ(std::string(buffer, formatCoordinateTo(buffer, value)), text);
      EXPECT_EQ(std::string(buffer, formatCoordinateGeneralTo(buffer, value)), text)
          << "by the general route";
      EXPECT_EQ(std::string(buffer, formatCoordinateReferenceTo(buffer, value)), text)
          << "by the plain route";
    }
  }
}

// A value whose exact expansion has 18 significant digits, the last a 5, lies halfway: the 18th
// digit decides as it always does, and 5 raises the 17th, on every route and either sign.
TEST(FormatCoordinate, ExactTiesRaiseTheSeventeenthDigit) {
  // In 12.0000152587890625 the 17th digit is an even 2 and the 18th a 5: rounding half to even
  // would leave 062 at the end, but 063 is expected. In 1.000003814697265625 the 18th digit is a
  // 2, so the 17th stays 6 and the final 5 has no say.
  const FormatCase cases[] = {
      {12 + 0x1p-16, "12.000015258789063"},         // 12.0000152587890625
      {123456789012345.625, "123456789012345.63"},  // the fraction's last three bits
      {0.5 + 0x1p-18, "0.50000381469726563"},       // P = 0
      {0x1p-25, "2.9802322387695313e-008"},         // 2.98023223876953125e-8
      {3 * 0x1p-25, "8.9406967163085938e-008"},     // a tie whose 17th digit is odd
      {1 + 0x1p-18, "1.0000038146972656"},          // 1.000003814697265625: 19 digits
  };
  expectOnEveryRoute(cases);
}

// 1 <= |v| < 10^7 has a shortcut of its own; at its edges, at the powers of ten inside it, next
// to a carry through nines and on exact ties (left to the general route, which raises them) it
// writes what the general route and the plain route write.
TEST(FormatCoordinate, ShortcutEdges) {
  // The neighbours just below 1 and from 1e7 up lie outside the shortcut, so both sides of each
  // limit are covered. Next to 10 the spacing of doubles changes: the one below prints as
  // 9.9999999999999982, the one above as 10.000000000000002. The tie 1 + 2^-17 is
  // 1.00000762939453125, whose 18th digit 5 raises the ending 312 to 313.
  const FormatCase cases[] = {
      {1, "1."},
      {std::nextafter(1.0, 2.0), "1.0000000000000002"},
      {std::nextafter(1.0, 0.0), "0.99999999999999989"},
      {10, "10."},
      {std::nextafter(10.0, 0.0), "9.9999999999999982"},
      {std::nextafter(10.0, 20.0), "10.000000000000002"},
      {100, "100."},
      {1000, "1000."},
      {10000, "10000."},
      {100000, "100000."},
      {1000000, "1000000."},
      {std::nextafter(1000000.0, 0.0), "999999.99999999988"},
      {std::nextafter(1000000.0, 2e6), "1000000.0000000001"},
      {9999999, "9999999."},
      {std::nextafter(1e7, 0.0), "9999999.9999999981"},
      {1e7, "10000000."},
      {std::nextafter(1e7, 2e7), "10000000.000000002"},
      {8388608, "8388608."},
      {std::nextafter(8388608.0, 0.0), "8388607.9999999991"},
      {16777216, "16777216."},
      {1.9999999999999998, "1.9999999999999998"},
      {99.999999999999986, "99.999999999999986"},
      {999999.99999999988, "999999.99999999988"},
      {1 + 0x1p-17, "1.0000076293945313"},
      {1 + 3 * 0x1p-17, "1.0000228881835938"},
      {1234567 + 0x1p-11, "1234567.0004882813"},
      {1234567 + 3 * 0x1p-11, "1234567.0014648438"},
      {8 + 0x1p-14, "8.00006103515625"},
      {4096 + 0x1p-4, "4096.0625"},
      {1234.5678909999999, "1234.5678909999999"},
      {123.456, "123.456"},
      {500000.25, "500000.25"},
      {4100000.125, "4100000.125"},
      {0.99999999999999989, "0.99999999999999989"},
      {0.5, "0.5"},
      {0.1, "0.10000000000000001"},
  };
  expectOnEveryRoute(cases);
}

// For magnitudes from the smallest normal double up to 10^17, formatting then parsing gives the
// value back exactly.
TEST(FormatCoordinate, ParsesBackToTheSameValue) {
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> decade(-307.0, 17.0);
  for (int i = 0; i < 200000; ++i) {
    // Drawing the exponent rather than the value spreads the samples evenly over the decades; a
    // uniform draw of values would almost never reach the small ones.
    double v = std::pow(10.0, decade(random));
    if (i % 2 == 1) v = -v;
    if (std::fabs(v) < std::numeric_limits<double>::min()) continue;
    const std::string text = formatCoordinate(v);
    ASSERT_LE(text.size(), kCoordinateTextMax);
    // Seventeen significant digits are enough to tell any two doubles apart, so the bits must
    // match. ASSERT ends the run at the first mismatch instead of repeating it thousands of times.
    ASSERT_EQ(bitsOf(parseCoordinate(text.c_str())), bitsOf(v)) << text;
  }
}

}  // namespace
}  // namespace tessmend
