#include "parallel/part_report.h"

#include <cassert>
#include <limits>

#include "batch/content_digest.h"
#include "batch/pair_run.h"
#include "dxf/conversion.h"

namespace tessmend {
namespace {

// Payload sizes beyond this are not a report's; it also keeps the sum below overflow.
constexpr std::uint64_t kMaxPayload = std::uint64_t{1} << 40;
// A tag of 16 letters passes; a 17th stands where the space is due and makes the record malformed.
constexpr std::size_t kMaxTag = 16;
constexpr std::size_t kHashDigits = 64;

bool isHexDigest(std::string_view text) {
  if (text.size() != kHashDigits) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// "N C" with N >= 1 and C 0 or 1.
bool readPairPayload(std::string_view text, RecordedPair& pair) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return false;
  const Count number = readCount(text.substr(0, space), std::numeric_limits<std::size_t>::max());
  if (!number.valid || number.value == 0) return false;
  const std::string_view completed = text.substr(space + 1);
  if (completed != "0" && completed != "1") return false;
  pair.number = static_cast<std::size_t>(number.value);
  pair.completed = completed == "1";
  return true;
}

// A digest as a `flow` record gives it: "-" for nothing.
bool readFlowDigest(std::string_view text, std::string_view& digest) {
  if (text == "-") {
    digest = std::string_view();
    return true;
  }
  digest = text;
  return text == kUnknownContent || isContentDigest(text);
}

// "IF R OF W", as flowText writes it.
bool readFlowPayload(std::string_view text, RecordedPair& pair) {
  std::string_view fields[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t space = i < 3 ? text.find(' ') : text.size();
    if (space == std::string_view::npos) return false;
    fields[i] = text.substr(0, space);
    text.remove_prefix(i < 3 ? space + 1 : space);
  }
  constexpr std::uint64_t kMaxFile = std::numeric_limits<std::size_t>::max();
  const Count inputFile = readCount(fields[0], kMaxFile);
  const Count outputFile = readCount(fields[2], kMaxFile);
  if (!inputFile.valid || !readFlowDigest(fields[1], pair.input) || !outputFile.valid ||
      !readFlowDigest(fields[3], pair.output)) {
    return false;
  }
  pair.inputFile = static_cast<std::size_t>(inputFile.value);
  pair.outputFile = static_cast<std::size_t>(outputFile.value);
  return true;
}

// Reads the payload of an `options` record, exactly as optionsText writes it.
bool readOptionsPayload(std::string_view text, PartReport& report) {
  for (const Reading reading : kReadings) {
    for (const Pairing pairing : kPairings) {
      for (const bool extraFace : {false, true}) {
        for (const bool keepLayers : {false, true}) {
          if (text != optionsText(reading, extraFace, pairing, keepLayers)) continue;
          report.reading = reading;
          report.extraFace = extraFace;
          report.pairing = pairing;
          report.keepLayers = keepLayers;
          return true;
        }
      }
    }
  }
  return false;
}

// The records' order: batch, part, options, then pairs with their lines and flow, count,
// digest, end.
enum class NextRecord { kBatch, kPart, kOptions, kBody, kDigest, kEnd, kNothing };

// Where a reading of a part report stands.
struct ReportReading {
  // Stays at kBody until `count` comes, so a report without pairs is accepted.
  NextRecord next = NextRecord::kBatch;
  std::int64_t completed = 0;  // the pairs recorded as completed so far
  bool flowDue = false;        // the last pair's `flow` record has not come yet
};

// Takes `record`, one of the body's, into `report` if it is what its place there asks for, and
// moves `reading` on; false when it is not.
bool takeBodyRecord(const ReportRecord& record, ReportReading& reading, PartReport& report) {
  if (record.tag == "pair") {
    if (reading.flowDue) return false;
    reading.flowDue = true;
    report.pairs.emplace_back();
    const bool fits = readPairPayload(record.payload, report.pairs.back());
    if (report.pairs.back().completed) ++reading.completed;
    return fits;
  }
  if (record.tag == "line") {
    if (!reading.flowDue) return false;
    report.pairs.back().lines.emplace_back(record.payload);
    return true;
  }
  if (record.tag == "flow") {
    if (!reading.flowDue) return false;
    reading.flowDue = false;
    return readFlowPayload(record.payload, report.pairs.back());
  }
  if (record.tag == "count") {
    if (reading.flowDue) return false;
    reading.next = NextRecord::kDigest;
    report.completed = reading.completed;
    const Count count = readCount(record.payload, std::numeric_limits<std::int64_t>::max());
    return count.valid && static_cast<std::int64_t>(count.value) == reading.completed;
  }
  return false;
}

// Takes `record` into `report` if it is what its place asks for, and moves `reading` on;
// false when it is not.
bool takeRecord(const ReportRecord& record, ReportReading& reading, PartReport& report) {
  switch (reading.next) {
    case NextRecord::kBatch:
      reading.next = NextRecord::kPart;
      report.batchHash = std::string(record.payload);
      return record.tag == "batch" && isHexDigest(record.payload);
    case NextRecord::kPart:
      reading.next = NextRecord::kOptions;
      {
        const PartNumber part = readPartText(record.payload);
        report.part = part.part;
        report.parts = part.parts;
        return record.tag == "part" && part.valid;
      }
    case NextRecord::kOptions:
      reading.next = NextRecord::kBody;
      return record.tag == "options" && readOptionsPayload(record.payload, report);
    case NextRecord::kBody:
      return takeBodyRecord(record, reading, report);
    case NextRecord::kDigest:
      reading.next = NextRecord::kEnd;
      return record.tag == "digest" && isContentDigest(record.payload);
    case NextRecord::kEnd:
      reading.next = NextRecord::kNothing;
      return record.tag == "end" && record.payload.empty();
    case NextRecord::kNothing:
      break;
  }
  return false;
}

// A report's `digest` record: where it starts, and the digest it gives.
struct DigestRecord {
  std::size_t at = 0;
  std::string_view digest;
};

// How a report whose `end` record has been read ends, `scan` telling what follows it at `at`.
PartScan scanAfterEnd(std::string_view bytes, RecordScan scan, std::size_t at, DigestRecord digest,
                      std::size_t& stop) {
  stop = at;
  if (scan != RecordScan::kNoMore) return PartScan::kMalformed;
  // Only a whole report is held to its digest: one cut short says so, whatever it holds.
  if (digest.digest != contentDigestOf(bytes.substr(0, digest.at))) {
    stop = digest.at;
    return PartScan::kAltered;
  }
  return PartScan::kComplete;
}

}  // namespace

std::string optionsText(Reading reading, bool extraFace, Pairing pairing, bool keepLayers) {
  std::string text =
      std::string("read=") + readingName(reading) + " extra-face=" + (extraFace ? "1" : "0");
  if (pairing != Pairing::inTwos) text += std::string(" pairing=") + pairingName(pairing);
  if (keepLayers) text += " keep-layers=1";
  return text;
}

std::string flowText(std::size_t inputFile, std::string_view input, std::size_t outputFile,
                     std::string_view output) {
  // An empty digest would leave a field empty; "-" keeps all four visible.
  const auto digest = [](std::string_view text) {
    return text.empty() ? std::string("-") : std::string(text);
  };
  return std::to_string(inputFile) + " " + digest(input) + " " + std::to_string(outputFile) + " " +
         digest(output);
}

// The length leaves out both line feeds: tag `part` with "1/4" gives "part 3", LF, "1/4", LF. As
// the reader goes by length, a payload may itself hold line feeds.
std::string recordText(std::string_view tag, std::string_view payload) {
  std::string text(tag);
  text += ' ';
  text += std::to_string(payload.size());
  text += '\n';
  text += payload;
  text += '\n';
  return text;
}

std::string closingRecords(std::string_view digest) {
  assert(isContentDigest(digest));
  return recordText("digest", digest) + recordText("end", "");
}

PartNumber readPartText(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return {};
  const Count i = readCount(text.substr(0, slash), kMaxParts);
  const Count k = readCount(text.substr(slash + 1), kMaxParts);
  if (!i.valid || !k.valid || i.value == 0 || i.value > k.value) return {};
  return {true, static_cast<std::size_t>(i.value), static_cast<std::size_t>(k.value)};
}

Count readCount(std::string_view text, std::uint64_t limit) {
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return {};
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return {};
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (number > (limit - digit) / 10) return {};
    number = number * 10 + digit;
  }
  return {true, number};
}

