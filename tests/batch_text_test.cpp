// How batch files become lines: byte order marks, UTF-16 in either order, and what a decoder
// meets at block ends and in broken text.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_file.h"
#include "batch/sha256.h"
#include "support/run_program.h"
#include "support/utf16_text.h"

namespace tessmend_test {
namespace {

using tessmend::BatchEncoding;
using tessmend::BatchEnd;
using tessmend::BatchFile;

struct Lines {
  BatchEncoding encoding = BatchEncoding::kBytes;
  std::vector<std::string> lines;  // every line readPath gave, the one it ended on last
  // What the last readPath returned, the value other than 1 that stopped the loop; 0 is expected
  // for the end of the text.
  int lastResult = 0;
};

// Writes `bytes` to a file of its own and reads it back line by line with readPath, below the
// pairing that next() does. The encoding is taken straight after open, before any line is read.
Lines readAll(const std::string& bytes) {
  TempFolder dir;
  const std::string path = dir / "batch.txt";
  writeBytes(path, bytes);
  BatchFile batch;
  Lines read;
  EXPECT_EQ(batch.open(path), 0);
  read.encoding = batch.encoding();
  std::string line;
  while ((read.lastResult = batch.readPath(line)) == 1) read.lines.push_back(line);
  // The call that ends the loop can still leave text in `line`, so it is kept too: "a" gives
  // {"a"}, while "a\n" gives {"a", ""}. This is why most expected lists end with an empty line.
  read.lines.push_back(line);
  EXPECT_EQ(batch.error(), 0);
  return read;
}

// U+FFFD in UTF-8, and the halves of a surrogate pair on their own.
const std::string kFffd = "\xEF\xBF\xBD";
const std::u16string kHigh(1, u'\xD83D');
const std::u16string kLow(1, u'\xDE00');

TEST(BatchText, MarksAndEncodingsGiveTheSameLines) {
  struct Case {
    const char* what;
    std::string bytes;
    BatchEncoding encoding;
    std::vector<std::string> lines;
  };
  // The literals are split because a hex escape takes every hex digit that follows: \x9Fe would be
  // read as one number, not as the byte 9F and an `e`.
  const std::vector<std::string> meant = {
      "Gr\xC3\xB6\xC3\x9F"
      "e/z.dxf",
      "\xE5\x9B\xB3.dxf", ""};
  // The first line ends in CR LF and the second in LF alone, so the shared expectation also shows
  // that the CR of a CR LF is dropped.
  const std::u16string text = u"Gr\u00F6\u00DFe/z.dxf\r\n\u56F3.dxf\n";
  // Without a whole mark the encoding stays kBytes and the bytes of the partial or late mark
  // remain in the line. The NUL row passes its length, 6, because a string built from the pointer
  // alone would stop at the NUL; its first line is cut to "a" and reading goes on at "c".
  const Case cases[] = {
      {"UTF-8",
       "Gr\xC3\xB6\xC3\x9F"
       "e/z.dxf\r\n\xE5\x9B\xB3.dxf\n",
       BatchEncoding::kBytes, meant},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "Gr\xC3\xB6\xC3\x9F"
       "e/z.dxf\r\n\xE5\x9B\xB3.dxf\n",
       BatchEncoding::kUtf8, meant},
      {"UTF-16 LE", utf16Bytes(text, false), BatchEncoding::kUtf16Le, meant},
      {"UTF-16 BE", utf16Bytes(text, true), BatchEncoding::kUtf16Be, meant},
      // Only a whole mark counts, and only at the start.
      {"half a mark",
       "\xEF\xBB"
       "a\n",
       BatchEncoding::kBytes,
       {"\xEF\xBB"
        "a",
        ""}},
      {"mark later",
       "a\n\xEF\xBB\xBF"
       "b\n",
       BatchEncoding::kBytes,
       {"a",
        "\xEF\xBB\xBF"
        "b",
        ""}},
      {"mark alone", "\xEF\xBB\xBF", BatchEncoding::kUtf8, {""}},
      {"UTF-16 mark alone", "\xFF\xFE", BatchEncoding::kUtf16Le, {""}},
      {"one byte", "a", BatchEncoding::kBytes, {"a"}},
      // The rules of a byte file hold in the decoded text: Ctrl-Z, NUL, a lone CR.
      {"UTF-16 Ctrl-Z",
       utf16Bytes(u"a\n\x1A"
                  u"b\n",
                  false),
       BatchEncoding::kUtf16Le,
       {"a", ""}},
      {"UTF-16 NUL",
       utf16Bytes(std::u16string(u"a\0b\nc\n", 6), true),
       BatchEncoding::kUtf16Be,
       {"a", "c", ""}},
      {"UTF-16 lone CR", utf16Bytes(u"a\rb\n", false), BatchEncoding::kUtf16Le, {"a\rb", ""}},
      // 1A 04 is U+041A, not a Ctrl-Z.
      {"Ctrl-Z byte", utf16Bytes(u"\u041A\n", false), BatchEncoding::kUtf16Le, {"\xD0\x9A", ""}},
      {"surrogate pair",
       utf16Bytes(u"\U0001F600\n", true),
       BatchEncoding::kUtf16Be,
       {"\xF0\x9F\x98\x80", ""}},
      // Broken UTF-16 gives U+FFFD and loses nothing after it.
      {"lone high", utf16Bytes(kHigh + u"a\n", false), BatchEncoding::kUtf16Le, {kFffd + "a", ""}},
      {"lone low", utf16Bytes(kLow + u"a\n", false), BatchEncoding::kUtf16Le, {kFffd + "a", ""}},
      {"high at end", utf16Bytes(u"a\n" + kHigh, false), BatchEncoding::kUtf16Le, {"a", kFffd}},
      {"odd last byte", utf16Bytes(u"a\n", false) + "b", BatchEncoding::kUtf16Le, {"a", kFffd}},
  };
  // The checks are EXPECTs, so one failing row does not hide the rest, and `what` names the row.
  for (const Case& c : cases) {
    const Lines read = readAll(c.bytes);
    EXPECT_EQ(read.encoding, c.encoding) << c.what;
    EXPECT_EQ(read.lines, c.lines) << c.what;
    EXPECT_EQ(read.lastResult, 0) << c.what;
  }
}

// Characters of every UTF-8 length across the decoder's raw blocks and the stream's blocks.
TEST(BatchText, LongUtf16FileDecodesAcrossEveryBlockEnd) {
  // The pattern repeats every 14 lines, which is 105 code units or 210 bytes. As 210 is not a
  // multiple of 4, the characters shift against any block size that is a larger power of two, and
  // over some 450,000 bytes the block ends meet them at different places.
  std::u16string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 30000; ++i) {
    const std::u16string line = (i % 2 == 0 ? u"\u00E9\U0001F600" : u"\u56F3x") +
                                std::u16string(static_cast<std::size_t>(i % 7), u'a');
    text += line + u"\r\n";
    // The expected UTF-8 is spelled out by hand, not converted from `line`, so it does not depend
    // on any decoder.
    lines.push_back((i % 2 == 0 ? "\xC3\xA9\xF0\x9F\x98\x80" : "\xE5\x9B\xB3x") +
                    std::string(static_cast<std::size_t>(i % 7), 'a'));
  }
  lines.push_back("");
  for (bool bigEndian : {false, true}) {
    EXPECT_EQ(readAll(utf16Bytes(text, bigEndian)).lines, lines) << bigEndian;
  }
}

