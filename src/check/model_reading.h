// The faces of model space, read by the drawing check beside its group reading from the same
// bytes, for a drawing whose block definitions hold faces: where tessmend's quads stand among
// the quads of model space is then no longer where they stand among the faces of the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dxf/code_reader.h"
#include "dxf/face_groups.h"
#include "dxf/input_stream.h"
#include "dxf/model_space.h"
#include "geometry/face.h"

namespace tessmend {

// Model space's faces pair by pair, read from `source` in blocks of `window` bytes, each with
// its groups kept.
class ModelReading {
 public:
  ModelReading(BlockSource& source, std::size_t window);

  // The next pair of model space into `face` and `groups`; returns how many faces it holds.
  int nextPair(Face (&face)[2], FaceGroups (&groups)[2]);

  // Whether the reading is still the drawing's: not stopped by a read error, bytes too far
  // ahead, or a line that is not a group code.
  bool sound() const { return stream_.error() == 0 && codes_.notGroupCodeAt() < 0; }

 private:
  InputStream stream_;
  CodeReader codes_;
  ModelSpaceFaces faces_;
};

// The line a finding about a face of model space stands at: its own, or the INSERT's that
// places it.
inline std::int64_t modelLine(const FaceGroups& groups) {
  return groups.insertAt >= 0 ? groups.insertAt : groups.at;
}

}  // namespace tessmend
