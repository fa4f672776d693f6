// Per-call cost of the coordinate conversions beside the library conversions they compete
// with, on texts as exporters write them and on random doubles.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dxf/format_coordinate.h"
#include "dxf/parse_coordinate.h"
#include "support/coordinate_reference.h"

namespace {

constexpr std::size_t kCount = 4096;  // values per set, a power of two, cycled through

// Coordinates as a mesh exporter writes them: six decimals, magnitudes up to 10^4.
std::vector<double> meshValues() {
  // The fixed seed makes each call in a run return the same values, so text sets 0 and 1 write the
  // same numbers with different digits.
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> coordinate(-10000.0, 10000.0);
  std::vector<double> values(kCount);
  for (double& value : values) {
    char text[32];
    // Going through text leaves the double nearest to a six-decimal number. Printing it with %.6f
    // gives that text back, while %.17g shows the binary rounding too, as 0.1 becomes
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.6f", coordinate(random));
    value = std::strtod(text, nullptr);
  }
  return values;
}

// Doubles with uniformly random bit patterns, infinities and NaNs left out.
std::vector<double> randomValues() {
  std::mt19937_64 random(2);
  std::vector<double> values;
  while (values.size() < kCount) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // The difference is 0 for a finite value but NaN for an infinity or a NaN, and NaN equals
    // nothing. Such draws are dropped and the loop goes on until the set holds kCount values.
    if (value - value == 0.0) values.push_back(value);
  }
  return values;
}

// Doubles of every bit pattern from 1 up to 10^7, as a random 17-digit coordinate is written.
std::vector<double> coordinateRangeValues() {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> decade(0.0, 7.0);
  std::vector<double> values(kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    // Drawing the exponent evenly gives each power of ten about the same share. A plain draw up to
    // 10^7 would put about nine tenths of the values above 10^6.
    const double value = std::pow(10.0, decade(random));
    values[i] = i % 2 == 0 ? value : -value;
  }
  return values;
}

// Terrain at map coordinates: eastings and northings on a 2-unit grid, heights of three decimals.
std::vector<double> terrainValues() {
  std::mt19937_64 random(4);
  std::vector<double> values(kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    const double cell = static_cast<double>(random() % 1000);
    // The integer draw runs from 200000 to 299999, so heights lie between 200.000 and 299.999.
    const double height = static_cast<double>(200000 + random() % 100000) / 1000.0;
    const double coordinates[3] = {500000.0 + 2.0 * cell, 4100000.0 + 2.0 * cell, height};
    // Successive values cycle through easting, northing and height. Eastings and northings have at
    // most 1000 distinct values each, so they repeat within the set.
    values[i] = coordinates[i % 3];
  }
  return values;
}

enum class TextStyle { kSixDecimals, kSeventeenDigits };

std::vector<std::string> texts(const std::vector<double>& values, TextStyle style) {
  std::vector<std::string> result;
  for (double value : values) {
    // The longest %.17g text of a double, such as -1.7976931348623157e+308, has 24 characters and
    // fits. The six-decimal style suits only moderate magnitudes: near 10^308 it needs over 300
    // digits and would be cut short.
    char text[40];
    if (style == TextStyle::kSixDecimals) {
      std::snprintf(text, sizeof text, "%.6f", value);
    } else {
      std::snprintf(text, sizeof text, "%.17g", value);
    }
    result.emplace_back(text);
  }
  return result;
}

// The sets are built once, on the first call, and then shared by reference. The callers fetch
// their set before the timed loop, so building it is not measured. The index is not checked, and
// the order must match kTextSetNames.
const std::vector<std::string>& textSet(int set) {
  static const std::vector<std::string> kSets[3] = {
      texts(meshValues(), TextStyle::kSixDecimals),
      texts(meshValues(), TextStyle::kSeventeenDigits),
      texts(randomValues(), TextStyle::kSeventeenDigits),
  };
  return kSets[set];
}

// Built once and shared like the text sets; here the order must match kValueSetNames.
const std::vector<double>& valueSet(int set) {
  static const std::vector<double> kSets[4] = {meshValues(), randomValues(),
                                               coordinateRangeValues(), terrainValues()};
  return kSets[set];
}

const char* const kTextSetNames[] = {"mesh_6_decimals", "mesh_17_digits", "random_17_digits"};
const char* const kValueSetNames[] = {"mesh", "random", "random_1_to_1e7", "terrain"};

