// The status file's lines: JSON strings of any bytes and back, each pair's line and the
// totals, and the reading of a file that a crash may have cut.
#include "parallel/status_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/dxf_text.h"

namespace tessmend_test {
namespace {

using tessmend::PairEnd;
using tessmend::PairStatus;

TEST(JsonString, EscapesWhatJsonMustAndEachByteThatIsNotUtf8) {
  struct Case {
    std::string bytes;
    std::string json;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"drawings/a.dxf", "\"drawings/a.dxf\""},
      {"a \"b\" c\\d", "\"a \\\"b\\\" c\\\\d\""},
      {"\b\f\n\r\t/", "\"\\b\\f\\n\\r\\t/\""},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"caf\xe9.dxf", "\"caf\\u00e9.dxf\""},                     // cp1252
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},                        // overlong
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},             // a surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // past U+10FFFF
      {"\xe2\x82", "\"\\u00e2\\u0082\""},                        // cut at the end
      {"\xe2\x82x", "\"\\u00e2\\u0082x\""},                      // cut before another
      {"\x80\xbf", "\"\\u0080\\u00bf\""},                        // stray continuations
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessmend::jsonString(c.bytes), c.json) << c.json;
    std::size_t at = 0;
    std::string back;
    // The decoder gets text beyond the closing quote, as inside an object, so a decoder that ran
    // on to the end of its input would fail the check of the position.
    const std::string followed = c.json + ",next";
    EXPECT_TRUE(tessmend::decodeJsonString(followed, at, back)) << c.json;
    EXPECT_EQ(back, c.bytes) << c.json;
    EXPECT_EQ(at, c.json.size()) << c.json;
  }
}

// Covers forms the encoder is not seen to write but the decoder takes: upper-case hex, an escaped
// slash, code points above U+00FF, which turn into UTF-8, and a surrogate pair, which joins into
// one four-byte character.
TEST(JsonString, DecodingStopsWhereTheStringIsNotValid) {
  struct Case {
    std::string json;
    bool valid;
    std::string bytes;  // when valid
    std::size_t stop;   // where it stopped
  };
  const Case cases[] = {
      {"\"\\u20ac\"", true, "\xe2\x82\xac", 8},
      {"\"\\u00E9\"", true, "\xe9", 8},
      {"\"\\ud83d\\ude00\"", true, "\xf0\x9f\x98\x80", 14},
      {"\"\\/\"", true, "/", 4},
      {"\"open", false, "", 5},
      {"\"a\nb\"", false, "", 2},
      {"\"\\x\"", false, "", 1},
      {"\"\\u12\"", false, "", 1},
      {"\"\\udc00\"", false, "", 7},
      {"\"\\ud83dx\"", false, "", 7},
      {"\"\\", false, "", 1},
  };
  for (const Case& c : cases) {
    std::size_t at = 0;
    std::string bytes;
    EXPECT_EQ(tessmend::decodeJsonString(c.json, at, bytes), c.valid) << c.json;
    if (c.valid) {
      EXPECT_EQ(bytes, c.bytes) << c.json;
    }
    EXPECT_EQ(at, c.stop) << c.json;
  }
}

// The base that the tests below copy and alter. The quotes in the output path force escaping
// within a whole line, and the two digests differ so that swapping them would show.
PairStatus savedPair() {
  PairStatus status;
  status.pair = 2;
  status.inputLine = 3;
  status.outputLine = 4;
  status.input = "in/a.dxf";
  status.output = "out/\"a\".dxf";
  status.facts.end = PairEnd::kSaved;
  status.facts.triangles = 24;
  status.facts.quads = 12;
  status.facts.digests = {std::string(32, 'a'), std::string(32, 'b')};
  return status;
}

// The exact text fixes the order of the members, and reading it back shows that null returns to
// the value the field had before: -1 quads is written as null and read as -1 again. The skipped
// pair sets neither its outcome nor its counts, so it also pins the defaults of PairStatus.
TEST(StatusLine, HoldsEveryFieldOfAPairAndReadsBackTheSame) {
  PairStatus skipped;
  skipped.pair = 1;
  skipped.inputLine = 1;
  skipped.input = "missing.dxf";
  skipped.output = "";
  skipped.reason = "Cannot open missing.dxf for reading (No such file or directory); pair skipped.";
  PairStatus earlier = savedPair();
  earlier.earlier = true;
  PairStatus unknown = savedPair();
  unknown.facts.end = PairEnd::kFailed;
  unknown.facts.quads = -1;
  unknown.facts.digests = {"?", ""};
  unknown.reason = "Error reading in/a.dxf (line 3 is not a group code); output incomplete.";
  struct Case {
    PairStatus status;
    std::string line;
  };
  const Case cases[] = {
      {skipped,
       "{\"pair\":1,\"input_line\":1,\"output_line\":null,\"input\":\"missing.dxf\",\"output\":"
       "\"\","
       "\"outcome\":\"skipped\",\"reason\":\"Cannot open missing.dxf for reading (No such file or "
       "directory); pair skipped.\",\"triangles\":null,\"quads\":null,\"input_digest\":null,"
       "\"output_digest\":null,\"earlier\":false}\n"},
      {earlier,
       "{\"pair\":2,\"input_line\":3,\"output_line\":4,\"input\":\"in/a.dxf\",\"output\":"
       "\"out/\\\"a\\\".dxf\",\"outcome\":\"saved\",\"reason\":null,\"triangles\":24,\"quads\":12,"
       "\"input_digest\":\"" +
           std::string(32, 'a') + "\",\"output_digest\":\"" + std::string(32, 'b') +
           "\",\"earlier\":true}\n"},
      {unknown,
       "{\"pair\":2,\"input_line\":3,\"output_line\":4,\"input\":\"in/a.dxf\",\"output\":"
       "\"out/\\\"a\\\".dxf\",\"outcome\":\"failed\",\"reason\":\"Error reading in/a.dxf (line 3 "
       "is not a group code); output incomplete.\",\"triangles\":24,\"quads\":null,"
       "\"input_digest\":null,\"output_digest\":null,\"earlier\":false}\n"},
  };
  for (const Case& c : cases) {
    const std::string line = tessmend::statusLine(c.status);
    EXPECT_EQ(line, c.line);
    const tessmend::StatusReading read = tessmend::readStatusText(line);
    // Must be an ASSERT, since the next line indexes the first pair.
    ASSERT_EQ(read.pairs.size(), 1u) << line;
    const PairStatus& back = read.pairs[0];
    EXPECT_EQ(back.pair, c.status.pair);
    EXPECT_EQ(back.inputLine, c.status.inputLine);
    EXPECT_EQ(back.outputLine, c.status.outputLine);
    EXPECT_EQ(back.input, c.status.input);
    EXPECT_EQ(back.output, c.status.output);
    EXPECT_EQ(back.facts.end, c.status.facts.end);
    EXPECT_EQ(back.facts.triangles, c.status.facts.triangles);
    EXPECT_EQ(back.facts.quads, c.status.facts.quads);
    EXPECT_EQ(back.reason, c.status.reason);
    EXPECT_EQ(back.earlier, c.status.earlier);
    // A digest that is not known is written as null and reads back empty, so the "?" of the failed
    // pair can't be compared with itself.
    const bool known = c.status.facts.end == PairEnd::kSaved;
    EXPECT_EQ(back.facts.digests.input, known ? c.status.facts.digests.input : "");
    EXPECT_EQ(back.facts.digests.output, known ? c.status.facts.digests.output : "");
  }
}

