// How batch files become lines: byte order marks, UTF-16 in either order, and what a decoder
// meets at block ends and in broken text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_file.h"
#include "support/run_program.h"
#include "support/utf16_text.h"

namespace tessmend_test {
namespace {

using tessmend::BatchEncoding;
using tessmend::BatchFile;

struct Lines {
  BatchEncoding encoding = BatchEncoding::kBytes;
  std::vector<std::string> lines;  // every line readPath gave, the one it ended on last
  int lastResult = 0;
};

Lines readAll(const std::string& bytes) {
  TempFolder dir;
  const std::string path = dir / "batch.txt";
  writeBytes(path, bytes);
  BatchFile batch;
  int error = 0;
  Lines read;
  EXPECT_TRUE(batch.open(path, error));
  read.encoding = batch.encoding();
  std::string line;
  while ((read.lastResult = batch.readPath(line)) == 1) read.lines.push_back(line);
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
  const std::vector<std::string> meant = {
      "Gr\xC3\xB6\xC3\x9F"
      "e/z.dxf",
      "\xE5\x9B\xB3.dxf", ""};
  const std::u16string text = u"Gr\u00F6\u00DFe/z.dxf\r\n\u56F3.dxf\n";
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
  for (const Case& c : cases) {
    const Lines read = readAll(c.bytes);
    EXPECT_EQ(read.encoding, c.encoding) << c.what;
    EXPECT_EQ(read.lines, c.lines) << c.what;
    EXPECT_EQ(read.lastResult, 0) << c.what;
  }
}

// Characters of every UTF-8 length across the decoder's raw blocks and the stream's blocks.
TEST(BatchText, LongUtf16FileDecodesAcrossEveryBlockEnd) {
  std::u16string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 30000; ++i) {
    const std::u16string line = (i % 2 == 0 ? u"\u00E9\U0001F600" : u"\u56F3x") +
                                std::u16string(static_cast<std::size_t>(i % 7), u'a');
    text += line + u"\r\n";
    lines.push_back((i % 2 == 0 ? "\xC3\xA9\xF0\x9F\x98\x80" : "\xE5\x9B\xB3x") +
                    std::string(static_cast<std::size_t>(i % 7), 'a'));
  }
  lines.push_back("");
  for (bool bigEndian : {false, true}) {
    EXPECT_EQ(readAll(utf16Bytes(text, bigEndian)).lines, lines) << bigEndian;
  }
}

}  // namespace
}  // namespace tessmend_test