RecordScan scanRecord(std::string_view text, std::size_t from, ReportRecord& record,
                      std::size_t& stop) {
  std::size_t at = from;
  if (at >= text.size()) {
    stop = text.size();
    return RecordScan::kNoMore;
  }
  // Each byte of the head is checked as it comes, so a cut head is told from a wrong one.
  const auto cut = [&] {
    stop = text.size();
    return RecordScan::kCut;
  };
  const auto malformed = [&] {
    stop = at;
    return RecordScan::kMalformed;
  };
  while (at < text.size() && text[at] >= 'a' && text[at] <= 'z' && at - from < kMaxTag) ++at;
  // The letters may still begin a good tag: "pai" at the end of the text is cut, "pai7" is
  // malformed at the 7.
  if (at == text.size()) return cut();
  if (at == from || text[at] != ' ') return malformed();
  const std::size_t tagEnd = at++;
  const std::size_t lengthStart = at;
  std::uint64_t length = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // "0" is a length but "03" is malformed at the 3. The bound is tested before the
    // multiplication below.
    if ((at > lengthStart && text[lengthStart] == '0') || length > kMaxPayload / 10) {
      return malformed();
    }
    length = length * 10 + static_cast<std::uint64_t>(text[at] - '0');
    ++at;
  }
  if (at == text.size()) return cut();
  if (at == lengthStart || text[at] != '\n') return malformed();
  ++at;
  // Equality is a cut too, because the line feed after the payload is then missing; past this test
  // text[at] below is always inside the text.
  if (length >= text.size() - at) return cut();
  const std::size_t payloadStart = at;
  at += static_cast<std::size_t>(length);
  if (text[at] != '\n') return malformed();
  record.tag = text.substr(from, tagEnd - from);
  record.payload = text.substr(payloadStart, static_cast<std::size_t>(length));
  stop = at + 1;
  return RecordScan::kRecord;
}

