// The group reader: code lines, values, where a drawing stops being DXF, and binary drawings,
// each at several block sizes, held to the plain reading of tests/support where it helps.
#include "dxf/code_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dxf/input_stream.h"
#include "support/plain_groups.h"

namespace tessmend {
namespace {

// A code line and what scanCodeLine must make of it. A stop that is not -1 is the offset just past
// the LF: "  0\n" is four bytes, so its stop is 4. The code of a malformed row is a placeholder
// that the test does not compare.
struct CodeLineCase {
  const char* line;
  bool wellFormed;
  int code;
  std::ptrdiff_t stop;  // where the scan stopped, from the start; -1 for no LF found
};

// The rows separate two kinds of failure. A line without an LF, such as "10\r" or " 10", leaves no
// stopping place at all, while a malformed line that has its LF, such as "10x\n", still reports
// where the next line starts. Nine digits are the longest number taken: "123456789" is a code and
// "1234567890" is not. Any run of blanks and CRs between the digits and the LF is passed over, as
// "10\r\r\n" shows.
TEST(CodeReader, ScansACodeLineAndSaysWhereItStopped) {
  const CodeLineCase cases[] = {
      {"  0\nSECTION\n", true, 0, 4},
      {" 10\r\n1.5\r\n", true, 10, 5},
      {"1071\n", true, 1071, 5},
      {"\t 62 \t\r\n", true, 62, 8},
      {"-5\n", true, -5, 3},
      {"+7\n", true, 7, 3},
      {"00010\n", true, 10, 6},
      {"123456789\n", true, 123456789, 10},
      {"           10\n", true, 10, 14},
      {"1001\n", true, 1001, 5},
      {"10010\n", true, 10010, 6},
      {"10\r\r\n", true, 10, 5},
      {"10\r", false, 0, -1},
      {"1234567890\n", false, 0, 11},
      {"1 0\n", false, 0, 4},
      {"\n", false, 0, 1},
      {"10x\n", false, 0, 4},
      {"AutoCAD Binary DXF\r\n", false, 0, 20},
      {" 10", false, 0, -1},
  };
  for (const CodeLineCase& c : cases) {
    const char* first = c.line;
    // strlen puts the end before the terminating NUL, so a row without an LF really ends the range
    // and the scan gets no extra byte to stop on.
    const char* last = first + std::strlen(first);
    CodeLineScan scan;
    EXPECT_EQ(scanCodeLine(first, last, scan), c.wellFormed) << c.line;
    EXPECT_EQ(scan.ptr == nullptr ? -1 : scan.ptr - first, c.stop) << c.line;
    // Without an LF there is nothing more to compare. The return value was already held to false
    // above, and the other fields of the scan are left unexamined.
    if (scan.ptr == nullptr) continue;
    EXPECT_EQ(scan.wellFormed, c.wellFormed) << c.line;
    if (c.wellFormed) {
      EXPECT_EQ(scan.code, c.code) << c.line;
    }
  }
}

// The line-end search stops at the first LF of its range, in the words it looks through inline
// and in the rest, and never past the range's end.
TEST(CodeReader, FindsTheFirstLineEndOfItsRangeOnly) {
  // Here the stop is the offset of the LF itself, not of the byte after it as in CodeLineCase.
  struct Case {
    std::string text;
    std::size_t range;   // bytes of `text` searched
    std::ptrdiff_t stop;  // the LF found, or -1
  };
  // The lengths put the LF at the last byte of an eight-byte word (offsets 7 and 15), at the first
  // byte of the next (8 and 16) and in a short remainder (20). Bytes next to LF in value, 0x09 and
  // 0x0b, and bytes with the top bit set must not be taken for it. The rows with ranges 18 and 8
  // have their LF exactly one byte past the range, so a search that looks too far finds it and
  // fails.
  const Case cases[] = {
      {"\n", 1, 0},
      {"0\n", 2, 1},
      {"3DFACE\r\n  8\n", 13, 7},
      {"1234567\n\n", 9, 7},
      {"12345678\n", 9, 8},
      {"123456781234567\n", 16, 15},
      {"1234567812345678\n", 17, 16},
      {"12345678123456781234\n", 21, 20},
      {"AcDbEntity\nAcDbFace\n", 20, 10},
      {"\xff\x80\x0b\x09\n", 5, 4},
      {"\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\n", 10, 9},
      {"no line end", 11, -1},
      {"123456781234567812\n", 18, -1},
      {"12345678\n", 8, -1},
      {"", 0, -1},
  };
  for (const Case& c : cases) {
    const char* const first = c.text.data();
    const char* const lf = lineEndIn(first, first + c.range);
    EXPECT_EQ(lf == nullptr ? -1 : lf - first, c.stop) << c.text;
  }
}

// What a whole reading of a drawing gave: codes and texts at the same index belong to the same
// group, and notGroupCodeAt stays -1 unless the reader stopped at a line that is no group code.
struct Read {
  std::vector<int> codes;
  std::vector<std::string> texts;
  std::int64_t notGroupCodeAt = -1;
};

// Reads with the default options until next() returns something other than a group. The loop does
// not keep which ending it was; notGroupCodeAt tells them apart, being -1 at a plain end. The
// texts go into strings of their own, so the result outlives the reader and its stream.
Read readAll(const std::string& drawing, std::size_t capacity) {
  InputStream in(drawing.data(), drawing.size(), capacity);
  CodeReader reader(in);
  Read out;
  while (reader.next() == CodeReader::kGroup) {
    out.codes.push_back(reader.code());
    out.texts.emplace_back(reader.text());
  }
  out.notGroupCodeAt = reader.notGroupCodeAt();
  return out;
}

// A drawing with the groups it must give. For a text drawing notGroupCodeAt counts lines from 1,
// so in "0\nA\nx\ny\n" the offending "x" is at 3.
struct TextCase {
  const char* what;
  std::string drawing;
  std::vector<int> codes;
  std::vector<std::string> texts;
  std::int64_t notGroupCodeAt;
};

TEST(CodeReader, ReadsTextGroups) {
  const TextCase cases[] = {
      {"pairs of lines", "  0\nSECTION\n  2\nENTITIES\n", {0, 2}, {"SECTION", "ENTITIES"}, -1},
      {"CR LF as LF", "0\r\nSECTION\r\n", {0}, {"SECTION"}, -1},
      {"a lone CR kept", "0\rx\nA\rB\n", {}, {}, 1},
      {"a value's blanks kept", "  1\n  a b \n", {1}, {"  a b "}, -1},
      {"a Ctrl-Z ends the input",
       "0\nA\n\x1a"
       "0\nB\n",
       {0},
       {"A"},
       -1},
      {"a last code without a value", "0\nA\n 8\n", {0, 8}, {"A", ""}, -1},
      {"a last line without its LF", "0\nEOF", {0}, {"EOF"}, -1},
      {"not a group code at line 3", "0\nA\nx\ny\n0\nB\n", {0}, {"A"}, 3},
      {"an empty code line", "0\nA\n\n0\n", {0}, {"A"}, 3},
      {"an empty input", "", {}, {}, -1},
      {"a binary sentinel's text alone", "AutoCAD Binary DXF\r\n0\nA\n", {}, {}, 1},
      {"the sentinel cut short", std::string("AutoCAD Binary DXF\r\n\x1a", 21), {}, {}, 1},
  };
  for (const TextCase& c : cases) {
    // Blocks of one byte make each line cross a block edge, and blocks of 2 and 5 move the edges
    // to other places. The result may not depend on where the input is cut.
    for (const std::size_t capacity :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, InputStream::kDefaultCapacity}) {
      const Read got = readAll(c.drawing, capacity);
      EXPECT_EQ(got.codes, c.codes) << c.what << ", blocks of " << capacity;
      EXPECT_EQ(got.texts, c.texts) << c.what << ", blocks of " << capacity;
      EXPECT_EQ(got.notGroupCodeAt, c.notGroupCodeAt) << c.what << ", blocks of " << capacity;
    }
  }
}

TEST(CodeReader, ValuesOfAnyLengthInBoundedMemory) {
  // The digits that matter come after 20000 zeros: the value is 1.00...01e-3, which rounds to
  // 1e-3. A reader that cut the number off among the zeros would lose the exponent and return 1.0,
  // so the test shows that a number is read to its end although it is longer than the two smaller
  // block sizes.
  const std::string longNumber = "1." + std::string(20000, '0') + "1e-3";
  const std::string longText(10000, 'x');
  const std::string drawing = " 10\n" + longNumber + "\n  1\n" + longText + "\n";
  for (const std::size_t capacity :
       {std::size_t{3}, std::size_t{4096}, InputStream::kDefaultCapacity}) {
    InputStream in(drawing.data(), drawing.size(), capacity);
    CodeReader reader(in);
    ASSERT_EQ(reader.next(), CodeReader::kGroup);
    EXPECT_EQ(reader.number(), 1e-3) << capacity;
    ASSERT_EQ(reader.next(), CodeReader::kGroup);
    // A text, unlike a number, is kept only up to kTextMax bytes. The kEnd expected next shows
    // that the bytes beyond the cut are still consumed and not taken for another code line.
    EXPECT_EQ(reader.text(), longText.substr(0, CodeReader::kTextMax)) << capacity;
    EXPECT_EQ(reader.next(), CodeReader::kEnd);
  }
}

// number() takes the longest number at the start of the value and ignores the rest, so "
// 1.5e2xyz" is 150. An empty value is 0, and a "d" marks an exponent as "e" does, so "1d3" is
// 1000.
TEST(CodeReader, NumbersByTheCoordinateRule) {
  const std::string drawing = " 10\n  1.5e2xyz\n 20\n\n 30\n-0\n 40\n1d3\n";
  const double want[] = {150.0, 0.0, -0.0, 1000.0};
  for (const std::size_t capacity : {std::size_t{1}, InputStream::kDefaultCapacity}) {
    InputStream in(drawing.data(), drawing.size(), capacity);
    CodeReader reader(in);
    for (const double w : want) {
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      const double got = reader.number();
      EXPECT_EQ(got, w);
      // -0.0 compares equal to 0.0, so the sign of the "-0" value needs a check of its own.
      EXPECT_EQ(std::signbit(got), std::signbit(w));
    }
  }
}

// A group as read by a reader that goes on past bad code lines. A well-formed group has an empty
// codeText; a malformed one has code 0 and its raw line in codeText. Since 0 is also a real code,
// wellFormed must be looked at before code.
struct KeptGroup {
  bool wellFormed;
  int code;
  std::string codeText;
  std::int64_t codeLine;
  std::int64_t valueLine;
  std::string text;
  bool operator==(const KeptGroup& o) const {
    return wellFormed == o.wellFormed && code == o.code && codeText == o.codeText &&
           codeLine == o.codeLine && valueLine == o.valueLine && text == o.text;
  }
};

// Lets a failed comparison of group lists print the fields by name of value rather than as raw
// bytes. GoogleTest finds it because it is in the same namespace as the type.
std::ostream& operator<<(std::ostream& os, const KeptGroup& g) {
  return os << "{" << g.wellFormed << ", " << g.code << ", \"" << g.codeText << "\", " << g.codeLine
            << ", " << g.valueLine << ", \"" << g.text << "\"}";
}

TEST(CodeReader, KeepsGoingPastALineThatIsNotAGroupCode) {
  struct Case {
    const char* what;
    std::string drawing;
    std::vector<KeptGroup> groups;
  };
  const std::string longCode(5000, 'c');
  const Case cases[] = {
      {"a group of its own",
       "0\nA\nx y\nB\n 8\nC\n",
       {{true, 0, "", 1, 2, "A"}, {false, 0, "x y", 3, 4, "B"}, {true, 8, "", 5, 6, "C"}}},
      {"an empty code line", "\n\n0\nA\n", {{false, 0, "", 1, 2, ""}, {true, 0, "", 3, 4, "A"}}},
      {"CR LF", "x\r\nB\r\n", {{false, 0, "x\r", 1, 2, "B"}}},
      {"no sentinel sought",
       "AutoCAD Binary DXF\r\n0\n",
       {{false, 0, "AutoCAD Binary DXF\r", 1, 2, "0"}}},
      {"a long code line cut",
       longCode + "\n0\n",
       {{false, 0, longCode.substr(0, CodeReader::kTextMax), 1, 2, "0"}}},
      {"a last code without a value",
       "0\nA\n 8\n",
       {{true, 0, "", 1, 2, "A"}, {true, 8, "", 3, 3, ""}}},
  };
  for (const Case& c : cases) {
    for (const std::size_t capacity :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, InputStream::kDefaultCapacity}) {
      InputStream in(c.drawing.data(), c.drawing.size(), capacity);
      // With this option set, a bad code line comes back as a group and next() does not return
      // kNotDxf for it, which is why notGroupCodeAt must still be -1 at the end.
      CodeReader reader(in, CodeReaderOptions{true});
      std::vector<KeptGroup> got;
      while (reader.next() == CodeReader::kGroup) {
        const std::string codeText(reader.codeText());
        const std::string text(reader.text());
        got.push_back({reader.wellFormed(), reader.code(), codeText, reader.codeLine(),
                       reader.valueLine(), text});
      }
      EXPECT_EQ(got, c.groups) << c.what << ", blocks of " << capacity;
      EXPECT_EQ(reader.notGroupCodeAt(), -1) << c.what;
    }
  }
}

