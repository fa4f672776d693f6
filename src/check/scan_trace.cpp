#include "check/scan_trace.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "dxf/code_reader.h"
#include "dxf/parse_coordinate.h"
#include "dxf/tag.h"

namespace tessmend {

bool KeptBytes::pull() {
  if (from_.begin() == from_.end() && !from_.refill()) return false;
  kept_.append(from_.begin(), static_cast<std::size_t>(from_.end() - from_.begin()));
  from_.advance(from_.end());
  return true;
}

std::size_t KeptBytes::firstWindow() {
  if (kept_.empty() && given_ == 0) pull();
  return kept_.empty() ? InputStream::kDefaultCapacity : kept_.size();
}

std::size_t KeptBytes::read(char* buffer, std::size_t capacity, int& error) {
  // A reading takes a short block for the end of the input.
  while (kept_.size() - static_cast<std::size_t>(given_ - keptFrom_) < capacity) {
    if (!pull()) {
      error = from_.error();
      break;
    }
  }
  const std::size_t start = static_cast<std::size_t>(given_ - keptFrom_);
  const std::size_t size = std::min(capacity, kept_.size() - start);
  std::memcpy(buffer, kept_.data() + start, size);
  block_ = buffer;
  blockAt_ = given_;
  given_ += static_cast<std::int64_t>(size);
  if (needed() - keptFrom_ > kBehindMax) {
    const std::size_t drop = static_cast<std::size_t>(needed() - kBehindMax / 2 - keptFrom_);
    kept_.erase(0, drop);
    keptFrom_ += static_cast<std::int64_t>(drop);
  }
  return size;
}

std::int64_t KeptBytes::needed() const {
  return secondActive_ ? std::min(given_, secondGiven_) : given_;
}

BlockSource* KeptBytes::secondFromStart() {
  if (keptFrom_ != 0) return nullptr;
  secondActive_ = true;
  return &second_;
}

std::size_t KeptBytes::readSecond(char* buffer, std::size_t capacity, int& error) {
  while (kept_.size() - static_cast<std::size_t>(secondGiven_ - keptFrom_) < capacity) {
    if (secondGiven_ - given_ > kGapMax) {
      error = EFBIG;
      break;
    }
    if (!pull()) {
      error = from_.error();
      break;
    }
  }
  const std::size_t start = static_cast<std::size_t>(secondGiven_ - keptFrom_);
  const std::size_t size = error != 0 ? 0 : std::min(capacity, kept_.size() - start);
  std::memcpy(buffer, kept_.data() + start, size);
  secondGiven_ += static_cast<std::int64_t>(size);
  return size;
}

std::int64_t KeptBytes::offset() const {
  if (reading_ == nullptr || block_ == nullptr) return 0;
  return blockAt_ + (reading_->begin() - block_);
}

void KeptBytes::keepFrom(std::int64_t offset) {
  assert(offset >= 0);
  // Bytes not handed on yet are kept whatever the mark.
  offset = std::min(offset, needed());
  if (offset <= keptFrom_) return;
  const std::size_t drop = static_cast<std::size_t>(offset - keptFrom_);
  // Dropping in large steps keeps the copying of what is left rare.
  if (drop < kept_.size() / 2 && drop < (std::size_t{1} << 20)) return;
  kept_.erase(0, drop);
  keptFrom_ = offset;
}

KeptBytes::Byte KeptBytes::at(std::int64_t offset) {
  if (offset < keptFrom_) return {Byte::Place::kOutOfReach, 0};
  while (offset >= keptFrom_ + static_cast<std::int64_t>(kept_.size())) {
    if (offset - given_ > kAheadMax) return {Byte::Place::kOutOfReach, 0};
    if (!pull()) return {Byte::Place::kEnd, 0};
  }
  return {Byte::Place::kKept,
          static_cast<unsigned char>(kept_[static_cast<std::size_t>(offset - keptFrom_)])};
}

namespace {

constexpr std::string_view kFaceType = "3DFACE";

// The scanner's character reading and search, over kept bytes, noting lines as it goes.
class TraceReader {
 public:
  TraceReader(KeptBytes& bytes, std::int64_t at, std::int64_t line)
      : bytes_(bytes), at_(at), line_(line), lineStart_(at) {
    bytes_.keptFrom(at_, next_, last_);
  }

  // What get() gives at the end of what can be read, as a character stream does.
  static constexpr int kEnd = -1;

