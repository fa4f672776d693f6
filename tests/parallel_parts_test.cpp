// The pieces of tessmend-parallel that hold a split together: SHA-256, the records of a part
// report and the reader of a whole one, the command line, and the split of groups into parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/content_digest.h"
#include "batch/pair_run.h"
#include "batch/sha256.h"
#include "parallel/command_line.h"
#include "parallel/pair_groups.h"
#include "parallel/part_report.h"
#include "support/report_text.h"
#include "support/run_program.h"

namespace tessmend_test {
namespace {

namespace fs = std::filesystem;

using tessmend::PartScan;
using tessmend::RecordScan;

// Hashes `text` through update calls of `piece` bytes, the last one shorter where the length does
// not divide evenly: a million bytes by 63 take 15874 calls, the last of 1 byte. `piece` must be
// above 0, or the loop would not move on. An empty text skips the loop, so its digest comes from a
// hash that was given nothing.
std::string sha256(const std::string& text, std::size_t piece) {
  tessmend::Sha256 hash;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    hash.update(text.data() + at, std::min(piece, text.size() - at));
  }
  return hash.hexDigest();
}

TEST(Sha256, GivesTheStandardDigestsInPiecesOfAnySize) {
  struct Case {
    std::string message;
    const char* digest;
  };
  // FIPS 180-4's examples and the usual extra ones: the empty message, and a million a's.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The message lengths decide where the padding falls. SHA-256 adds one byte and an 8-byte
  // length, then fills up to a 64-byte block: the 56-byte message needs 65 bytes and spills into a
  // second block, while the 112-byte one, 48 bytes into its second block, still fits there.
  for (const Case& c : cases) {
    // The sizes stand around the 64-byte block: single bytes, one short of a block so that pieces
    // straddle its edge, exactly a block, 15 blocks and 40 bytes, and 1048576 bytes, which takes
    // even the longest message in one call.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64},
                                    std::size_t{1000}, std::size_t{1} << 20}) {
      // Leaves out one combination, the million-byte message a byte at a time, which would take a
      // million update calls.
      if (c.message.size() > 1000 && piece == 1) continue;
      // A failure names the message by its length, since the message itself can be a million
      // letters.
      EXPECT_EQ(sha256(c.message, piece), c.digest) << c.message.size() << " bytes by " << piece;
    }
  }
}

TEST(ContentDigest, GivesXxh3sDigestsInPiecesOfAnySize) {
  struct Case {
    std::string bytes;
    const char* digest;
  };
  // XXH3's published 128-bit digests, high half first.
  const Case cases[] = {
      {"", "99aa06d3014798d86001c324468d497f"},
      {"abc", "06b05ab6733a618578af5f94892f3950"},
  };
  // These known answers pin contentDigestOf itself; the loop further down then takes it as the
  // measure for digests built up in pieces.
  for (const Case& c : cases) EXPECT_EQ(tessmend::contentDigestOf(c.bytes), c.digest) << c.bytes;
  // Past the sizes at which XXH3 changes its way of mixing (16, 128, 240 bytes, its stripes).
  std::string bytes;
  // The cast keeps the low 8 bits. i * 7 alone would repeat every 256 bytes; i / 251 shifts the
  // pattern as it goes, so byte 0 is 0 but byte 256 is 1793, which is 1 modulo 256. Blocks that
  // were swapped or taken twice would then change the digest.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 + i / 251);
  // 17 and 241 lie one past two of those limits. 17, 241 and 1024 do not divide 5000 and so end in
  // a short piece: by 1024 there are four full pieces and one of 904 bytes. The last size gives
  // the whole text in one update.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{17}, std::size_t{241}, std::size_t{1024}, bytes.size()}) {
    tessmend::ContentDigest digest;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      digest.update(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    EXPECT_EQ(digest.hexDigest(), tessmend::contentDigestOf(bytes)) << piece;
  }
  EXPECT_TRUE(tessmend::isContentDigest(tessmend::contentDigestOf(bytes)));
  // Each of these two is wrong in one way: 31 digits are one too few though 'a' is a valid digit,
  // and 32 capitals have the right length but the wrong case.
  EXPECT_FALSE(tessmend::isContentDigest(std::string(31, 'a')));
  EXPECT_FALSE(tessmend::isContentDigest(std::string(32, 'A')));
}