// wholeNumber() answers two things: the number at the start of the value, and whether nothing but
// blanks surrounds it. "1.5xyz" gives 1.5 but false, "1 2" gives 1.0 but false, and an empty or
// blank value gives 0.0 and false. An overflowing "1e999" still counts as whole, with the value
// HUGE_VAL, so a caller that needs a finite number must check for that itself.
TEST(CodeReader, TellsWhetherTheWholeValueIsANumber) {
  struct Case {
    std::string value;  // a value line, without its LF
    bool whole;
    double number;
    std::string text;
  };
  const std::string longNumber = " 1." + std::string(20000, '0') + "1e-3 \t";
  // The last row differs from the one before only by an "x" beyond 20000 digits. Both give the
  // same cut text, so the answer false can only come from looking at the value to its end, not at
  // the kept text.
  const Case cases[] = {
      {"1.5", true, 1.5, "1.5"},
      {"  -2.25 \r", true, -2.25, "  -2.25 "},
      {"1.5xyz", false, 1.5, "1.5xyz"},
      {"x1", false, 0.0, "x1"},
      {"", false, 0.0, ""},
      {"  ", false, 0.0, "  "},
      {"1 2", false, 1.0, "1 2"},
      {"1e999", true, HUGE_VAL, "1e999"},
      {longNumber, true, 1e-3, longNumber.substr(0, CodeReader::kTextMax)},
      {longNumber + "x", false, 1e-3, longNumber.substr(0, CodeReader::kTextMax)},
  };
  for (const Case& c : cases) {
    // Each value twice, as a mesh repeats its lines, and after its number was read as number().
    const std::string drawing =
        " 10\n" + c.value + "\n 20\n" + c.value + "\n 30\n" + c.value + "\n 10\n" + c.value + "\n";
    for (const std::size_t capacity :
         {std::size_t{1}, std::size_t{5}, std::size_t{4096}, InputStream::kDefaultCapacity}) {
      InputStream in(drawing.data(), drawing.size(), capacity);
      CodeReader reader(in, CodeReaderOptions{true});
      // Rounds 0, 1 and 3 ask for the whole number. Round 2 calls number() alone and moves on, so
      // round 3 shows that the earlier call left nothing behind that changes the later answer for
      // the same value.
      for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(reader.next(), CodeReader::kGroup);
        if (round == 2) {
          reader.number();
          continue;
        }
        // A start value that no row expects: it shows that the number is written even when the
        // answer is false, as for "x1", which must give 0.0.
        double number = -7.0;
        EXPECT_EQ(reader.wholeNumber(number), c.whole) << c.value.substr(0, 20) << ", " << capacity;
        EXPECT_EQ(number, c.number) << c.value.substr(0, 20) << ", " << capacity;
        // The text is asked for after the number on purpose: parsing the value must not use it up
        // or alter it.
        EXPECT_EQ(reader.text(), c.text) << c.value.substr(0, 20) << ", " << capacity;
        EXPECT_EQ(reader.valueLine(), 2 * round + 2);
      }
      EXPECT_EQ(reader.next(), CodeReader::kEnd);
    }
  }
}