  // One character under the text-mode rules, or kEnd.
  int get() {
    int c = 0;
    // The kept bytes are read in place; the end of what is kept takes the general route.
    if (next_ + 1 < last_) {
      c = static_cast<unsigned char>(*next_++);
      ++at_;
      if (c == '\r' && *next_ == '\n') {
        ++next_;
        ++at_;
        c = '\n';
      }
    } else {
      const KeptBytes::Byte byte = bytes_.at(at_);
      if (byte.place != KeptBytes::Byte::Place::kKept) {
        if (byte.place == KeptBytes::Byte::Place::kOutOfReach) reached_ = false;
        return kEnd;
      }
      c = byte.value;
      ++at_;
      const KeptBytes::Byte after = c == '\r' ? bytes_.at(at_) : KeptBytes::Byte{};
      if (after.place == KeptBytes::Byte::Place::kKept && after.value == '\n') {
        ++at_;
        c = '\n';
      }
      bytes_.keptFrom(at_, next_, last_);
    }
    if (c == '\n') {
      previousStart_ = lineStart_;
      previousEnd_ = at_;
      lineStart_ = at_;
      ++line_;
    }
    return c;
  }

  // The kept bytes [from, to) as a line's text: cut to TracedPair::kTextMax characters, without
  // its line end.
  std::string text(std::int64_t from, std::int64_t to) const {
    const char* first = nullptr;
    const char* last = nullptr;
    if (from < 0) return std::string();
    bytes_.keptFrom(from, first, last);
    if (first == nullptr) return std::string();
    const std::int64_t size = std::min<std::int64_t>(
        {to - from, last - first, static_cast<std::int64_t>(TracedPair::kTextMax)});
    std::string_view line(first, static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return std::string(line);
  }

  // seekTag's steps, then readLine's, noting where the text was taken.
  void search(std::string_view tag, TracedSearch& s) {
    // Reset in place: a trace of every pair must not build its texts anew.
    s.line = 0;
    s.endsLine = false;
    s.groupCode = -1;
    s.codeLine = false;
    s.lineText.clear();
    s.value = 0.0;
    std::size_t matched = 0;
    int c = 0;
    while ((c = get()) != kEnd) {
      matched = tagMatchAfter(tag, matched, static_cast<char>(c));
      if (matched == tag.size()) break;
    }
    if (c == kEnd) {
      s.valueLine = line_;
      return;
    }
    s.line = line_;
    const std::int64_t start = lineStart_;
    s.lineText = text(start, at_);
    // Lines alternate code and value from the first, which is a code line.
    s.codeLine = s.line % 2 == 1;
    int code = 0;
    // A value line's group code is the line before it.
    if (!s.codeLine && parseGroupCode(text(previousStart_, previousEnd_), code)) {
      s.groupCode = code;
    }
    const int discarded = get();
    s.endsLine = discarded == '\n' || discarded == kEnd;
    s.valueLine = line_;
    value_.clear();
    while ((c = get()) != kEnd && c != '\n') value_.push_back(static_cast<char>(c));
    s.value = parseCoordinate(value_.c_str());
    if (!s.endsLine) s.lineText = text(start, c == '\n' ? previousEnd_ : at_);
    if (s.codeLine && parseGroupCode(s.lineText, code)) s.groupCode = code;
  }

  void corners(TracedSearch (&searches)[kCornerCodeCount], Face& face) {
    for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
      search(kCornerCodes[k].code, searches[k]);
      coordinateOf(face, kCornerCodes[k]) = searches[k].value;
    }
  }

  std::int64_t at() const { return at_; }
  std::int64_t line() const { return line_; }
  bool reached() const { return reached_; }

 private:
  KeptBytes& bytes_;
  std::int64_t at_;
  std::int64_t line_;
  const char* next_ = nullptr;  // the kept bytes at at_, read in place
  const char* last_ = nullptr;
  bool reached_ = true;
  std::int64_t lineStart_;           // where the line being read starts
  std::int64_t previousStart_ = -1;  // where the line before it starts and ends, line end and all
  std::int64_t previousEnd_ = -1;
  std::string value_;
};

}  // namespace

void tracePair(KeptBytes& bytes, std::int64_t at, std::int64_t line, bool inFace,
               TracedPair& pair) {
  assert(at >= 0 && line >= 1);
  pair.complete = false;
  pair.reached = true;
  pair.type[1].line = 0;
  TraceReader reader(bytes, at, line);
  if (inFace) {
    TracedSearch rest[kCornerCodeCount];
    Face face;
    reader.corners(rest, face);
  }
  for (int f = 0; f < 2; ++f) {
    reader.search(kFaceType, pair.type[f]);
    if (pair.type[f].line == 0) break;
    reader.corners(pair.corner[f], pair.faces[f]);
    pair.complete = f == 1;
  }
  pair.reached = reader.reached();
  pair.endAt = reader.at();
  pair.endLine = reader.line();
}

}  // namespace tessmend
