/*
 * Writes the outcome of each pair as one flat JSON object a line, and reads such lines back into
 * the records that planResume works from. Writing goes from statusLine through jsonString to
 * StatusFile, whose mutex guards the file, the running totals and the first write error, so that
 * threads may share one. The calls run open, write for the pairs, finish for the totals line, then
 * publish where the file was opened staged. Reading splits the text at line feeds, parses each
 * line with readObject and checks its members in readPairStatus, stopping at the first line that
 * does not fit.
 */
#include "parallel/status_file.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

#include "batch/batch_text.h"
#include "batch/content_digest.h"
#include "dxf/error_number.h"
#include "platform/windows_text.h"

namespace tessmend {
namespace {

// Serves both ways: indexed by a value it gives the digit, and a digit's place in it is the
// digit's value. The digits are written in lower case.
constexpr char kHexDigits[] = "0123456789abcdef";

// The escapes of one letter after a backslash, and the bytes they stand for.
struct NamedEscape {
  char letter;
  char byte;
};
// jsonString looks a byte up here and decodeJsonString a letter. "\/" is accepted on reading but
// never written.
constexpr NamedEscape kNamedEscapes[] = {
    {'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
    {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
};

void appendEscapedByte(std::string& out, unsigned char byte) {
  out += "\\u00";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 15];
}

// The four hexadecimal digits at `text[at]`, or false.
bool readHex4(std::string_view text, std::size_t at, std::uint32_t& value) {
  // Needs `at` no greater than the text's size, or the unsigned subtraction wraps. Both callers
  // have already seen the backslash and the 'u' just before `at`.
  if (text.size() - at < 4) return false;
  value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = text[at + i];
    const char* digit = std::strchr(kHexDigits, c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    // strchr also finds the terminating zero of kHexDigits, so a zero byte in the text would pass
    // as a digit of value 16 without the first test.
    if (c == '\0' || digit == nullptr) return false;
    value = value * 16 + static_cast<std::uint32_t>(digit - kHexDigits);
  }
  return true;
}

// The character of the \u escape at `text[at]` (its backslash), a surrogate pair read as one;
// sets `at` past it.
bool decodeUnicodeEscape(std::string_view text, std::size_t& at, std::string& bytes) {
  std::uint32_t point = 0;
  if (!readHex4(text, at + 2, point)) return false;
  at += 6;
  if (point >= 0x80 && point <= 0xff) {
    bytes += static_cast<char>(point);
    return true;
  }
  // The second half of a surrogate pair means nothing without the first, which the next test would
  // have consumed together with it.
  if (point >= 0xdc00 && point <= 0xdfff) return false;
  if (point >= 0xd800 && point <= 0xdbff) {
    std::uint32_t low = 0;
    if (text.substr(at, 2) != "\\u" || !readHex4(text, at + 2, low) || low < 0xdc00 ||
        low > 0xdfff) {
      return false;
    }
    at += 6;
    point = 0x10000 + ((point - 0xd800) << 10) + (low - 0xdc00);
  }
  char encoded[4];
  bytes.append(encoded, encodeUtf8(point, encoded));
  return true;
}

// One value of a status line's object.
struct JsonValue {
  enum class Kind { kString, kNumber, kNull, kTrue, kFalse } kind = Kind::kNull;
  std::string text;         // kString
  std::int64_t number = 0;  // kNumber: a whole number of at most 18 digits, not below 0
};

using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// The carriage return counts as a blank, so a status file whose lines end in CR LF still reads:
// the split at LF leaves the CR at the end of the line.
void skipBlanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
}

// Moves `at` only on a match, so a caller can try one word and then another at the same place.
// `at` may equal the text's size, where substr gives an empty view.
bool readWord(std::string_view text, std::size_t& at, std::string_view word) {
  if (text.substr(at, word.size()) != word) return false;
  at += word.size();
  return true;
}

bool readValue(std::string_view text, std::size_t& at, JsonValue& value) {
  if (at >= text.size()) return false;
  if (text[at] == '"') {
    value.kind = JsonValue::Kind::kString;
    return decodeJsonString(text, at, value.text);
  }
  if (text[at] >= '0' && text[at] <= '9') {
    const std::size_t start = at;
    value.kind = JsonValue::Kind::kNumber;
    value.number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value.number = value.number * 10 + (text[at++] - '0');
      if (at - start > 18) return false;
    }
    // "0" is a number but "07" is not. A fraction such as "1.5" stops here at 1, and readObject
    // then refuses the point, which is neither a comma nor a closing brace.
    return !(text[start] == '0' && at - start > 1);
  }
  // Any other first byte is tried as "false", so a minus sign, an array or a nested object fails
  // in readWord.
  value.kind = text[at] == 'n'   ? JsonValue::Kind::kNull
               : text[at] == 't' ? JsonValue::Kind::kTrue
                                 : JsonValue::Kind::kFalse;
  return readWord(text, at,
                  value.kind == JsonValue::Kind::kNull   ? "null"
                  : value.kind == JsonValue::Kind::kTrue ? "true"
                                                         : "false");
}

// A flat object, the one form of a status line: keys to strings, numbers, null and booleans.
bool readObject(std::string_view text, JsonObject& object) {
  std::size_t at = 0;
  skipBlanks(text, at);
  if (!readWord(text, at, "{")) return false;
  skipBlanks(text, at);
  // An empty object is refused, which lets the loop below demand a member each time round; a comma
  // before the closing brace fails there too.
  if (readWord(text, at, "}")) return false;
  do {
    skipBlanks(text, at);
    std::pair<std::string, JsonValue> member;
    if (at >= text.size() || text[at] != '"' || !decodeJsonString(text, at, member.first)) {
      return false;
    }
    skipBlanks(text, at);
    if (!readWord(text, at, ":")) return false;
    skipBlanks(text, at);
    if (!readValue(text, at, member.second)) return false;
    object.push_back(std::move(member));
    skipBlanks(text, at);
  } while (readWord(text, at, ","));
  if (!readWord(text, at, "}")) return false;
  skipBlanks(text, at);
  // Nothing but blanks may follow the object, so two objects run together on one line are refused.
  return at == text.size();
}

// When a key is given twice, the first one counts.
const JsonValue* memberOf(const JsonObject& object, std::string_view key) {
  for (const auto& member : object) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

// One table for writing and reading, so an outcome added here is known to both outcomeName and
// readPairStatus.
constexpr std::pair<PairEnd, const char*> kOutcomeNames[] = {
    {PairEnd::kSaved, "saved"},
    {PairEnd::kSkipped, "skipped"},
    {PairEnd::kFailed, "failed"},
    {PairEnd::kUnchanged, "unchanged"},
};

const char* outcomeName(PairEnd end) {
  for (const auto& named : kOutcomeNames) {
    if (named.first == end) return named.second;
  }
  assert(false);
  return "";
}

// The number of `value`, or -1 for null; false for anything else.
bool readCount(const JsonValue* value, std::int64_t& count) {
  if (value == nullptr) return false;
  if (value->kind == JsonValue::Kind::kNull) {
    count = -1;
    return true;
  }
  count = value->number;
  return value->kind == JsonValue::Kind::kNumber;
}

// The text of `value`, or "" for null; false for anything else.
bool readText(const JsonValue* value, std::string& text) {
  if (value == nullptr) return false;
  // Null leaves `text` as it was, so callers must pass an empty string to get "" for it.
  if (value->kind == JsonValue::Kind::kString) text = value->text;
  return value->kind == JsonValue::Kind::kString || value->kind == JsonValue::Kind::kNull;
}

// A digest as it stands in a line: a digest's text, or null for "" and kUnknownContent.
std::string digestValue(const std::string& digest) {
  // Both cases come back as "" when the line is read, so a resumed run cannot tell nothing read
  // from content unknown by the digest alone.
  return isContentDigest(digest) ? jsonString(digest) : "null";
}

std::string countValue(std::int64_t count) {
  return count < 0 ? "null" : std::to_string(count);
}

// The pair of a status line's members; false when one is missing or of the wrong kind.
bool readPairStatus(const JsonObject& object, PairStatus& status) {
  std::int64_t pair = 0;
  std::string outcome;
  const JsonValue* earlier = memberOf(object, "earlier");
  // Asking for at least 1 turns away both 0 and null, which readCount gives as -1; planResume
  // subtracts 1 from this number to index the batch's pairs.
  if (!readCount(memberOf(object, "pair"), pair) || pair < 1 ||
      !readCount(memberOf(object, "input_line"), status.inputLine) ||
      !readCount(memberOf(object, "output_line"), status.outputLine) ||
      !readText(memberOf(object, "input"), status.input) ||
      !readText(memberOf(object, "output"), status.output) ||
      !readText(memberOf(object, "outcome"), outcome) ||
      !readText(memberOf(object, "reason"), status.reason) ||
      !readCount(memberOf(object, "triangles"), status.facts.triangles) ||
      !readCount(memberOf(object, "quads"), status.facts.quads) ||
      !readText(memberOf(object, "input_digest"), status.facts.digests.input) ||
      !readText(memberOf(object, "output_digest"), status.facts.digests.output) ||
      earlier == nullptr ||
      (earlier->kind != JsonValue::Kind::kTrue && earlier->kind != JsonValue::Kind::kFalse)) {
    return false;
  }
  status.pair = static_cast<std::size_t>(pair);
  // Undoes statusLine, which writes an output line of 0 as null.
  if (status.outputLine < 0) status.outputLine = 0;
  status.earlier = earlier->kind == JsonValue::Kind::kTrue;
  for (const auto& named : kOutcomeNames) {
    if (outcome == named.second) {
      status.facts.end = named.first;
      return true;
    }
  }
  // An outcome outside the table ends here, as does a null one, which was read as "".
  return false;
}

}  // namespace

// Keeps every byte recoverable by decodeJsonString, even where the input is not valid UTF-8. No
// raw line feed gets into the result, and readStatusText relies on that to split the file into
// lines.
std::string jsonString(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = utf8CharacterLength(bytes.substr(at));
    if (length == 0) {
      // Only this one byte is passed over, so a valid character right after a stray byte is still
      // copied whole.
      appendEscapedByte(out, byte);
      ++at;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20) {
      const NamedEscape* named = nullptr;
      for (const NamedEscape& escape : kNamedEscapes) {
        if (escape.byte == static_cast<char>(byte) && escape.letter != '/') named = &escape;
      }
      if (named != nullptr) {
        out += '\\';
        out += named->letter;
      } else {
        appendEscapedByte(out, byte);
      }
    } else {
      out.append(bytes.data() + at, length);
    }
    at += length;
  }
  out += '"';
  return out;
}