// A pair's report lines, dropped: only its digests count here.
class NoLines final : public tessmend::ReportSink {
 public:
  void line(const std::string&) override {}
};

TEST(PairDigests, TellWhatAPairReadAndWrote) {
  TempFolder dir;
  // The second square lies after the Ctrl-Z, so a digest of only what the reading used would
  // differ from the digest of the whole file, which the case expects.
  const std::string ctrlZ = kSquare + "\x1a" + kSquare;  // read up to the Ctrl-Z
  writeBytes(dir / "square.dxf", kSquare);
  writeBytes(dir / "ctrl-z.dxf", ctrlZ);
  writeBytes(dir / "not-dxf.dxf", "x\n");
  // A block defined after its INSERT, past several read blocks: the reading goes back for it.
  const std::string face = "  0\n3DFACE\n 10\n1.5\n 11\n2.5\n 12\n3.5\n";
  // Whole faces of 35 bytes are added until the text reaches 400000 bytes: 11429 faces, 400015
  // bytes. They stand between the INSERT and the block it names.
  std::string faces;
  while (faces.size() < 400000) faces += face;
  writeBytes(dir / "later.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  2\nB\n" + faces +
                                    "  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB\n" +
                                    face + "  0\nENDBLK\n  0\nENDSEC\n  0\nEOF\n");
  writeBytes(dir / "kept.dxf", "old");
  fs::create_directory(dir / "folder");
  writeBytes(dir / "linked.dxf", "old");
  // Two names for one file. Replacing linked.dxf by renaming a new file over it would part the
  // names, which the comparison after the loop would show.
  fs::create_hard_link(dir / "linked.dxf", dir / "other-name.dxf");
  const std::string kept = tessmend::contentDigestOf("old");
  struct Case {
    const char* input;
    tessmend::Reading reading;
    const char* output;
    std::string read;     // "*": the whole input's digest
    std::string written;  // "*": the output's digest as it stands
  };
  const Case cases[] = {
      {"square.dxf", tessmend::Reading::scan, "a.dxf", "*", "*"},
      // The bytes after a Ctrl-Z are the file's too, though the reading stops there.
      {"ctrl-z.dxf", tessmend::Reading::scan, "b.dxf", "*", "*"},
      // A drawing that is not DXF leaves the output that was there as it was.
      {"not-dxf.dxf", tessmend::Reading::codes, "kept.dxf", "*", ""},
      // Each byte is digested once, in order, though the reading read some twice.
      {"later.dxf", tessmend::Reading::codes, "f.dxf", "*", "*"},
      {"missing.dxf", tessmend::Reading::scan, "c.dxf", "", ""},
      {"square.dxf", tessmend::Reading::scan, "none/d.dxf", "", ""},
      {"square.dxf", tessmend::Reading::scan, "square.dxf", "", ""},
      {"folder", tessmend::Reading::scan, "e.dxf", "", ""},
      // An output with two names is written in place.
      {"square.dxf", tessmend::Reading::scan, "linked.dxf", "*", "*"},
  };
  // The cases share one folder and run in this order. square.dxf is the input of four of them, so
  // what one case leaves there is what the later ones read.
  for (const Case& c : cases) {
    tessmend::RunSettings run;
    run.reading = c.reading;
    // "x" is neither empty nor a digest, so a pair that fails early passes only if runPair has
    // cleared both fields, not merely left them alone.
    tessmend::PairDigests digests{"x", "x"};
    NoLines lines;
    tessmend::runPair(run, nullptr, dir / c.input, dir / c.output, lines, &digests);
    // The input's digest is taken after the run. That holds because no case with "*" here writes
    // over its own input; the one that names square.dxf twice expects an empty digest.
    const std::string read =
        c.read == "*" ? tessmend::contentDigestOf(readBytes(dir / c.input)) : c.read;
    const std::string written =
        c.written == "*" ? tessmend::contentDigestOf(readBytes(dir / c.output)) : c.written;
    EXPECT_EQ(digests.input, read) << c.input << " to " << c.output;
    EXPECT_EQ(digests.output, written) << c.input << " to " << c.output;
  }
  // Holds only if the file behind both names was written. Had linked.dxf become a new file,
  // other-name.dxf would still be "old".
  EXPECT_EQ(readBytes(dir / "other-name.dxf"), readBytes(dir / "linked.dxf"));
  EXPECT_EQ(readBytes(dir / "kept.dxf"), "old");
  EXPECT_EQ(tessmend::contentDigestOf(readBytes(dir / "kept.dxf")), kept);
}