// The flag earlier stays set through the loop, so five of the six pairs carry it, yet the total
// expected is 1: it counts only along with a saved outcome. The four outcomes add up to the pairs,
// 2 + 1 + 1 + 2 = 6.
TEST(StatusLine, TotalsCountEachOutcomeAndTellThePart) {
  tessmend::StatusTotals totals;
  PairStatus status = savedPair();
  totals.add(status);
  status.earlier = true;
  totals.add(status);
  for (const PairEnd end :
       {PairEnd::kSkipped, PairEnd::kFailed, PairEnd::kUnchanged, PairEnd::kUnchanged}) {
    status.facts.end = end;
    totals.add(status);
  }
  EXPECT_EQ(tessmend::totalsLine(totals),
            "{\"totals\":true,\"pairs\":6,\"saved\":2,\"skipped\":1,\"failed\":1,"
            "\"unchanged\":2,\"earlier\":1}\n");
  // The part members appear only once they are set; the counts stay as they were.
  totals.part = 2;
  totals.parts = 3;
  EXPECT_EQ(tessmend::totalsLine(totals),
            "{\"totals\":true,\"part\":2,\"parts\":3,\"pairs\":6,\"saved\":2,\"skipped\":1,"
            "\"failed\":1,\"unchanged\":2,\"earlier\":1}\n");
}

// A line counts as whole only with its newline, so a last line lacking just that is cut, although
// its JSON is complete. A cut last line is not a bad one: badLine stays 0 and the pairs before it
// are kept.
TEST(StatusReading, ReadsEveryWholeLineAndLeavesOutACutLast) {
  const std::string one = tessmend::statusLine(savedPair());
  PairStatus third = savedPair();
  third.pair = 3;
  const std::string two = tessmend::statusLine(third);
  // A totals line adds no pair, and it is accepted here without the outcome counts.
  const std::string totals = "{\"totals\":true,\"pairs\":2}\n";
  struct Case {
    const char* what;
    std::string text;
    std::size_t pairs;
    // Counted from 1, with 0 for none. Reading ends at the first bad line: in "a whole line cut
    // short" the good third line is not among the pairs.
    std::int64_t badLine;
    bool cut;
  };
  const Case cases[] = {
      {"nothing", "", 0, 0, false},
      {"two lines and the totals", one + two + totals, 2, 0, false},
      {"cut inside the second line", one + two.substr(0, 40), 1, 0, true},
      {"cut before the second line's end", one + two.substr(0, two.size() - 1), 1, 0, true},
      {"cut inside the totals", one + two + totals.substr(0, 5), 2, 0, true},
      {"blanks between the members", "{ \"totals\" : true }\r\n" + one, 1, 0, false},
      {"a whole line cut short", one + one.substr(0, 40) + "\n" + two, 1, 2, false},
      {"an empty line", one + "\n" + two, 1, 2, false},
      {"a member missing", "{\"pair\":1}\n", 0, 1, false},
      {"an outcome of no name", replaced(one, "\"saved\"", "\"done\""), 0, 1, false},
      {"a pair numbered 0", replaced(one, "\"pair\":2", "\"pair\":0"), 0, 1, false},
      {"a number with a sign", replaced(one, "\"pair\":2", "\"pair\":-2"), 0, 1, false},
      {"text after the object", replaced(one, "}\n", "} x\n"), 0, 1, false},
      {"not JSON", "Rebuilding quads for a.dxf...\n", 0, 1, false},
  };
  for (const Case& c : cases) {
    const tessmend::StatusReading read = tessmend::readStatusText(c.text);
    EXPECT_EQ(read.pairs.size(), c.pairs) << c.what;
    EXPECT_EQ(read.badLine, c.badLine) << c.what;
    EXPECT_EQ(read.cut, c.cut) << c.what;
  }
}

}  // namespace
}  // namespace tessmend_test
