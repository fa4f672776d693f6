#include "check/scanned_quads.h"

#include <cassert>
#include <functional>
#include <utility>

#include "batch/helper_thread.h"
#include "dxf/face_reader.h"

namespace tessmend {
namespace {

// Reads every pair of `in` with tessmend's reader into `channel`, then an empty block.
void readQuads(InputStream& in, QuadChannel& channel) {
  std::vector<Face> block;
  Face quad;
  while (readFacePair(in, quad) == 1) {
    block.push_back(quad);
    if (block.size() == QuadChannel::kBlockQuads) {
      channel.put(std::move(block));
      block = std::vector<Face>();
    }
  }
  if (!block.empty()) channel.put(std::move(block));
  channel.put(std::vector<Face>());
}

}  // namespace

void QuadChannel::put(std::vector<Face> block) {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return blocks_.size() < kBlocksWaiting; });
  blocks_.push_back(std::move(block));
  ready_.notify_one();
}

std::vector<Face> QuadChannel::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [&] { return !blocks_.empty(); });
  std::vector<Face> block = std::move(blocks_.front());
  blocks_.pop_front();
  room_.notify_one();
  return block;
}

bool QuadSource::startScanning() {
  // The stream passes to the thread here, and only the thread reads it from now on.
  // It cannot run here instead: the channel holds a few blocks, and nobody would take them.
  return startThread(scanning_, [this] { readQuads(in_, channel_); });
}

bool QuadSource::next(Face& quad, std::int64_t bytesRead) {
  if (ended_) return false;
  if (scanning_.empty()) {
    const bool large = inlineQuads_ >= kInlineQuads || bytesRead >= kInlineBytes;
    if (large && !alone_) alone_ = !startScanning();
    // Without a thread of its own the scanner reads on here.
    if (scanning_.empty()) {
      ++inlineQuads_;
      ended_ = readFacePair(in_, quad) != 1;
      return !ended_;
    }
  }
  if (at_ == block_.size()) {
    block_ = channel_.take();
    at_ = 0;
    if (block_.empty()) {
      ended_ = true;
      return false;
    }
  }
  assert(at_ < block_.size());
  quad = block_[at_++];
  return true;
}

void QuadSource::finish() {
  if (scanning_.empty()) return;
  Face quad;
  while (next(quad, 0)) {
  }
  assert(scanning_.size() == 1);
  scanning_.front().join();
  scanning_.clear();
}

}  // namespace tessmend