TEST(PartRecords, ScanStopsAfterARecordOrAtWhatIsWrong) {
  struct Case {
    std::string text;
    std::size_t from;
    RecordScan scan;
    // Where the scan ended: just past the LF that closes a record, at the end of the text when it
    // is cut or has no more, or at the first byte that does not fit.
    std::size_t stop;
    std::string tag;
    std::string payload;
  };
  const Case cases[] = {
      {"line 3\nab\n\nnext", 0, RecordScan::kRecord, 11, "line", "ab\n"},
      {"xx" + tessmend::recordText("end", ""), 2, RecordScan::kRecord, 9, "end", ""},
      // The payload is any bytes, LF and NUL too; only its length ends it.
      {std::string("line 4\n\n\0\r\n\n", 12), 0, RecordScan::kRecord, 12, "line",
       std::string("\n\0\r\n", 4)},
      {"line 3\nab\n", 10, RecordScan::kNoMore, 10, "", ""},
      // Cut in the tag, in the length, before the payload's end, before its LF.
      {"lin", 0, RecordScan::kCut, 3, "", ""},
      {"line 1", 0, RecordScan::kCut, 6, "", ""},
      {"line 3\nab", 0, RecordScan::kCut, 9, "", ""},
      {"line 3\nabc", 0, RecordScan::kCut, 10, "", ""},
      // A byte that no record has where it stands.
      {"Line 1\na\n", 0, RecordScan::kMalformed, 0, "", ""},
      {" 1\na\n", 0, RecordScan::kMalformed, 0, "", ""},
      {"line\n1\na\n", 0, RecordScan::kMalformed, 4, "", ""},
      {"line \na\n", 0, RecordScan::kMalformed, 5, "", ""},
      {"line 01\na\n", 0, RecordScan::kMalformed, 6, "", ""},
      {"line 1x\na\n", 0, RecordScan::kMalformed, 6, "", ""},
      {"line 1\nab\n", 0, RecordScan::kMalformed, 8, "", ""},
      {"abcdefghijklmnopq 0\n\n", 0, RecordScan::kMalformed, 16, "", ""},
  };
  for (const Case& c : cases) {
    tessmend::ReportRecord record;
    // No case stops at 999, so a scan that leaves `stop` unset fails.
    std::size_t stop = 999;
    EXPECT_EQ(tessmend::scanRecord(c.text, c.from, record, stop), c.scan) << c.text;
    EXPECT_EQ(stop, c.stop) << c.text;
    if (c.scan == RecordScan::kRecord) {
      EXPECT_EQ(record.tag, c.tag) << c.text;
      EXPECT_EQ(record.payload, c.payload) << c.text;
    }
  }
}

// Has the form of a SHA-256 digest, 64 lower-case hex digits. scanPartReport is given no batch to
// compare it with, so any digest of that form serves.
const std::string kHash = std::string(64, 'c');

// A part report of `body` records between its part record and its count.
std::string partReport(const std::string& body, const std::string& count = "1",
                       const std::string& part = "2/3",
                       const std::string& options = "read=scan extra-face=0") {
  using tessmend::recordText;
  // The records must keep this order, since the scan refuses a report whose batch, part or options
  // record is not in its place. The defaults make part 2 of 3 with one completed pair.
  const std::string text = std::string(tessmend::kPartReportMagic) + recordText("batch", kHash) +
                           recordText("part", part) + recordText("options", options) + body +
                           recordText("count", count);
  // The digest covers everything from the first line through the count. It is worked out after the
  // parameters are put in, so a report with a wrong record still matches its digest and is refused
  // for that record, not as altered.
  return text + tessmend::closingRecords(tessmend::contentDigestOf(text));
}