// Pairs as "LINE:INPUT|OUTPUT", with "LINE:INPUT" alone for a pair whose output line is missing.
struct Read {
  std::vector<std::string> pairs;
  // No case expects kNotYet, so a list whose end was never recorded fails.
  BatchEnd end = BatchEnd::kNotYet;
  std::string unterminated;
  tessmend::BatchTail tail;
};

// Reads the batch as pairs until next() gives false, then takes how the list ended, and only then
// calls finish(), whose tail covers the whole file, including what the list never reached.
Read readPairs(const std::string& bytes) {
  TempFolder dir;
  const std::string path = dir / "batch.txt";
  writeBytes(path, bytes);
  BatchFile batch;
  Read read;
  EXPECT_EQ(batch.open(path), 0);
  tessmend::BatchPair pair;
  while (batch.next(pair)) {
    // outputLineRead tells a blank output line from a missing one: "a\n\n" gives "1:a|" and "a\n"
    // gives "1:a".
    read.pairs.push_back(std::to_string(pair.line) + ":" + pair.input +
                         (pair.outputLineRead ? "|" + pair.output : ""));
  }
  // Once the list has ended, asking again must not start it anew.
  EXPECT_FALSE(batch.next(pair));
  read.end = batch.end();
  read.unterminated = batch.unterminatedLine();
  EXPECT_EQ(batch.error(), 0);
  read.tail = batch.finish();
  EXPECT_EQ(read.tail.error, 0);
  return read;
}

// Hashes the bytes from memory in a single update, so the expected digest does not depend on how
// the file is cut into blocks.
std::string digestOf(const std::string& bytes) {
  tessmend::Sha256 hash;
  hash.update(bytes.data(), bytes.size());
  return hash.hexDigest();
}