// The usual groups of a mesh taken by their slots read as next() and wholeNumber() read them.
TEST(CodeReader, UsualGroupsBySlotReadAsTheGeneralRoute) {
  // A table indexed by group code: an entry is the slot for that code's number, or -1 for a code
  // without one. The entries must first be set to -1, because 0 is itself a valid slot.
  CodeReader::NumberSlots slots;
  for (signed char& slot : slots) slot = -1;
  slots[10] = 0;
  slots[11] = 1;
  slots[20] = 2;
  // The eight groups mix ones the slot route may take (codes 10, 11 and 20 with plain numbers)
  // with ones it must leave to the general route: "1.5x" is no whole number, 70 and 1 have no
  // slot, and 1e999 is not finite. That last value comes twice running, so the second time its
  // line is a repeat.
  const std::string drawing =
      " 10\n1.5\n 20\r\n-2.5 \r\n 20\n1.5x\n 70\n3\n 11\n1.5\n 10\n1e999\n 10\n1e999\n  1\n" +
      std::string(300, 'x') + "\n";
  // bySlot records which route gave the group. It is false throughout the expected list below,
  // where it is only a filler and is not compared.
  struct Got {
    int code;
    double value;
    std::int64_t valueLine;
    bool bySlot;
  };
  for (const std::size_t capacity : {std::size_t{5}, InputStream::kDefaultCapacity}) {
    InputStream in(drawing.data(), drawing.size(), capacity);
    CodeReader reader(in, CodeReaderOptions{true});
    std::vector<Got> got;
    for (;;) {
      double value = 0.0;
      // The slot route is tried first and may decline. When it does, it must not have moved the
      // reader, since next() is then expected to return that same group; a group lost or read
      // twice would show in the count and in the value lines.
      const CodeReader::SlotNumber slot = reader.nextSlotNumber(slots);
      if (slot.read) {
        EXPECT_EQ(slot.slot, slots[reader.code()]);
        got.push_back({reader.code(), slot.value, reader.valueLine(), true});
        continue;
      }
      if (reader.next() != CodeReader::kGroup) break;
      const bool whole = reader.wholeNumber(value);
      // -99.0 stands for a value that is not a whole number and matches the same mark in the
      // expected list, so "1.5x" is not mistaken for 1.5.
      got.push_back({reader.code(), whole ? value : -99.0, reader.valueLine(), false});
    }
    const Got want[] = {{10, 1.5, 2, false},       {20, -2.5, 4, false}, {20, -99.0, 6, false},
                        {70, 3.0, 8, false},       {11, 1.5, 10, false}, {10, HUGE_VAL, 12, false},
                        {10, HUGE_VAL, 14, false}, {1, -99.0, 16, false}};
    // Must stop the test on a mismatch, since the loop below uses the index of one list in the
    // other.
    ASSERT_EQ(got.size(), std::size(want)) << capacity;
    bool anyBySlot = false;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, want[i].code) << i << ", " << capacity;
      EXPECT_EQ(got[i].value, want[i].value) << i << ", " << capacity;
      EXPECT_EQ(got[i].valueLine, want[i].valueLine) << i << ", " << capacity;
      anyBySlot = anyBySlot || got[i].bySlot;
      // A number that is not finite is never the usual group, not even from the table.
      if (std::isinf(got[i].value)) {
        EXPECT_FALSE(got[i].bySlot) << i << ", " << capacity;
      }
    }
    // In one large block the first groups lie whole in the window and take the slot route.
    EXPECT_EQ(anyBySlot, capacity == InputStream::kDefaultCapacity);
  }
}

