// The input stream's text-mode rules, readLine, readValueLine and seekTag: each checked for what
// it delivers and for where it left the stream, at every block size that splits the text.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "dxf/decimal_number.h"
#include "dxf/input_stream.h"
#include "dxf/line.h"
#include "dxf/parse_coordinate.h"
#include "dxf/tag.h"
#include "support/bits.h"

namespace tessmend {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using tessmend_test::bitsOf;

// Everything left in the stream, translated.
std::string rest(InputStream& in) {
  std::string text;
  for (int c = in.get(); c != InputStream::kEnd; c = in.get()) text += static_cast<char>(c);
  return text;
}

// Block sizes from one byte up, so that every CR LF pair and every tag is split somewhere.
const std::size_t kCapacities[] = {1, 2, 3, 5, 64};

TEST(InputStream, TranslatesTextModeLineEnds) {
  struct Case {
    std::string raw;
    std::string text;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\r", "a\rb\r"},    // a lone CR reads as itself
      {"a\r\r\nb", "a\r\nb"},  // only the CR next to the LF goes
      {"a\n\r\n\r", "a\n\n\r"},
      {"ab\x1a"
       "cd\r\n",
       "ab"},  // Ctrl-Z ends the input
      {"\x1a", ""},
      {"a\r\x1a\n", "a\r"},  // ... even between CR and LF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    for (std::size_t capacity : kCapacities) {
      InputStream in(c.raw.data(), c.raw.size(), capacity);
      EXPECT_EQ(rest(in), c.text) << capacity;
      EXPECT_EQ(in.get(), InputStream::kEnd);
      EXPECT_EQ(in.error(), 0);
    }
  }
}

TEST(ReadLine, LinesResultsAndPositions) {
  struct Case {
    std::string raw;
    std::vector<std::string> lines;  // every readLine result 1, then the last line with 0
    std::string last;
  };
  const Case cases[] = {
      {"", {}, ""},
      {"\n", {""}, ""},
      {"a\nb", {"a"}, "b"},
      {"a\r\nb\r\n", {"a", "b"}, ""},
      {"a\r\r\n", {"a\r"}, ""},
      {"a\rb\n\r", {"a\rb"}, "\r"},
      {std::string("in\0put\nout\n", 11), {"in", "out"}, ""},  // a line ends at its first NUL
      {std::string("a\r\0\r\nb\0", 8), {"a\r"}, "b"},
      {"a\n\x1a"
       "b\n",
       {"a"},
       ""},
      {"long " + std::string(100000, 'x') + "\n", {"long " + std::string(100000, 'x')}, ""},
  };
  for (const Case& c : cases) {
    for (std::size_t capacity : kCapacities) {
      InputStream in(c.raw.data(), c.raw.size(), capacity);
      std::string line = "stale";
      for (const std::string& expected : c.lines) {
        ASSERT_EQ(readLine(in, line), 1) << capacity;
        EXPECT_EQ(line, expected) << capacity;
      }
      EXPECT_EQ(readLine(in, line), 0) << capacity;
      EXPECT_EQ(line, c.last) << capacity;
      EXPECT_EQ(readLine(in, line), 0);
      EXPECT_EQ(line, "");
    }
  }
}

// The stored text is short whatever the line's length, and reads as the line's whole number.
TEST(ReadValueLine, KeepsTheNumberAndStopsWhereReadLineDoes) {
  struct Case {
    std::string raw;
    int result;
    std::string value;
    double read;        // parseCoordinate of the stored text
    std::string after;  // what the stream holds next
  };
  const std::string fives = "1." + std::string(5000, '5');
  const std::string keptFives = "1" + std::string(DecimalNumber::kKeptDigits - 1, '5');
  const Case cases[] = {
      {"12.5\nnext", 1, "125e-1", 12.5, "next"},
      {"  \t-0.75\r\nnext", 1, "-75e-2", -0.75, "next"},
      {"\r\n", 1, "", 0.0, ""},
      {"x1\n", 1, "", 0.0, ""},
      {"-0.000\n", 1, "-0", -0.0, ""},
      {std::string(10000, ' ') + "7\n", 1, "7e0", 7.0, ""},
      {fives + "\nnext", 1, keptFives + "1e-800", 1.5555555555555556, "next"},
      {std::string(4096, '0') + "1.5\n", 1, "15e-1", 1.5, ""},
      {"1" + std::string(4096, '0') + "e-4096\n", 1, "1e0", 1.0, ""},
      {"0." + std::string(300000, '0') + "1e300002xyz\n", 1, "1e1", 10.0, ""},
      {"1e99999999999999999999999\n", 1, "1e310", kInf, ""},
      {std::string("5\0"
                   "9\nnext",
                   8),
       1, "5e0", 5.0, "next"},
      {"3", 0, "3e0", 3.0, ""},
      {"", 0, "", 0.0, ""},
  };
  for (const Case& c : cases) {
    for (std::size_t capacity : kCapacities) {
      InputStream in(c.raw.data(), c.raw.size(), capacity);
      std::string value = "stale";
      EXPECT_EQ(readValueLine(in, value), c.result) << capacity;
      EXPECT_EQ(value, c.value) << capacity;
      EXPECT_EQ(bitsOf(parseCoordinate(value.c_str())), bitsOf(c.read)) << value;
      EXPECT_EQ(rest(in), c.after) << capacity;
    }
  }
}

