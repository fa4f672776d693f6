// Holds formatCoordinateTo and scanCoordinate to the library conversions over many random
// doubles: every value is formatted both ways, and its scientific, shortest, six-decimal and
// fixed-point texts are parsed both ways. The formatter's shortcut is also held to its general
// route, on every value and on as many more drawn for its range. Prints the first disagreements
// and exits 1 if there are any. Usage: tessmend_fast_path_soak [COUNT [SEED]]   (COUNT defaults
// to 10^8)
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "support/coordinate_reference.h"
#include "dxf/format_coordinate.h"

namespace {

std::uint64_t failures = 0;
std::uint64_t shortcutChecks = 0;

void report(const char* what, double value, const char* detail) {
  if (++failures <= 20) std::printf("MISMATCH %s %a: %s\n", what, value, detail);
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameText(const char* first, const char* firstEnd, const char* second, const char* secondEnd) {
  return firstEnd - first == secondEnd - second &&
         std::memcmp(first, second, static_cast<std::size_t>(firstEnd - first)) == 0;
}

void checkFormat(double value) {
  char fast[tessmend::kCoordinateTextMax];
  char plain[tessmend::kCoordinateTextMax];
  const char* fastEnd = tessmend::formatCoordinateTo(fast, value);
  const char* plainEnd = tessmend_test::formatCoordinateReferenceTo(plain, value);
  if (!sameText(fast, fastEnd, plain, plainEnd)) report("format", value, "texts differ");
}

// formatCoordinateTo, shortcut and all, against the route without the shortcut.
void checkShortcut(double value) {
  ++shortcutChecks;
  char fast[tessmend::kCoordinateTextMax];
  char general[tessmend::kCoordinateTextMax];
  const char* fastEnd = tessmend::formatCoordinateTo(fast, value);
  const char* generalEnd = tessmend::formatCoordinateGeneralTo(general, value);
  if (!sameText(fast, fastEnd, general, generalEnd)) {
    report("shortcut", value, "texts differ from the general route");
  }
}

void compareScans(const char* first, const char* last, double value, const char* text) {
  const tessmend::CoordinateScan fast = tessmend::scanCoordinate(first, last);
  const tessmend::CoordinateScan plain = tessmend_test::scanCoordinateReference(first, last);
  if (!sameBits(fast.value, plain.value) || fast.ptr != plain.ptr) report("parse", value, text);
}

// Each text is scanned alone and, as in the reader's window, followed by the next group code
// line and more, which is what lets the scanner read whole words.
void checkParse(const char* text, std::size_t size, double value) {
  compareScans(text, text + size, value, text);
  char line[128];
  std::memcpy(line, text, size);
  const char kRest[] = "\n 20\n123.25\n 30\n-4.5\n 11\n0.125\n 21\n";
  std::memcpy(line + size, kRest, sizeof kRest);
  compareScans(line, line + size + sizeof kRest - 1, value, text);
}

// Random bit patterns cover every binade evenly; values near 1 and mesh-sized values with few
// digits cover the ordinary coordinates; the neighbours of decimal midpoints are the close calls.
double draw(std::mt19937_64& random, std::uint64_t n) {
  switch (n % 4) {
    case 0: {
      const std::uint64_t bits = random();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 1:
      return std::ldexp(static_cast<double>(random() >> 11),
                        static_cast<int>(random() % 120) - 113);
    case 2: {
      const double digits = static_cast<double>(random() % 100000000000u);
      return digits / std::pow(10.0, static_cast<double>(random() % 12));
    }
    default: {
      // 17 random digits followed by a 5: a text halfway between two 17-digit neighbours.
      char text[40];
      std::snprintf(text, sizeof text, "%" PRIu64 "5e%d",
                    random() % 90000000000000000u + 10000000000000000u,
                    static_cast<int>(random() % 600) - 317);
      double value = 0.0;
      std::from_chars(text, text + std::strlen(text), value);
      return value;
    }
  }
}

// A value for the formatter's shortcut, 1 <= |v| < 10^7 and a little beyond: random fraction
// bits in every binade from 1 to 2^25; values of a few decimals, as drawings hold; and exact
// ties, 18 significant digits ending in 5, with their neighbours.
double drawForShortcut(std::mt19937_64& random, std::uint64_t n) {
  const double sign = (random() & 1) != 0 ? -1.0 : 1.0;
  switch (n % 3) {
    case 0: {
      const std::uint64_t bits =
          (std::uint64_t{1023} + random() % 25) << 52 | (random() & ((std::uint64_t{1} << 52) - 1));
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return sign * value;
    }
    case 1: {
      const double digits = static_cast<double>(random() % 100000000000u);
      return sign * digits / std::pow(10.0, static_cast<double>(random() % 11));
    }
    default: {
      // An odd multiple of 2^-j below 2^24 with j = 1..52 has a decimal expansion ending in 5.
      const int j = static_cast<int>(random() % 52) + 1;
      const int binade = static_cast<int>(random() % 24);
      const int width = j + binade < 53 ? j + binade : 53;
      const std::uint64_t odd = (random() & ((std::uint64_t{1} << width) - 1)) | 1;
      const double tie = std::ldexp(static_cast<double>(odd), -j);
      const std::uint64_t which = n / 3 % 3;
      return sign * (which == 0 ? tie : std::nextafter(tie, which == 1 ? 0.0 : HUGE_VAL));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000u;
  std::mt19937_64 random(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20240601u);
  for (std::uint64_t n = 0; n < count; ++n) {
    const double value = draw(random, n);
    if (!std::isfinite(value)) continue;
    checkFormat(value);
    checkShortcut(value);
    checkShortcut(drawForShortcut(random, n));
    char text[64];
    std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 16);
    checkParse(text, static_cast<std::size_t>(r.ptr - text), value);
    r = std::to_chars(text, text + sizeof text, value);
    checkParse(text, static_cast<std::size_t>(r.ptr - text), value);
    if (std::fabs(value) < 1e15) {
      int size = std::snprintf(text, sizeof text, "%.6f", value);
      checkParse(text, static_cast<std::size_t>(size), value);
      // Fixed-point texts with every digit: fractions of 16 to 20 digits are the word-path edge.
      size = std::snprintf(text, sizeof text, "%.17g", value);
      checkParse(text, static_cast<std::size_t>(size), value);
      size = std::snprintf(text, sizeof text, "%.*f", static_cast<int>(n % 24), value);
      checkParse(text, static_cast<std::size_t>(size), value);
    }
    if ((n + 1) % 10000000 == 0) {
      std::printf("%" PRIu64 " values, %" PRIu64 " mismatches\n", n + 1, failures);
      std::fflush(stdout);
    }
  }
  std::printf("%" PRIu64 " values checked, %" PRIu64
              " against the formatter's general route, %" PRIu64 " mismatches\n",
              count, shortcutChecks, failures);
  return failures == 0 ? 0 : 1;
}