// What one route of the reader gave for a drawing: every group it returned, the numbers it
// passed over by slot, and how the reading ended.
struct RouteGroup {
  int code;
  std::int64_t valueLine;
  double number;
  bool operator==(const RouteGroup& o) const {
    return code == o.code && valueLine == o.valueLine && number == o.number;
  }
};

std::ostream& operator<<(std::ostream& os, const RouteGroup& g) {
  return os << "{" << g.code << ", " << g.valueLine << ", " << g.number << "}";
}

// The numbers are indexed by slot and start at -1.0, which the drawings read here do not hold, so
// an untouched slot can be told from a stored one. The end starts as kGroup, a value that cannot
// remain: the reading loop is left only on another result.
struct RouteRead {
  std::vector<RouteGroup> groups;
  double numbers[2] = {-1.0, -1.0};
  CodeReader::Read end = CodeReader::kGroup;
  std::int64_t notGroupCodeAt = -1;
  bool anyBySlot = false;
};

enum class Route { kNext, kTakingNumbers, kSlotNumber };

// Gives codes 10 and 20 the slots 0 and 1 and reads the drawing by one route. The slot route falls
// back to next() for each group it declines, so its list holds the same groups as that of next().
// The number-taking route returns only groups without a slot and leaves the other numbers in the
// array.
RouteRead readByRoute(Route route, const std::string& drawing, std::size_t capacity) {
  CodeReader::NumberSlots slots;
  for (signed char& slot : slots) slot = -1;
  slots[10] = 0;
  slots[20] = 1;
  InputStream in(drawing.data(), drawing.size(), capacity);
  CodeReader reader(in);
  RouteRead out;
  for (;;) {
    if (route == Route::kSlotNumber) {
      const CodeReader::SlotNumber got = reader.nextSlotNumber(slots);
      if (got.read) {
        EXPECT_EQ(got.slot, slots[reader.code()]);
        // A group taken by slot has only its number to offer; its text reads as empty.
        EXPECT_EQ(reader.text(), "");
        out.groups.push_back({reader.code(), reader.valueLine(), got.value});
        out.anyBySlot = true;
        continue;
      }
    }
    const CodeReader::Read got = route == Route::kTakingNumbers
                                     ? reader.nextTakingNumbers(slots, out.numbers)
                                     : reader.next();
    if (got != CodeReader::kGroup) {
      out.end = got;
      break;
    }
    out.groups.push_back({reader.code(), reader.valueLine(), reader.number()});
  }
  out.notGroupCodeAt = reader.notGroupCodeAt();
  return out;
}