TEST(SeekTag, FindsAndStopsOneCharacterAfter) {
  struct Case {
    std::string raw;
    const char* tag;
    int found;
    std::string after;
  };
  const Case cases[] = {
      {" 10\n1.5\n", "10", 1, "1.5\n"},
      {" 10\r\n1.5\r\n", "10", 1, "1.5\n"},  // the discarded character is the whole CR LF
      {"110\nx", "10", 0, ""},               // a breaking character is not tried again
      {"210\nx", "10", 1, "x"},
      {"1110\nx", "10", 1, "x"},
      {"100\nAcDbFace\n", "10", 1, "\nAcDbFace\n"},  // inside a line the next character goes
      {" 10 \n2\n", "10", 1, "\n2\n"},
      {"10", "10", 1, ""},  // found at the very end: nothing to discard
      {"1\r\n0\n", "10", 0, ""},
      {"1\x1a"
       "0\n",
       "10", 0, ""},
      {"3dface\n3DFACE\nrest", "3DFACE", 1, "rest"},
      {"3DFAC3DFACE\nrest", "3DFACE", 0, ""},  // the second 3 breaks the first match
      {"33DFACE\nrest", "3DFACE", 0, ""},
      {"x3DFACE\nrest", "3DFACE", 1, "rest"},
      {"", "10", 0, ""},
  };
  for (const Case& c : cases) {
    for (std::size_t capacity : kCapacities) {
      InputStream in(c.raw.data(), c.raw.size(), capacity);
      EXPECT_EQ(seekTag(in, c.tag), c.found) << '"' << c.raw << "\" " << capacity;
      EXPECT_EQ(rest(in), c.after) << '"' << c.raw << "\" " << capacity;
    }
  }
}

// The inline search takes a tag that stands within the first bytes of a long window; wherever
// the tag, a false start or its first character stands, it must find what the search finds and
// stop where the search stops.
TEST(SeekTag, TakesTheTagInlineExactlyAsTheSearch) {
  const std::string tail(64, '.');
  const char* const fillers[] = {"",     " ",    "  ", "1",  "11",   "1 ",
                                 "\xb1", "\x91", "\r", "\n", "0\r\n"};
  // The longest tag whose usual line fits a word, and the shortest that does not.
  const char* const tags[] = {"10", "0", "12345", "3DFACE", " 10"};
  for (const char* tag : tags) {
    for (const char* filler : fillers) {
      for (std::size_t before = 0; before <= kTagLookAhead + 2; ++before) {
        for (const char* end : {"\r\n", "\n", "\r", "x"}) {
          // `before` blanks or dots, a filler, the tag and its line end, then the tail; or the
          // input ending there, which leaves less than a word after a short tag line.
          const std::string raw = std::string(before, before % 2 == 0 ? ' ' : '.') + filler + tag +
                                  end + (before % 3 == 2 ? std::string() : "20\n" + tail);
          // A stream's window starts empty: loaded, it holds the whole text.
          InputStream inline_(raw.data(), raw.size());
          InputStream searched(raw.data(), raw.size());
          ASSERT_TRUE(inline_.refill() && searched.refill());
          const std::string label = '"' + raw.substr(0, 32) + "\" " + tag;
          EXPECT_EQ(seekTag(inline_, tag), searchTag(searched, tag)) << label;
          EXPECT_EQ(inline_.begin() - raw.data(), searched.begin() - raw.data()) << label;
        }
      }
    }
  }
}

TEST(SeekTag, FirstOfLookAheadFindsTheFirstByte) {
  struct Case {
    const char* text;  // kTagLookAhead bytes
    char c;
    std::size_t at;
  };
  const Case cases[] = {
      {"3DFACE..........", '3', 0},       {"  0\r\n3DFACE.....", '3', 5},
      {"  8\r\n0\r\n 10\r\n...", '1', 9}, {"...............1", '1', 15},
      {"................", '1', 16},      {"\xb1\x91\x31\x31............", '1', 2},
      {"11..............", '1', 0},       {".......1.......1", '1', 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstOfLookAhead(c.text, c.c), c.at) << c.text;
  }
}

}  // namespace
}  // namespace tessmend