PartScan scanPartReport(std::string_view bytes, PartReport& report, std::size_t& stop) {
  report = PartReport{};
  if (bytes.substr(0, kPartReportMagic.size()) != kPartReportMagic) {
    // A report cut inside its first line is one that was begun.
    const bool begun = kPartReportMagic.substr(0, bytes.size()) == bytes;
    stop = begun ? bytes.size() : 0;
    return begun ? PartScan::kCutShort : PartScan::kNotPartReport;
  }
  ReportReading reading;
  std::size_t at = kPartReportMagic.size();
  std::size_t digestAt = 0;
  std::string_view digest;
  for (;;) {
    ReportRecord record;
    std::size_t end = 0;
    const RecordScan scan = scanRecord(bytes, at, record, end);
    if (reading.next == NextRecord::kNothing) {
      return scanAfterEnd(bytes, scan, at, {digestAt, digest}, stop);
    }
    if (scan != RecordScan::kRecord) {
      const bool malformed = scan == RecordScan::kMalformed;
      stop = malformed ? end : bytes.size();
      return malformed ? PartScan::kMalformed : PartScan::kCutShort;
    }
    if (reading.next == NextRecord::kDigest) {
      digestAt = at;
      digest = record.payload;
    }
    if (!takeRecord(record, reading, report)) {
      stop = at;
      return PartScan::kMalformed;
    }
    at = end;
  }
}

}  // namespace tessmend