// Taking the callable as a template parameter lets the compiler inline it, so no indirect call
// need be added to the measured cost.
template <typename Parse>
void runParse(benchmark::State& state, Parse parse) {
  const std::vector<std::string>& set = textSet(static_cast<int>(state.range(0)));
  state.SetLabel(kTextSetNames[state.range(0)]);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& text = set[i];
    // c_str() gives the terminating null that strtod relies on to find the end; parsers that take
    // a range use the size instead.
    benchmark::DoNotOptimize(parse(text.c_str(), text.size()));
    // The mask wraps the index without a division: 4095 + 1 = 4096, and 4096 & 4095 = 0. This
    // holds only while kCount is a power of two.
    i = (i + 1) & (kCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_parseCoordinate(benchmark::State& state) {
  runParse(state, [](const char* text, std::size_t) { return tessmend::parseCoordinate(text); });
}
// As the reader calls it: the value line in place, followed by the rest of the input window.
void BM_scanCoordinateInWindow(benchmark::State& state) {
  const std::vector<std::string>& set = textSet(static_cast<int>(state.range(0)));
  std::vector<std::string> lines;
  // The joined lines are made before timing starts. Each text gains 29 bytes, and the scan below
  // is given the end of the whole string, so it has to find the number's end at the line feed
  // itself.
  for (const std::string& text : set) lines.push_back(text + "\n 20\n123.456789\n 30\n-4.5\n 11\n");
  state.SetLabel(kTextSetNames[state.range(0)]);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i];
    benchmark::DoNotOptimize(
        tessmend::scanCoordinate(line.data(), line.data() + line.size()).value);
    i = (i + 1) & (kCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_scanCoordinateReference(benchmark::State& state) {
  runParse(state, [](const char* text, std::size_t size) {
    return tessmend_test::scanCoordinateReference(text, text + size).value;
  });
}
void BM_from_chars(benchmark::State& state) {
  runParse(state, [](const char* text, std::size_t size) {
    double value = 0.0;
    std::from_chars(text, text + size, value);
    return value;
  });
}
void BM_strtod(benchmark::State& state) {
  runParse(state, [](const char* text, std::size_t) { return std::strtod(text, nullptr); });
}

template <typename Format>
void runFormat(benchmark::State& state, Format format) {
  const std::vector<double>& set = valueSet(static_cast<int>(state.range(0)));
  state.SetLabel(kValueSetNames[state.range(0)]);
  // The formatters see only a pointer, so the limit of 64 written in the lambdas below must not
  // exceed this size.
  char text[64];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format(text, set[i]));
    // Makes the compiler assume the buffer is read, so that writing the digits cannot be optimised
    // away when only the returned value is used.
    benchmark::ClobberMemory();
    i = (i + 1) & (kCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_formatCoordinateTo(benchmark::State& state) {
  runFormat(state,
            [](char* text, double value) { return tessmend::formatCoordinateTo(text, value); });
}
// Runs the route without the shortcut on the same sets, so the difference from
// BM_formatCoordinateTo shows what the shortcut gains or costs.
void BM_formatCoordinateGeneralTo(benchmark::State& state) {
  runFormat(state, [](char* text, double value) {
    return tessmend::formatCoordinateGeneralTo(text, value);
  });
}
void BM_formatCoordinateReferenceTo(benchmark::State& state) {
  runFormat(state, [](char* text, double value) {
    return tessmend_test::formatCoordinateReferenceTo(text, value);
  });
}
// Precision 16 means one digit before the point and sixteen after, 17 significant digits in all:
// 1.5 becomes 1.5000000000000000e+00.
void BM_to_chars_scientific16(benchmark::State& state) {
  runFormat(state, [](char* text, double value) {
    return std::to_chars(text, text + 64, value, std::chars_format::scientific, 16).ptr;
  });
}
// Writes only as many digits as are needed to read the same double back, so its output length
// varies with the value.
void BM_to_chars_shortest(benchmark::State& state) {
  runFormat(state,
            [](char* text, double value) { return std::to_chars(text, text + 64, value).ptr; });
}
// Returns a character count where the other formatters return an end pointer; runFormat accepts
// either because it only keeps the result alive.
void BM_snprintf_e16(benchmark::State& state) {
  runFormat(state,
            [](char* text, double value) { return std::snprintf(text, 64, "%.16e", value); });
}

}  // namespace

// DenseRange includes both ends, so 0 to 2 covers the three text sets. A new set needs a table
// entry, a name and a wider range here.
BENCHMARK(BM_parseCoordinate)->DenseRange(0, 2);
BENCHMARK(BM_scanCoordinateInWindow)->DenseRange(0, 2);
BENCHMARK(BM_scanCoordinateReference)->DenseRange(0, 2);
BENCHMARK(BM_from_chars)->DenseRange(0, 2);
BENCHMARK(BM_strtod)->DenseRange(0, 2);
// The formatting benchmarks index the four value sets, hence 0 to 3.
BENCHMARK(BM_formatCoordinateTo)->DenseRange(0, 3);
BENCHMARK(BM_formatCoordinateGeneralTo)->DenseRange(0, 3);
BENCHMARK(BM_formatCoordinateReferenceTo)->DenseRange(0, 3);
BENCHMARK(BM_to_chars_scientific16)->DenseRange(0, 3);
BENCHMARK(BM_to_chars_shortest)->DenseRange(0, 3);
BENCHMARK(BM_snprintf_e16)->DenseRange(0, 3);

BENCHMARK_MAIN();
