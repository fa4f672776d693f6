// Reading a stretch of a drawing again as tessmend's scanner reads it, telling for each search
// the line where it took its text: what only a pair that comes out wrong pays for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "check/group_reader.h"
#include "dxf/corner_codes.h"
#include "dxf/input_stream.h"

namespace tessmend {

// The bytes of `from`, handed on to a reading of their own and kept from a mark on, so that the
// tracing scan can read a stretch again, and read ahead of that reading when it must.
class KeptBytes : public BlockSource, public ReadingPlace {
 public:
  // How far the tracing scan may read ahead of the reading, in bytes.
  static constexpr std::int64_t kAheadMax = std::int64_t{1} << 24;
  // How far behind the reading bytes are kept at most, whatever the mark: a drawing with no
  // face for long keeps no more, and a trace that would start further back tells nothing.
  static constexpr std::int64_t kBehindMax = std::int64_t{1} << 23;

  explicit KeptBytes(InputStream& from) : from_(from) {}

  // The size of `from`'s first window, read now: the reading's blocks are as large, so that it
  // meets the same block ends.
  std::size_t firstWindow();

  // Gives the reading the next bytes: those read ahead first, then `from`'s.
  std::size_t read(char* buffer, std::size_t capacity, int& error) override;

  // The reading's place: set by reading() to the stream built over this source.
  void reading(const InputStream& stream) { reading_ = &stream; }
  std::int64_t offset() const override;

  // Bytes before `offset` may be dropped.
  void keepFrom(std::int64_t offset);

  // A second reading of the same bytes from the start, which may run up to kGapMax ahead of the
  // first; beyond, it fails with EFBIG. Null once the bytes from the start are gone.
  static constexpr std::int64_t kGapMax = std::int64_t{1} << 26;
  BlockSource* secondFromStart();

  // What at() found at an offset.
  struct Byte {
    enum class Place : unsigned char {
      kKept,        // the byte is `value`
      kEnd,         // past the input's end
      kOutOfReach,  // before the kept bytes, or further than kAheadMax ahead of the reading
    };
    Place place = Place::kEnd;
    unsigned char value = 0;
  };

  // The byte at `offset`, kept or read ahead.
  Byte at(std::int64_t offset);

  // The kept bytes from `offset` on, without reading ahead: [first, last), empty when `offset`
  // is not kept. Valid until the bytes are read ahead or dropped.
  void keptFrom(std::int64_t offset, const char*& first, const char*& last) const {
    const std::int64_t end = keptFrom_ + static_cast<std::int64_t>(kept_.size());
    if (offset < keptFrom_ || offset >= end) {
      first = last = nullptr;
      return;
    }
    first = kept_.data() + (offset - keptFrom_);
    last = kept_.data() + kept_.size();
  }

 private:
  bool pull();
  std::size_t readSecond(char* buffer, std::size_t capacity, int& error);
  // The first offset a reading still needs.
  std::int64_t needed() const;

  class Second : public BlockSource {
   public:
    explicit Second(KeptBytes& bytes) : bytes_(bytes) {}
    std::size_t read(char* buffer, std::size_t capacity, int& error) override {
      return bytes_.readSecond(buffer, capacity, error);
    }

   private:
    KeptBytes& bytes_;
  };

  InputStream& from_;
  Second second_{*this};
  bool secondActive_ = false;
  std::int64_t secondGiven_ = 0;
  const InputStream* reading_ = nullptr;
  std::string kept_;
  std::int64_t keptFrom_ = 0;    // the offset of kept_[0]
  std::int64_t given_ = 0;       // bytes handed to the reading
  const char* block_ = nullptr;  // the buffer last filled for the reading
  std::int64_t blockAt_ = 0;     // the offset of its first byte
};

// Where one search of the scanner took its text, and what it read after it.
struct TracedSearch {
  std::int64_t line = 0;       // the line that holds the text; 0 when it was not found
  bool endsLine = false;       // the text ends its line, so the value is the next line
  int groupCode = -1;          // the group code of that line's group, -1 when not told
  bool codeLine = false;       // the line is the group's code line
  std::string lineText;        // the line, cut to kTextMax characters
  std::int64_t valueLine = 0;  // the line the value was read from
  double value = 0.0;
};

// One pair as the scanner reads it from a place.
struct TracedPair {
  static constexpr std::size_t kTextMax = 80;
  TracedSearch type[2];
  TracedSearch corner[2][kCornerCodeCount];
  Face faces[2];
  bool complete = false;   // both faces were read (else no pair)
  bool reached = true;     // false when the bytes needed ran out of what is kept
  std::int64_t endAt = 0;  // the offset after the pair, and its line
  std::int64_t endLine = 0;
};

// Reads, from offset `at` (0 or more) at line `line` (1 or more) of `bytes`, as readFacePair
// reads: when `inFace`, the rest of a face whose "3DFACE" was taken just before `at` and then
// the pair after it, into `pair`. Line numbers follow from `line`.
void tracePair(KeptBytes& bytes, std::int64_t at, std::int64_t line, bool inFace, TracedPair& pair);

}  // namespace tessmend