// The flow record of a pair that read nothing and wrote nothing.
const std::string kNoFlow = tessmend::recordText("flow", "0 - 0 -");

TEST(PartReport, ReadsEveryRecordOfACompleteReport) {
  using tessmend::recordText;
  // Pair numbers are the batch's, so a part may hold 2 and 5 with a gap between. The count stays
  // at its default of 1 because it counts completed pairs, and pair 5 is marked 0. The lines come
  // back as string_views, which own no text, so the report's bytes are kept in a named string
  // while they are compared.
  const std::string bytes =
      partReport(recordText("pair", "2 1") + recordText("line", "Rebuilding quads for a...") +
                 recordText("line", "") + kNoFlow + recordText("pair", "5 0") +
                 recordText("line", "Cannot open b\n") + kNoFlow);
  tessmend::PartReport report;
  std::size_t stop = 0;
  ASSERT_EQ(tessmend::scanPartReport(bytes, report, stop), PartScan::kComplete);
  EXPECT_EQ(stop, bytes.size());
  EXPECT_EQ(report.batchHash, kHash);
  EXPECT_EQ(report.part, 2u);
  EXPECT_EQ(report.parts, 3u);
  EXPECT_EQ(report.reading, tessmend::Reading::scan);
  EXPECT_FALSE(report.extraFace);
  EXPECT_EQ(report.completed, 1);
  // Stops the test here if a pair is lost, before the lines below index into the list.
  ASSERT_EQ(report.pairs.size(), 2u);
  EXPECT_EQ(report.pairs[0].number, 2u);
  EXPECT_TRUE(report.pairs[0].completed);
  EXPECT_EQ(report.pairs[0].lines,
            (std::vector<std::string_view>{"Rebuilding quads for a...", ""}));
  EXPECT_EQ(report.pairs[1].number, 5u);
  EXPECT_FALSE(report.pairs[1].completed);
  EXPECT_EQ(report.pairs[1].lines, (std::vector<std::string_view>{"Cannot open b\n"}));
}

// The pairing and the layers are recorded only where they are not the defaults, so that a part
// run without them is recorded as ever.
TEST(PartReport, RecordsTheOptionsThatChangeTheOutputs) {
  using tessmend::Pairing;
  using tessmend::Reading;
  struct Case {
    Reading reading;
    bool extraFace;
    const char* text;
    Pairing pairing = Pairing::inTwos;
    bool keepLayers = false;
  };
  const Case cases[] = {
      {Reading::scan, false, "read=scan extra-face=0"},
      {Reading::scan, true, "read=scan extra-face=1"},
      {Reading::codes, false, "read=codes extra-face=0"},
      {Reading::codes, true, "read=codes extra-face=1"},
      {Reading::scan, true, "read=scan extra-face=1 pairing=shared-edge", Pairing::sharedEdge},
      {Reading::codes, false, "read=codes extra-face=0 keep-layers=1", Pairing::inTwos, true},
      {Reading::codes, true, "read=codes extra-face=1 pairing=shared-edge keep-layers=1",
       Pairing::sharedEdge, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessmend::optionsText(c.reading, c.extraFace, c.pairing, c.keepLayers), c.text);
    // The form with two arguments must agree with the full one wherever the other two options are
    // at their defaults.
    if (c.pairing == Pairing::inTwos && !c.keepLayers) {
      EXPECT_EQ(tessmend::optionsText(c.reading, c.extraFace), c.text);
    }
    tessmend::PartReport report;
    std::size_t stop = 0;
    // Takes the text back through a report, so writing and reading the options are held to the
    // same spelling. The empty body and the count of 0 also show that a part with no pairs is
    // complete.
    ASSERT_EQ(tessmend::scanPartReport(partReport("", "0", "1/1", c.text), report, stop),
              PartScan::kComplete)
        << c.text;
    EXPECT_EQ(report.reading, c.reading) << c.text;
    EXPECT_EQ(report.extraFace, c.extraFace) << c.text;
    EXPECT_EQ(report.pairing, c.pairing) << c.text;
    EXPECT_EQ(report.keepLayers, c.keepLayers) << c.text;
  }
}