// The one grammar of a code line, at its edges, read alike by every route: next(), the loop that
// passes over the numbers of slot codes, and the slot route of the usual mesh group, at block
// sizes that cut the lines anywhere and in one block that holds them all. Each reading must
// stop where the line ends: the groups after it stand on their own lines.
TEST(CodeReader, EveryRouteReadsACodeLineByTheOneGrammar) {
  struct Case {
    const char* line;  // the third line, without its LF
    bool wellFormed;
    int code;
  };
  // The limit of nine digits counts leading zeros: "000000010" is 10, while "0000000010" is
  // refused although its value is as small. Spaces and tabs may stand on both sides of the digits,
  // but a vertical tab may not. "-0" is plain code 0, and "-10" is a code of its own that has no
  // slot, so the number-taking route must return it as a group.
  const Case cases[] = {
      {"10", true, 10},         {"   10", true, 10},
      {"        10", true, 10}, {"           10", true, 10},
      {"\t10", true, 10},       {" \t 10 \t", true, 10},
      {"10\r", true, 10},       {"10 \r", true, 10},
      {"1", true, 1},           {"0010", true, 10},
      {"00020", true, 20},      {"000000010", true, 10},
      {"0000000010", false, 0}, {"123456789", true, 123456789},
      {"+10", true, 10},        {"-10", true, -10},
      {"-0", true, 0},          {"1 0", false, 0},
      {"", false, 0},           {"  ", false, 0},
      {"10x", false, 0},        {"1e1", false, 0},
      {"--1", false, 0},        {"\v10", false, 0},
  };
  // A tail long enough that the lines before it are looked up in the table of recent lines.
  const std::string tail = "999\n" + std::string(64, 'x') + "\n";
  for (const Case& c : cases) {
    const std::string drawing =
        "  0\nX\n" + std::string(c.line) + "\n1.5\n 20\n2.5\n  0\nEOF\n" + tail;
    std::vector<RouteGroup> want = {{0, 2, 0.0}};
    if (c.wellFormed) {
      want.insert(want.end(), {{c.code, 4, 1.5}, {20, 6, 2.5}, {0, 8, 0.0}, {999, 10, 0.0}});
    }
    const bool slot = c.wellFormed && (c.code == 10 || c.code == 20);
    for (const std::size_t capacity :
         {std::size_t{1}, std::size_t{5}, std::size_t{64}, InputStream::kDefaultCapacity}) {
      SCOPED_TRACE(std::string("\"") + c.line + "\", blocks of " + std::to_string(capacity));
      for (const Route route : {Route::kNext, Route::kTakingNumbers, Route::kSlotNumber}) {
        SCOPED_TRACE(static_cast<int>(route));
        const RouteRead got = readByRoute(route, drawing, capacity);
        EXPECT_EQ(got.end, c.wellFormed ? CodeReader::kEnd : CodeReader::kNotDxf);
        EXPECT_EQ(got.notGroupCodeAt, c.wellFormed ? -1 : 3);
        if (route != Route::kTakingNumbers) {
          EXPECT_EQ(got.groups, want);
          continue;
        }
        // The groups with a slot are passed over, their numbers stored.
        std::vector<RouteGroup> returned;
        // For the tested line "10" this leaves the groups 0, 0 and 999, since 10 and 20 are passed
        // over.
        for (const RouteGroup& g : want) {
          if (g.code != 10 && g.code != 20) returned.push_back(g);
        }
        EXPECT_EQ(got.groups, returned);
        EXPECT_EQ(got.numbers[0], slot && c.code == 10 ? 1.5 : -1.0);
        // A later number replaces an earlier one in the same slot. For the line "00020" slot 1
        // first receives 1.5 and then 2.5 from the fixed 20 group, so 2.5 is right for each
        // well-formed row. A malformed line ends the reading before that group, and the slot keeps
        // -1.0.
        EXPECT_EQ(got.numbers[1], c.wellFormed ? 2.5 : -1.0);
      }
      // In one large block the slot route takes every usual group itself.
      if (capacity == InputStream::kDefaultCapacity) {
        // The fixed 20 group can be taken by slot whatever the tested code is, so even a line such
        // as "123456789" expects true. After a malformed line the reader never gets that far.
        EXPECT_EQ(readByRoute(Route::kSlotNumber, drawing, capacity).anyBySlot, c.wellFormed);
      }
    }
  }
}

