// Batch files as editors save them: UTF-8 with and without a byte order mark, UTF-16 in either
// order, naming files whose names are not ASCII. The report and the files are the same bytes
// whatever the batch's encoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/report_text.h"
#include "support/run_program.h"
#include "support/utf16_text.h"

namespace tessmend_test {
namespace {

// Größe/zeichnung.dxf and 図面.dxf, and their outputs, in UTF-8 and in UTF-16.
const std::string kGerman =
    "Gr\xC3\xB6\xC3\x9F"
    "e/zeichnung.dxf";
const std::string kGermanOut =
    "Gr\xC3\xB6\xC3\x9F"
    "e/quads.dxf";
const std::string kJapanese = "\xE5\x9B\xB3\xE9\x9D\xA2.dxf";
const std::string kJapaneseOut = "\xE5\x9B\xB3\xE9\x9D\xA2-quads.dxf";
const std::u16string kBatch16 =
    u"Gr\u00F6\u00DFe/zeichnung.dxf\r\nGr\u00F6\u00DFe/quads.dxf\r\n\u56F3\u9762.dxf\r\n"
    u"\u56F3\u9762-quads.dxf\r\n";

TEST(Encoding, EveryBatchEncodingNamesTheSameFiles) {
  const std::string utf8 =
      kGerman + "\n" + kGermanOut + "\n" + kJapanese + "\n" + kJapaneseOut + "\n";
  const struct {
    const char* what;
    std::string batch;
  } cases[] = {
      {"UTF-8", utf8},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 LE", utf16Bytes(kBatch16, false)},
      {"UTF-16 BE", utf16Bytes(kBatch16, true)},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    std::filesystem::create_directory(std::filesystem::u8path(dir / "Gr\xC3\xB6\xC3\x9F"
                                                                    "e"));
    writeBytes(dir / kGerman, kSquare);
    writeBytes(dir / kJapanese, kSquare + kSquare);
    writeBytes(dir / "batch.txt", c.batch);
    RunResult result = runProgram(TESSMEND_EXE, {"batch.txt"}, dir.path());
    EXPECT_EQ(result.exitStatus, 0) << c.what;
    EXPECT_EQ(result.err, "") << c.what;
    EXPECT_TRUE(consoleToLf(result.out)) << c.what;
    EXPECT_EQ(result.out, kBanner + pairReport(kGerman, kGermanOut, 2) +
                              pairReport(kJapanese, kJapaneseOut, 4) + closing(2))
        << c.what;
    EXPECT_EQ(readBytes(dir / kGermanOut), writtenFile(kSquareQuad)) << c.what;
    EXPECT_EQ(readBytes(dir / kJapaneseOut), writtenFile(kSquareQuad + kSquareQuad)) << c.what;
  }
}

}  // namespace
}  // namespace tessmend_test