TEST(PartReport, TellsWhatIsWrongAndWhere) {
  using tessmend::recordText;
  const std::string magic(tessmend::kPartReportMagic);
  const std::string pair = recordText("pair", "1 1") + kNoFlow;
  const std::string complete = partReport(pair);
  // Offsets come from the records' own sizes. The batch record takes 74 bytes, the part record 11
  // and the options record 34, so `body` is 119 bytes past the first line; the pair and its flow
  // take 11 and 15, which puts `count` 26 further on.
  const std::size_t partAt = magic.size() + recordText("batch", kHash).size();
  const std::size_t optionsAt = partAt + recordText("part", "2/3").size();
  const std::size_t body = optionsAt + recordText("options", "read=scan extra-face=0").size();
  const std::size_t count = body + pair.size();
  struct Case {
    const char* what;
    std::string bytes;
    PartScan scan;
    // A cut report stops at its end, and a record with broken syntax at the offending byte. A
    // well-formed record with wrong contents or in the wrong place is reported at its first byte,
    // and a digest that does not match at the start of the digest record.
    std::size_t stop;
  };
  // Some faults show only at the next record: a pair without its flow is found at the count
  // record, which then stands 15 bytes earlier. For the changed payload, body + 18 skips the pair
  // record's 11 bytes and the 7 of the flow record's tag and length, so the flow's first digit
  // changes and no length does.
  const Case cases[] = {
      {"nothing written", "", PartScan::kCutShort, 0},
      {"cut in the first line", magic.substr(0, 9), PartScan::kCutShort, 9},
      {"another file", "0\r\nSECTION\r\n", PartScan::kNotPartReport, 0},
      {"no end record", complete.substr(0, complete.size() - 6), PartScan::kCutShort,
       complete.size() - 6},
      {"cut inside a line record",
       complete.substr(0, body) + pair + recordText("line", "Rebuilding").substr(0, 12),
       PartScan::kCutShort, body + pair.size() + 12},
      {"bytes after the end", complete + "x", PartScan::kMalformed, complete.size()},
      {"a record after the end", complete + recordText("end", ""), PartScan::kMalformed,
       complete.size()},
      {"a broken length", complete.substr(0, body) + "pair 03\n1 1\n", PartScan::kMalformed,
       body + 6},
      {"no batch record first", magic + recordText("part", "2/3"), PartScan::kMalformed,
       magic.size()},
      {"a batch hash in capitals", magic + recordText("batch", std::string(64, 'C')),
       PartScan::kMalformed, magic.size()},
      {"part 0", partReport(pair, "1", "0/3"), PartScan::kMalformed, partAt},
      {"part beyond the count", partReport(pair, "1", "4/3"), PartScan::kMalformed, partAt},
      {"no options record", magic + recordText("batch", kHash) + recordText("part", "2/3") + pair,
       PartScan::kMalformed, optionsAt},
      {"an unknown reading", partReport(pair, "1", "2/3", "read=other extra-face=0"),
       PartScan::kMalformed, optionsAt},
      {"options in another order", partReport(pair, "1", "2/3", "extra-face=0 read=scan"),
       PartScan::kMalformed, optionsAt},
      {"an extra face neither on nor off", partReport(pair, "1", "2/3", "read=codes extra-face=2"),
       PartScan::kMalformed, optionsAt},
      // The pairing and the layers only where they are not the defaults, and in their order.
      {"the default pairing spelt out",
       partReport(pair, "1", "2/3", "read=codes extra-face=0 pairing=in-twos"),
       PartScan::kMalformed, optionsAt},
      {"layers not kept spelt out",
       partReport(pair, "1", "2/3", "read=codes extra-face=0 keep-layers=0"), PartScan::kMalformed,
       optionsAt},
      {"an unknown pairing", partReport(pair, "1", "2/3", "read=codes extra-face=0 pairing=shared"),
       PartScan::kMalformed, optionsAt},
      {"the layers before the pairing",
       partReport(pair, "1", "2/3", "read=codes extra-face=0 keep-layers=1 pairing=shared-edge"),
       PartScan::kMalformed, optionsAt},
      {"a line before any pair", partReport(recordText("line", "x"), "0"), PartScan::kMalformed,
       body},
      {"pair 0", partReport(recordText("pair", "0 1")), PartScan::kMalformed, body},
      {"a pair neither done nor not", partReport(recordText("pair", "1 2")), PartScan::kMalformed,
       body},
      {"a count that is not the pairs done", partReport(pair, "2"), PartScan::kMalformed, count},
      {"an unknown record", partReport(recordText("note", "x") + pair), PartScan::kMalformed, body},
      // What each pair read and wrote: one flow record, after its lines.
      {"a pair without its flow", partReport(recordText("pair", "1 1")), PartScan::kMalformed,
       count - kNoFlow.size()},
      {"a flow before any pair", partReport(kNoFlow + pair), PartScan::kMalformed, body},
      {"two flows", partReport(pair + kNoFlow), PartScan::kMalformed, count},
      {"a line after the flow", partReport(pair + recordText("line", "x")), PartScan::kMalformed,
       count},
      {"a digest in capitals",
       partReport(recordText("pair", "1 1") + recordText("flow", "1 " + std::string(32, 'A') +
                                                                  " 2 -")),
       PartScan::kMalformed, body + recordText("pair", "1 1").size()},
      {"a digest too short",
       partReport(recordText("pair", "1 1") + recordText("flow", "1 " + std::string(31, 'a') +
                                                                  " 2 -")),
       PartScan::kMalformed, body + recordText("pair", "1 1").size()},
      {"a file number missing", partReport(recordText("pair", "1 1") + recordText("flow", "- ? 2 -")),
       PartScan::kMalformed, body + recordText("pair", "1 1").size()},
      {"a field too many",
       partReport(recordText("pair", "1 1") + recordText("flow", "1 ? 2 - 3")),
       PartScan::kMalformed, body + recordText("pair", "1 1").size()},
      // A byte changed where the report stays well formed.
      {"a changed payload", partReport(recordText("pair", "1 1") + recordText("flow", "1 ? 2 -"))
                                .replace(body + 18, 1, "3"),
       PartScan::kAltered, count + recordText("count", "1").size()},
      {"a digest record changed", [&] {
         std::string bytes = complete;
         // The end record takes the last 7 bytes, so the tenth from the end falls in the digest
         // record before it, and the report still ends as a complete one does.
         bytes[complete.size() - 10] ^= 1;
         return bytes;
       }(), PartScan::kAltered, count + recordText("count", "1").size()},
  };
  for (const Case& c : cases) {
    tessmend::PartReport report;
    std::size_t stop = 999;
    EXPECT_EQ(tessmend::scanPartReport(c.bytes, report, stop), c.scan) << c.what;
    EXPECT_EQ(stop, c.stop) << c.what;
  }
}