// The mark that opens a binary drawing. It is 22 bytes long, and the byte offsets expected in the
// tests below count on that.
std::string sentinel() {
  return std::string(kBinarySentinel);
}

// A group code as two bytes, low byte first: 1071 is 0x042f and becomes 2f 04. The code must lie
// between 0 and 65535. The braces build the string from two characters, so the zero bytes of a
// code such as 0 are kept.
std::string code2(int code) {
  return {static_cast<char>(code & 0xff), static_cast<char>(code >> 8)};
}

std::string doubleBytes(double v) {
  char bytes[8];
  std::memcpy(bytes, &v, 8);  // the tests run on little-endian machines
  return std::string(bytes, 8);
}

TEST(CodeReader, ReadsBinaryGroups) {
  // The code decides how its value is stored: text ends in a NUL, which is why "SECTION" is given
  // the length 8; 10 has an eight-byte double; 70 two bytes, where fe ff is -2; 310 a length byte
  // and that many bytes; 290 one byte; 1071 four bytes.
  const std::string twoByte = sentinel() + code2(0) + std::string("SECTION", 8) + code2(10) +
                              doubleBytes(2.5) + code2(70) + "\xfe\xff" + code2(310) + "\x02xy" +
                              code2(290) + "\x01" + code2(1071) + std::string("\x07\0\0\0", 4) +
                              code2(0) + std::string("EOF", 4);
  // The same format with one-byte codes. A code that does not fit is written as ff followed by two
  // bytes, low byte first: e9 03 is 0x03e9, or 1001. The reader is not told which width a drawing
  // uses and must find it from the bytes.
  const std::string oneByte = sentinel() + std::string("\0SECTION\0\x0a", 10) + doubleBytes(-1.0) +
                              std::string("\xff\xe9\x03", 3) + std::string("APP\0", 4);
  for (const std::size_t capacity :
       {std::size_t{1}, std::size_t{3}, InputStream::kDefaultCapacity}) {
    {
      InputStream in(twoByte.data(), twoByte.size(), capacity);
      CodeReader reader(in);
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      EXPECT_EQ(reader.code(), 0);
      EXPECT_EQ(reader.text(), "SECTION");
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      EXPECT_EQ(reader.number(), 2.5);
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      EXPECT_EQ(reader.number(), -2.0);
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      // Only the code of the chunk is checked. That its length byte was obeyed shows in the next
      // group, whose number comes out right only if exactly two bytes were passed over.
      EXPECT_EQ(reader.code(), 310);
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      EXPECT_EQ(reader.number(), 1.0);
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      EXPECT_EQ(reader.number(), 7.0);
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      EXPECT_EQ(reader.text(), "EOF");
      EXPECT_EQ(reader.next(), CodeReader::kEnd);
      EXPECT_TRUE(reader.binary());
    }
    {
      InputStream in(oneByte.data(), oneByte.size(), capacity);
      CodeReader reader(in);
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      EXPECT_EQ(reader.text(), "SECTION");
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      EXPECT_EQ(reader.code(), 10);
      EXPECT_EQ(reader.number(), -1.0);
      ASSERT_EQ(reader.next(), CodeReader::kGroup);
      EXPECT_EQ(reader.code(), 1001);
      EXPECT_EQ(reader.text(), "APP");
      EXPECT_EQ(reader.next(), CodeReader::kEnd);
    }
  }
}