TEST(BatchFile, PairsComeWithTheirLinesAndTheListTellsHowItEnded) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> pairs;
    BatchEnd end;
    // The last input line when it has no line end. Such a line makes no pair, whereas an output
    // line without one still completes its pair.
    std::string unterminated;
    // The line of a Ctrl-Z that has something other than blanks after it, otherwise 0. With
    // "a\nb\n\x1A" followed by spaces, tabs and line ends it is 0; with "\nc\nd\n" after it, 3. A
    // NUL counts as something.
    std::int64_t ctrlZLine;
    bool nulInFirstLine;
  };
  const std::string a = std::string(70000, 'a');  // past the end of the first block
  const Case cases[] = {
      {"empty", "", {}, BatchEnd::kFileEnd, "", 0, false},
      {"two pairs", "a\nb\nc\nd\n", {"1:a|b", "3:c|d"}, BatchEnd::kFileEnd, "", 0, false},
      {"CR LF", "a\r\nb\r\nc\r\nd\r\n", {"1:a|b", "3:c|d"}, BatchEnd::kFileEnd, "", 0, false},
      {"blank lines", "\n\na\n\n", {"1:|", "3:a|"}, BatchEnd::kFileEnd, "", 0, false},
      {"unterminated output", "a\nb", {"1:a|b"}, BatchEnd::kFileEnd, "", 0, false},
      {"missing output", "a\n", {"1:a"}, BatchEnd::kFileEnd, "", 0, false},
      {"unterminated input", "a\nb\nc", {"1:a|b"}, BatchEnd::kUnterminatedLastLine, "c", 0, false},
      {"unterminated CR", "a\nb\nc\r", {"1:a|b"}, BatchEnd::kUnterminatedLastLine, "c\r", 0, false},
      {"Ctrl-Z", "a\nb\n\x1A", {"1:a|b"}, BatchEnd::kCtrlZ, "", 0, false},
      {"Ctrl-Z then blanks", "a\nb\n\x1A \r\n\t\n", {"1:a|b"}, BatchEnd::kCtrlZ, "", 0, false},
      {"Ctrl-Z hides a pair", "a\nb\n\x1A\nc\nd\n", {"1:a|b"}, BatchEnd::kCtrlZ, "", 3, false},
      {"Ctrl-Z in an input",
       "a\nb\nc\x1A\x64\n",
       {"1:a|b"},
       BatchEnd::kUnterminatedLastLine,
       "c",
       3,
       false},
      {"Ctrl-Z in an output", "a\nb\x1A", {"1:a|b"}, BatchEnd::kCtrlZ, "", 0, false},
      {"Ctrl-Z missing output", "a\n\x1A", {"1:a"}, BatchEnd::kCtrlZ, "", 0, false},
      {"Ctrl-Z after a long line",
       a + "\nb\n\x1Ax",
       {"1:" + a + "|b"},
       BatchEnd::kCtrlZ,
       "",
       3,
       false},
      {"NUL in the first line",
       std::string("a\0b\nc\n", 6),
       {"1:a|c"},
       BatchEnd::kFileEnd,
       "",
       0,
       true},
      {"NUL later", std::string("a\nc\0\n", 5), {"1:a|c"}, BatchEnd::kFileEnd, "", 0, false},
      {"NUL after a Ctrl-Z", std::string("\x1A\0", 2), {}, BatchEnd::kCtrlZ, "", 1, false},
      {"UTF-16 Ctrl-Z",
       utf16Bytes(u"a\nb\n\x1A"
                  u"c",
                  false),
       {"1:a|b"},
       BatchEnd::kCtrlZ,
       "",
       3,
       false},
  };
  for (const Case& c : cases) {
    const Read read = readPairs(c.bytes);
    EXPECT_EQ(read.pairs, c.pairs) << c.what;
    EXPECT_EQ(read.end, c.end) << c.what;
    EXPECT_EQ(read.unterminated, c.unterminated) << c.what;
    // Holds for the rows that stop at a Ctrl-Z too, since finish() must hash the rest.
    EXPECT_EQ(read.tail.digest, digestOf(c.bytes)) << c.what;
    EXPECT_EQ(read.tail.ctrlZLine, c.ctrlZLine) << c.what;
    EXPECT_EQ(read.tail.nulInFirstLine, c.nulInFirstLine) << c.what;
  }
}

// The digest is of the file's bytes, not of its text: the mark and the UTF-16 bytes count, and
// the bytes past a Ctrl-Z or past the end of the list too, over many blocks.
TEST(BatchFile, DigestIsOfEveryByteOfTheFile) {
  // About 229,000 bytes, placed before the end of the list in some cases and behind a Ctrl-Z in
  // another, where only finish() can reach it.
  std::string longBatch;
  for (int i = 0; i < 20000; ++i) longBatch += "in" + std::to_string(i) + "\nout\n";
  const std::string cases[] = {
      "\xEF\xBB\xBF\x61\nb\n",  utf16Bytes(u"a\nb\n", true), longBatch,
      "a\nb\n\x1A" + longBatch, longBatch + "unterminated",
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(readPairs(bytes).tail.digest, digestOf(bytes)) << bytes.size();
  }
}

#ifndef _WIN32
// On Linux this file opens normally but reading at offset 0 fails, because nothing is mapped at
// that address. The failure must end the list as kReadError, not pass for an empty batch.
TEST(BatchFile, ReadFailureEndsTheListAndTheTail) {
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem here";
  BatchFile batch;
  ASSERT_EQ(batch.open("/proc/self/mem"), 0);
  tessmend::BatchPair pair;
  EXPECT_FALSE(batch.next(pair));
  EXPECT_EQ(batch.end(), BatchEnd::kReadError);
  EXPECT_NE(batch.error(), 0);
  const tessmend::BatchTail tail = batch.finish();
  EXPECT_NE(tail.error, 0);
  // The tail reports the same errno value that stopped the list.
  EXPECT_EQ(tail.error, batch.error());
}
#endif

}  // namespace
}  // namespace tessmend_test
