/*
 * Pairs model space's faces in the order read; an odd last face returns 1.
 */
#include "check/model_reading.h"

namespace tessmend {

ModelReading::ModelReading(BlockSource& source, std::size_t window)
    : stream_(source, window), codes_(stream_), faces_(codes_) {
  faces_.keepFaceGroups();
}

int ModelReading::nextPair(Face (&face)[2], FaceGroups (&groups)[2]) {
  int got = 0;
  // Testing `got` first leaves a third face unread for the next call.
  while (got < 2 && faces_.next(face[got]) == NextFace::kFace) {
    groups[got] = faces_.faceGroups();
    ++got;
  }
  return got;
}

}  // namespace tessmend
