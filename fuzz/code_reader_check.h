// What both group-code fuzz targets hold the group reader to: at every block size it reads the
// groups, the values and the place where the input stops being DXF exactly as the plain reading
// of tests/support does, through next() and number(), through nextTakingNumbers() and through
// nextSlotNumber() beside next().
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/code_reader.h"
#include "dxf/conversion.h"
#include "dxf/input_stream.h"
#include "support/plain_groups.h"

namespace tessmend_fuzz {

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "group reader fuzzer: %s\n", what);
  std::abort();
}

// Bit for bit, so that -0 and +0 differ, and every NaN is the same NaN.
inline bool sameNumber(double a, double b) {
  if (a != a && b != b) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The corner codes take the loop that passes over them.
inline constexpr tessmend::CodeReader::NumberSlots kSlots = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,  3,  6,  9,  -1, -1, -1, -1, -1, -1, 1,  4,
    7,  10, -1, -1, -1, -1, -1, -1, 2,  5,  8,  11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

inline void checkCodeReader(std::string_view data) {
  const tessmend_test::PlainGroups plain =
      tessmend_test::plainGroups(data, tessmend::CodeReader::kTextMax);
  const std::size_t blocks[] = {
      1, 2, 3, 5, 8, 31, 64, 4096, tessmend::InputStream::kDefaultCapacity};
  for (const std::size_t block : blocks) {
    for (const int route : {0, 1, 2}) {
      const bool passing = route == 1;
      const bool bySlot = route == 2;
      tessmend::InputStream in(data.data(), data.size(), block);
      tessmend::CodeReader reader(in);
      std::size_t at = 0;
      double corners[12] = {};
      double seen[12] = {};
      bool had[12] = {};
      tessmend::CodeReader::Read got = tessmend::CodeReader::kEnd;
      for (;;) {
        if (bySlot) {
          const tessmend::CodeReader::SlotNumber slot = reader.nextSlotNumber(kSlots);
          if (slot.read) {
            require(at < plain.groups.size(), "a group the plain reading lacks");
            const tessmend_test::PlainGroup& expected = plain.groups[at++];
            require(reader.code() == expected.code, "a slot group's code differs");
            require(slot.slot == kSlots[expected.code], "a slot differs");
            require(sameNumber(slot.value, expected.number), "a slot group's number differs");
            continue;
          }
        }
        got = passing ? reader.nextTakingNumbers(kSlots, corners) : reader.next();
        if (passing) {
          // Every group passed over since the last one returned must be in the plain reading.
          for (; at < plain.groups.size(); ++at) {
            const int code = plain.groups[at].code;
            if (code < 0 || code >= tessmend::CodeReader::kSlotCodes || kSlots[code] < 0) break;
            seen[kSlots[code]] = plain.groups[at].number;
            had[kSlots[code]] = true;
          }
          for (int k = 0; k < 12; ++k) {
            if (had[k]) require(sameNumber(corners[k], seen[k]), "a passed-over number differs");
          }
        }
        if (got != tessmend::CodeReader::kGroup) break;
        require(at < plain.groups.size(), "a group the plain reading lacks");
        const tessmend_test::PlainGroup& expected = plain.groups[at++];
        require(reader.code() == expected.code, "a group code differs");
        // Text and number by turns, so that both are read of every kind of group.
        if ((at + static_cast<std::size_t>(expected.code)) % 2 == 0) {
          require(reader.text() == expected.text, "a value text differs");
        } else {
          require(sameNumber(reader.number(), expected.number), "a value number differs");
        }
      }
      require(at == plain.groups.size(), "groups of the plain reading are missing");
      require(reader.notGroupCodeAt() == plain.notGroupCodeAt, "where the DXF stops differs");
      require((got == tessmend::CodeReader::kNotDxf) == (plain.notGroupCodeAt >= 0),
              "the end is not told as it is");
      if (plain.notGroupCodeAt >= 0) require(reader.binary() == plain.binary, "binary differs");
      require(reader.next() == got, "the reader does not stay at its end");
    }
  }
}

// The groups from the reader's place on, as "code text" lines, and how the reading ended.
inline std::vector<std::string> restOfGroups(tessmend::CodeReader& reader) {
  std::vector<std::string> rest;
  tessmend::CodeReader::Read got;
  while ((got = reader.next()) == tessmend::CodeReader::kGroup) {
    rest.push_back(std::to_string(reader.code()) + " " + std::to_string(reader.at()) + " " +
                   std::string(reader.text()));
  }
  rest.push_back(std::to_string(got) + " " + std::to_string(reader.notGroupCodeAt()));
  return rest;
}

// At every block size, a reader that goes back to a place it passed (the middle group, its
// value read) reads from there exactly what it read the first time.
inline void checkReadingAgain(std::string_view data) {
  const tessmend_test::PlainGroups plain =
      tessmend_test::plainGroups(data, tessmend::CodeReader::kTextMax);
  if (plain.groups.empty()) return;
  for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    tessmend::InputStream in(data.data(), data.size(), block);
    tessmend::CodeReader reader(in);
    for (std::size_t i = 0; i <= plain.groups.size() / 2; ++i) {
      require(reader.next() == tessmend::CodeReader::kGroup, "a group the plain reading has");
      (void)reader.text();
    }
    const tessmend::CodeReader::Place place = reader.place();
    if (place.input < 0) {
      // Only where the input ended in that group's value: there is nothing to read again.
      require(reader.next() != tessmend::CodeReader::kGroup, "a reader in memory cannot go back");
      continue;
    }
    const std::vector<std::string> first = restOfGroups(reader);
    require(reader.readFrom(place), "a reader in memory does not go back");
    require(restOfGroups(reader) == first, "read again, the groups differ");
  }
}

// `data` with an EOF group after it, read by group codes, and then padded or cut short. A whole
// reading has stopped at an EOF, so what follows is never read: padding changes nothing, and a
// cut inside that last EOF either is refused as ending early or stopped at an earlier EOF.
inline void checkDrawingEnd(std::string_view data) {
  const tessmend::ConversionOptions byCodes{false, tessmend::Reading::codes};
  const std::string ended = std::string(data) + "  0\nEOF\n";
  std::string wholeOutput;
  const tessmend::ConversionResult whole = tessmend::convertDrawing(ended, wholeOutput, byCodes);
  if (whole.notGroupCodeAt >= 0 || whole.endsEarlyAt >= 0) return;
  const std::string pads[] = {"\n", "\r\n", "  \t", std::string(8, '\0'), "x\n y\n"};
  for (const std::string& pad : pads) {
    std::string output;
    const tessmend::ConversionResult padded =
        tessmend::convertDrawing(ended + pad, output, byCodes);
    require(padded.notGroupCodeAt < 0 && padded.endsEarlyAt < 0, "padding after EOF is read");
    require(padded.quads == whole.quads && output == wholeOutput, "padding changes the drawing");
  }
  std::string output;
  const tessmend::ConversionResult cut = tessmend::convertDrawing(
      std::string_view(ended).substr(0, ended.size() - 2), output, byCodes);
  if (cut.endsEarlyAt >= 0) {
    require(cut.quads == 0 && cut.notGroupCodeAt < 0, "a cut drawing counts quads");
  } else {
    require(cut.quads == whole.quads && output == wholeOutput, "a cut drawing reads otherwise");
  }
}

}  // namespace tessmend_fuzz