TEST(ParallelCommandLine, TakesItsOptionsBeforeTessmendsCommandLine) {
  using tessmend::ParallelMode;
  struct Case {
    std::vector<const char*> args;  // after the program name
    ParallelMode mode;
    // 0 stands for no -j on the command line; a 0 given there is refused, so the two cannot be
    // confused.
    std::size_t jobs;
    std::size_t part;
    std::size_t parts;
    std::size_t tessmendArgs;  // with the program name
  };
  // -j takes 1 to 1024 and --part a number from 1 up to a count of at most 100000, both without
  // leading zeros and at most once. The twenty nines do not fit in 64 bits and must be refused,
  // not wrapped. Too many paths are passed on in a plain run but refused with --part, and --merge
  // needs at least one report after the batch.
  const Case cases[] = {
      {{"b"}, ParallelMode::kRun, 0, 0, 0, 2},
      {{"-a", "b"}, ParallelMode::kRun, 0, 0, 0, 3},
      // tessmend's own command line decides about its argument count, as tessmend does.
      {{}, ParallelMode::kRun, 0, 0, 0, 1},
      {{"-j", "3", "a", "b", "c"}, ParallelMode::kRun, 3, 0, 0, 4},
      {{"-j", "1024", "b"}, ParallelMode::kRun, 1024, 0, 0, 2},
      {{"-j", "4", "--part", "2/5", "-a", "b"}, ParallelMode::kPart, 4, 2, 5, 3},
      {{"--part", "1/1", "-j", "2", "b"}, ParallelMode::kPart, 2, 1, 1, 2},
      {{"--part", "100000/100000", "b"}, ParallelMode::kPart, 0, 100000, 100000, 2},
      {{"--merge", "b", "p1", "p2"}, ParallelMode::kMerge, 0, 0, 0, 0},
      // The tool's own options misused.
      {{"-j"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"-j", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"-j", "0", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"-j", "04", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"-j", "-4", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"-j", "1025", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"-j", "99999999999999999999", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"-j", "2", "-j", "2", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"--part", "0/3", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"--part", "4/3", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"--part", "1/100001", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"--part", "1-3", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"--part", "1/3"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"--part", "1/3", "a", "b", "c"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"--part", "1/3", "--part", "2/3", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
      {{"--merge", "b"}, ParallelMode::kBadUsage, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The first element stands for the program name, as in main. No null pointer closes this list,
    // so the reader has to keep to the count it is given.
    std::vector<const char*> argv = {"tessmend-parallel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const char* arg : c.args) line += std::string(" ") + arg;
    const tessmend::ParallelCommand command =
        tessmend::readParallelCommand(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(command.mode, c.mode) << line;
    // Nothing beyond the mode is checked for bad usage; the zeros in those rows are only filler.
    if (command.mode == ParallelMode::kBadUsage) continue;
    EXPECT_EQ(command.jobs, c.jobs) << line;
    EXPECT_EQ(command.part, c.part) << line;
    EXPECT_EQ(command.parts, c.parts) << line;
    if (command.mode == ParallelMode::kMerge) {
      // These values belong to the one merge case in the table. Another merge row would need its
      // expected paths in Case.
      EXPECT_EQ(command.batchPath, "b");
      EXPECT_EQ(command.reportPaths, (std::vector<std::string>{"p1", "p2"}));
    } else {
      EXPECT_EQ(command.tessmendArgs.size(), c.tessmendArgs) << line;
      // What is passed on ends with the last argument given. Without arguments that is the program
      // name itself, the single entry left.
      EXPECT_EQ(command.tessmendArgs.back(), argv.back()) << line;
    }
  }
}

// Groups are handed out in their order, each to the part with the fewest pairs so far and, among
// equals, to the first. A group is not split, so its pairs stay in one part.
TEST(PairGroups, PartsTakeWholeGroupsLightestFirst) {
  // Groups of 3, 1, 1, 2, 1 pairs over two and over seven parts.
  const tessmend::PairGroups groups = {{0, 1, 2}, {3}, {4}, {5, 6}, {7}};
  struct Case {
    // Parts count from 1, while the pairs inside the groups count from 0.
    std::size_t part;
    std::size_t parts;
    tessmend::PairGroups expected;
  };
  // Over two parts: {0, 1, 2} gives part 1 three pairs, then {3}, {4} and {5, 6} go to part 2,
  // which holds 0, 1 and 2 when they arrive and 4 afterwards; {7} returns to part 1. Over three,
  // {5, 6} meets parts 2 and 3 with one pair each and goes to part 2. Seven parts outnumber the
  // five groups, so part 6 is empty.
  const Case cases[] = {
      {1, 1, groups},
      {1, 2, {{0, 1, 2}, {7}}},
      {2, 2, {{3}, {4}, {5, 6}}},
      {1, 3, {{0, 1, 2}}},
      {2, 3, {{3}, {5, 6}}},
      {3, 3, {{4}, {7}}},
      {5, 7, {{7}}},
      {6, 7, {}},
  };
  for (const Case& c : cases) {
    // A call gets nothing but the groups, its own number and the count, so parts run apart from
    // each other must reach the same split on their own. A tie settled differently in one of them
    // would leave a group out or convert it twice.
    EXPECT_EQ(tessmend::groupsOfPart(groups, c.part, c.parts), c.expected)
        << c.part << " of " << c.parts;
  }
}

}  // namespace
}  // namespace tessmend_test