// `at` must be on the opening quote and ends just past the closing one. On failure `at` and
// `bytes` are left partway, so neither is of use to the caller.
bool decodeJsonString(std::string_view text, std::size_t& at, std::string& bytes) {
  assert(at < text.size() && text[at] == '"');
  bytes.clear();
  ++at;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      ++at;
      return true;
    }
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      bytes += c;
      ++at;
      continue;
    }
    if (at + 1 >= text.size()) return false;
    const char escape = text[at + 1];
    if (escape == 'u') {
      if (!decodeUnicodeEscape(text, at, bytes)) return false;
      // decodeUnicodeEscape has already moved `at` past the 6 or 12 characters it read.
      continue;
    }
    const NamedEscape* named = nullptr;
    for (const NamedEscape& known : kNamedEscapes) {
      if (known.letter == escape) named = &known;
    }
    if (named == nullptr) return false;
    bytes += named->byte;
    at += 2;
  }
  return false;
}

// The keys must match those readPairStatus asks for, since it refuses a line that lacks one. The
// line includes its LF, the mark by which readStatusText knows it is whole.
std::string statusLine(const PairStatus& status) {
  const PairFacts& facts = status.facts;
  std::string line = "{\"pair\":" + std::to_string(status.pair);
  line += ",\"input_line\":" + std::to_string(status.inputLine);
  line +=
      ",\"output_line\":" + (status.outputLine > 0 ? std::to_string(status.outputLine) : "null");
  line += ",\"input\":" + jsonString(status.input);
  line += ",\"output\":" + jsonString(status.output);
  line += ",\"outcome\":\"" + std::string(outcomeName(facts.end)) + "\"";
  line += ",\"reason\":" + (facts.end == PairEnd::kSaved ? "null" : jsonString(status.reason));
  line += ",\"triangles\":" + countValue(facts.triangles);
  line += ",\"quads\":" + countValue(facts.quads);
  line += ",\"input_digest\":" + digestValue(facts.digests.input);
  line += ",\"output_digest\":" + digestValue(facts.digests.output);
  line += std::string(",\"earlier\":") + (status.earlier ? "true" : "false") + "}\n";
  return line;
}