// In a binary drawing the place of a bad code is a byte offset, not a line: 22 for the sentinel, 2
// for the code 0 and 2 for "A" with its NUL make 26. The stop is final, and a further next() gives
// kNotDxf again.
TEST(CodeReader, BinaryStopsAtACodeNoDrawingHas) {
  const std::string drawing = sentinel() + code2(0) + std::string("A", 2) + code2(2000) + "zz";
  for (const std::size_t capacity : {std::size_t{1}, InputStream::kDefaultCapacity}) {
    InputStream in(drawing.data(), drawing.size(), capacity);
    CodeReader reader(in);
    EXPECT_EQ(reader.next(), CodeReader::kGroup);
    EXPECT_EQ(reader.next(), CodeReader::kNotDxf);
    EXPECT_EQ(reader.notGroupCodeAt(), 26);
    EXPECT_TRUE(reader.binary());
    EXPECT_EQ(reader.next(), CodeReader::kNotDxf);
  }
}

TEST(CodeReader, ABinaryValueCutShortEndsTheDrawing) {
  // Code 10 needs eight bytes and only four follow. The incomplete group is not returned, and the
  // drawing counts as ended, not as no DXF, so notGroupCodeAt stays -1. Blocks of two bytes also
  // make the value span several reads.
  const std::string drawing = sentinel() + code2(0) + std::string("A", 2) + code2(10) + "1234";
  InputStream in(drawing.data(), drawing.size(), 2);
  CodeReader reader(in);
  EXPECT_EQ(reader.next(), CodeReader::kGroup);
  EXPECT_EQ(reader.next(), CodeReader::kEnd);
  EXPECT_EQ(reader.notGroupCodeAt(), -1);
}

