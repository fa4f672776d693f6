// The quads of tessmend's own reader, for the drawing check: read on the caller's thread at
// first, and on a thread of their own once a drawing proves large, handed over in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "dxf/input_stream.h"
#include "geometry/face.h"

namespace tessmend {

// Blocks of quads handed from the scanner's thread to the check's, in order. Blocks of quads
// keep the handing over rare; a bound on the blocks waiting keeps the memory bounded.
class QuadChannel {
 public:
  static constexpr std::size_t kBlockQuads = 256;
  static constexpr std::size_t kBlocksWaiting = 8;

  // Hands over a block; waits while kBlocksWaiting blocks are not taken yet. An empty block
  // ends the quads.
  void put(std::vector<Face> block);

  // The next block, waiting for it; empty once the quads have ended.
  std::vector<Face> take();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::vector<Face>> blocks_;
};

// The quads of tessmend's reader one at a time. The first are read on the caller's thread, so
// that a small drawing pays for no thread; once a drawing proves large, past kInlineQuads quads
// or kInlineBytes bytes of the other reading, the rest are read on a thread of their own, so
// that the two readings run at once. Where no thread can be started, the rest are read here.
class QuadSource {
 public:
  static constexpr std::int64_t kInlineQuads = 4096;
  static constexpr std::int64_t kInlineBytes = std::int64_t{1} << 20;

  explicit QuadSource(InputStream& in) : in_(in) {}
  QuadSource(const QuadSource&) = delete;
  QuadSource& operator=(const QuadSource&) = delete;
  ~QuadSource() { finish(); }

  // The next quad into `quad`; false once they have ended. `bytesRead` tells how far the other
  // reading of the drawing stands.
  bool next(Face& quad, std::int64_t bytesRead);

  // Takes what is left, so that the reading thread never waits for room, and waits for it to
  // end; the stream is the caller's again then.
  void finish();

 private:
  // Starts the thread that reads the rest; false where none could be started.
  bool startScanning();

  InputStream& in_;
  QuadChannel channel_;
  std::vector<std::thread> scanning_;  // the scanner's thread, once started
  std::int64_t inlineQuads_ = 0;
  bool alone_ = false;  // no thread could be started
  std::vector<Face> block_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

}  // namespace tessmend