void StatusTotals::add(const PairStatus& status) {
  ++pairs;
  switch (status.facts.end) {
    case PairEnd::kSaved:
      ++saved;
      // Counts a part of `saved`, not a further outcome: the four outcomes alone add up to
      // `pairs`.
      if (status.earlier) ++earlier;
      break;
    case PairEnd::kSkipped:
      ++skipped;
      break;
    case PairEnd::kFailed:
      ++failed;
      break;
    case PairEnd::kUnchanged:
      ++unchanged;
      break;
  }
}

// The "totals" member set to true is what makes readStatusText pass over this line instead of
// reading it as a pair. A run that is not a part has `parts` 0 and gets no part members.
std::string totalsLine(const StatusTotals& totals) {
  std::string line = "{\"totals\":true";
  if (totals.parts != 0) {
    line +=
        ",\"part\":" + std::to_string(totals.part) + ",\"parts\":" + std::to_string(totals.parts);
  }
  line += ",\"pairs\":" + std::to_string(totals.pairs);
  line += ",\"saved\":" + std::to_string(totals.saved);
  line += ",\"skipped\":" + std::to_string(totals.skipped);
  line += ",\"failed\":" + std::to_string(totals.failed);
  line += ",\"unchanged\":" + std::to_string(totals.unchanged);
  line += ",\"earlier\":" + std::to_string(totals.earlier) + "}\n";
  return line;
}