// Each group as "at code text", and how the reading ended.
std::vector<std::string> groupsToTheEnd(CodeReader& reader) {
  std::vector<std::string> out;
  CodeReader::Read got;
  while ((got = reader.next()) == CodeReader::kGroup) {
    const std::string text(reader.text());
    out.push_back(std::to_string(reader.at()) + " " + std::to_string(reader.code()) + " " + text);
  }
  // The last entry holds how the reading ended and where, so comparing two lists also compares
  // their endings.
  out.push_back("end " + std::to_string(got) + " " + std::to_string(reader.notGroupCodeAt()));
  return out;
}

// Reads `skip` groups, takes the place there, reads to the end, goes back, and reads to the end
// again: both readings from the place must be the same, and `placeAt` where the place stands.
void readTwiceFrom(InputStream& in, std::size_t skip, std::int64_t placeAt, const char* what) {
  CodeReader reader(in);
  for (std::size_t i = 0; i < skip; ++i) {
    ASSERT_EQ(reader.next(), CodeReader::kGroup) << what;
    (void)reader.text();
  }
  const CodeReader::Place place = reader.place();
  // A negative input position means that the stream cannot go back, in which case the rest of this
  // helper has nothing to test.
  ASSERT_GE(place.input, 0) << what;
  EXPECT_EQ(reader.at(), placeAt) << what;
  // Reading to the very end before going back makes readFrom() undo the final state as well, be it
  // the end of the input or a line that is no code.
  const std::vector<std::string> first = groupsToTheEnd(reader);
  ASSERT_TRUE(reader.readFrom(place)) << what;
  EXPECT_EQ(reader.at(), placeAt) << what;
  EXPECT_EQ(groupsToTheEnd(reader), first) << what;
}

TEST(CodeReader, ReadsOnAgainFromAPlaceItPassed) {
  // A text drawing ended by a Ctrl-Z, and one that stops being DXF: each ends again as it did.
  const std::string text = "  0\nSECTION\n  2\nENTITIES\n 10\n" + std::string(300, '7') +
                           "\r\n  0\nEOF\n\x1a  5\nafter\n";
  const std::string notDxf = "  0\nSECTION\n  2\nX\n  7\nseven\nbad\n";
  const std::string binary = sentinel() + code2(0) + std::string("SECTION", 8) + code2(10) +
                             doubleBytes(2.5) + code2(1) + std::string("name", 5) + code2(0) +
                             std::string("EOF", 4);
  for (const std::size_t capacity :
       {std::size_t{1}, std::size_t{7}, InputStream::kDefaultCapacity}) {
    InputStream fromText(text.data(), text.size(), capacity);
    // In a text drawing at() gives the line of the value last read, 4 after two groups. In the
    // binary one it gives the offset where the group last read begins: 22 for the sentinel and 10
    // for the first group make 32.
    readTwiceFrom(fromText, 2, 4, "text");
    InputStream fromNotDxf(notDxf.data(), notDxf.size(), capacity);
    readTwiceFrom(fromNotDxf, 1, 2, "not DXF");
    InputStream fromBinary(binary.data(), binary.size(), capacity);
    readTwiceFrom(fromBinary, 2, 32, "binary");
  }
  // A file goes back by its position; a pipe cannot, and its place says so.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.get()), text.size());
  // C requires a repositioning call between writing to a stream and reading from it.
  std::rewind(file.get());
  for (const std::size_t capacity : {std::size_t{3}, InputStream::kDefaultCapacity}) {
    // The round before left the file at its end, and the new stream reads from where the file
    // stands.
    std::rewind(file.get());
    InputStream fromFile(file.get(), capacity);
    readTwiceFrom(fromFile, 2, 4, "file");
  }
#ifndef _WIN32
  // A POSIX shell's pipe: popen runs another shell on Windows.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen("echo 0; echo EOF", "r"),
                                                             pclose);
  ASSERT_NE(pipe, nullptr);
  InputStream fromPipe(pipe.get());
  CodeReader reader(fromPipe);
  ASSERT_EQ(reader.next(), CodeReader::kGroup);
  EXPECT_EQ(reader.text(), "EOF");
  // A pipe can be read like any other input, but its place is marked -1, which a caller must check
  // before counting on a return to it.
  EXPECT_EQ(reader.place().input, -1);
#endif
}

}  // namespace
}  // namespace tessmend
