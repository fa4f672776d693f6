// The report of one part of a batch, as `--part` writes it and `--merge` reads it back.
//
// A part report starts with the line kPartReportMagic, then holds records, each
//   TAG SP LENGTH LF PAYLOAD LF
// with TAG in small letters, LENGTH the payload's size in decimal and PAYLOAD any bytes, so that a
// report line holds any byte a path may. The records come in this order: `batch` (the SHA-256 of
// the batch file's bytes, 64 hexadecimal digits), `part` ("I/K"), `options` (what changes the
// outputs: "read=MODE extra-face=F", MODE `scan` or `codes` and F 1 or 0, then " pairing=RULE"
// where the pairing is not in twos and " keep-layers=1" where layers are kept), then for each pair
// run, in batch order, `pair` ("N C": its number N from 1 and C, 1 if it completed, else 0)
// followed by a `line` for each of its report lines and one `flow` ("IF R OF W": the numbers of the
// files it read and wrote, as the part told them apart, and what it read and wrote of them: a
// content digest, "-" for nothing, "?" for what is not known; see PairDigests), then `count` (how
// many pairs completed), `digest` (the content digest of every byte before it) and `end`, empty,
// written once the part ran to its end.
#pragma once

#include <tessmend/convert.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tessmend {

constexpr std::string_view kPartReportMagic = "tessmend-parallel part report 3\n";

// The first line of the reports of earlier versions: the first did not record their options, the
// second neither what their pairs read and wrote nor a digest of their records.
constexpr std::string_view kOptionlessPartReportMagic = "tessmend-parallel part report 1\n";
constexpr std::string_view kFlowlessPartReportMagic = "tessmend-parallel part report 2\n";

// The payload of the `options` record, the reading named as readingName names it and the
// pairing as pairingName does; the default pairing and keepLayers off add nothing, so that a
// part of a run without them is recorded as before they were.
std::string optionsText(Reading reading, bool extraFace, Pairing pairing = Pairing::inTwos,
                        bool keepLayers = false);

// The text of one record.
std::string recordText(std::string_view tag, std::string_view payload);

// The last two records of a part report: `digest`, with `digest` the content digest of every
// byte before it, and `end`.
std::string closingRecords(std::string_view digest);

// A number as readCount reads it.
struct Count {
  bool valid = false;
  std::uint64_t value = 0;
};

// Reads a whole decimal number from `text`: digits only, no leading zero but in "0", at most
// `limit`. Not valid for anything else.
Count readCount(std::string_view text, std::uint64_t limit);

// The largest part count a split may have.
constexpr std::uint64_t kMaxParts = 100000;

// A part of a split as readPartText reads it: part `part` of `parts`.
struct PartNumber {
  bool valid = false;
  std::size_t part = 0;
  std::size_t parts = 0;
};

// Reads "I/K", part I of K, with 1 <= I <= K <= kMaxParts, from the whole of `text`. Not valid
// for anything else.
PartNumber readPartText(std::string_view text);

struct ReportRecord {
  std::string_view tag;
  std::string_view payload;
};

enum class RecordScan {
  kRecord,     // a whole record
  kNoMore,     // `from` is the end of the text
  kCut,        // the text ends inside the record
  kMalformed,  // a byte that no record has there
};

// Reads the record that starts at `from` in `text`. Sets `stop` to the end of the record read,
// to the end of the text for kNoMore and kCut, or to the offending byte for kMalformed.
RecordScan scanRecord(std::string_view text, std::size_t from, ReportRecord& record,
                      std::size_t& stop);

// The payload of a `flow` record: what a pair read from file `inputFile` and wrote to file
// `outputFile`, each a content digest, "" for nothing or kUnknownContent.
std::string flowText(std::size_t inputFile, std::string_view input, std::size_t outputFile,
                     std::string_view output);

// One pair as a part report gives it; its lines and digests are views of the report's bytes.
struct RecordedPair {
  std::size_t number = 0;  // from 1, in batch order
  bool completed = false;
  std::vector<std::string_view> lines;
  std::size_t inputFile = 0;  // 0: no file
  std::string_view input;     // a content digest, "" for nothing read, or "?"
  std::size_t outputFile = 0;
  std::string_view output;  // a content digest, "" for nothing written, or "?"
};

struct PartReport {
  std::string batchHash;
  std::size_t part = 0;
  std::size_t parts = 0;
  Reading reading = Reading::scan;
  bool extraFace = false;
  Pairing pairing = Pairing::inTwos;
  bool keepLayers = false;
  std::vector<RecordedPair> pairs;
  std::int64_t completed = 0;
};

enum class PartScan {
  kComplete,       // every record, up to and with `end`, and nothing after it
  kNotPartReport,  // it does not start with kPartReportMagic
  kCutShort,       // it ends before its `end` record, or inside a record
  kMalformed,      // a record that is not what its place asks for
  kAltered,        // whole, but its records are not those its digest was taken of
};

// Reads a part report from the whole of `bytes` into `report`. Sets `stop` to the end of the
// text when complete or cut short, to the `digest` record when altered, and otherwise to the
// first byte of what is wrong.
PartScan scanPartReport(std::string_view bytes, PartReport& report, std::size_t& stop);

}  // namespace tessmend