// Returns 0 or an error number. Opened plainly, the file takes shape under its own name; staged,
// it stays under another name until publish renames it.
int StatusFile::open(const std::string& path, bool staged) {
  int error = 0;
  if (!staged) {
    file_ = openForWriting(path, error);
    if (!file_) return error;
    setBinaryMode(file_.get());
    return 0;
  }
  const std::size_t start = nameStart(path);
  name_ = path.substr(start);
  // For "out/run.json" and process 42 this is ".run.json.tessmend-42" in the folder "out". Staying
  // in one folder lets publish do its work by a rename, and the process number keeps runs at the
  // same time apart.
  stagedName_ = "." + name_ + ".tessmend-" + std::to_string(processId());
  error = folder_.open(path.substr(0, start));
  if (error == 0) error = folder_.createFile(stagedName_, false, file_);
  return error;
}

// For a staged file only, and after finish, so that the name appears with the totals line in
// place. After a failed write nothing is renamed and that error is returned.
int StatusFile::publish() {
  assert(folder_.held());
  const std::lock_guard<std::mutex> hold(mutex_);
  if (error_ != 0) return error_;
  error_ = folder_.renameFile(stagedName_, name_);
  return error_;
}

// The caller holds mutex_. The first error sticks and later lines are dropped, so no line follows
// one that may have been written in part.
void StatusFile::writeWhole(const std::string& line) {
  assert(file_);
  if (error_ != 0) return;
  errno = 0;
  // Flushing each line hands it to the system at once, so a run that is killed leaves the lines of
  // the pairs it had finished, which a later run can resume from.
  if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size() ||
      std::fflush(file_.get()) != 0) {
    error_ = errnoOr(EIO);
  }
}

// The line is built before the lock is taken, to keep other threads waiting less. Lines land in
// the order the calls get the lock, which need not be batch order; each carries its pair's number.
void StatusFile::write(const PairStatus& status) {
  const std::string line = statusLine(status);
  const std::lock_guard<std::mutex> hold(mutex_);
  totals_.add(status);
  writeWhole(line);
}

bool StatusFile::failed() {
  const std::lock_guard<std::mutex> hold(mutex_);
  return error_ != 0;
}

// The last write to the file, as it closes it, even when an earlier write failed. A write error
// takes precedence over one from closing.
int StatusFile::finish(std::size_t part, std::size_t parts) {
  const std::lock_guard<std::mutex> hold(mutex_);
  totals_.part = part;
  totals_.parts = parts;
  writeWhole(totalsLine(totals_));
  const int closed = file_.close();
  return error_ != 0 ? error_ : closed;
}

// Parses only lines that end in LF. On a bad line it gives that line's number, from 1, and keeps
// the pairs read before it. An empty line is bad, having no object.
StatusReading readStatusText(std::string_view text) {
  StatusReading reading;
  std::int64_t lineNumber = 0;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos;
       start = end + 1, end = text.find('\n', start)) {
    ++lineNumber;
    JsonObject object;
    PairStatus status;
    const std::string_view line = text.substr(start, end - start);
    if (!readObject(line, object)) {
      reading.badLine = lineNumber;
      return reading;
    }
    const JsonValue* totals = memberOf(object, "totals");
    // Skipped wherever it stands, so pairs after a totals line are read as well.
    if (totals != nullptr && totals->kind == JsonValue::Kind::kTrue) continue;
    if (!readPairStatus(object, status)) {
      reading.badLine = lineNumber;
      return reading;
    }
    reading.pairs.push_back(std::move(status));
  }
  // Text after the last LF is a line whose writing was broken off: it is reported as cut, not
  // parsed. For "A\nB", `start` ends at 2 of 3 bytes, so B is left out.
  reading.cut = start < text.size();
  return reading;
}

StatusReading readStatusFile(const std::string& path) {
  StatusReading reading;
  FileHandle file = openForReading(path, reading.error);
  if (!file) return reading;
  std::string text;
  char block[1 << 16];
  std::size_t size = 0;
  // Cleared so that a read error is not reported with a number left over from an earlier call.
  errno = 0;
  while ((size = std::fread(block, 1, sizeof block, file.get())) > 0) text.append(block, size);
  // fread gives 0 both at the end and on an error. Without this test a file read in part would
  // pass for a shorter one, and its missing pairs for pairs never run.
  if (std::ferror(file.get())) {
    reading.error = errnoOr(EIO);
    return reading;
  }
  return readStatusText(text);
}

}  // namespace tessmend
