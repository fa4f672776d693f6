// The findings of the drawing check on one pair: what its faces say of themselves, how they
// pair, where tessmend's quad differs from the drawing's and why, and what differs where
// model space's pairs are not the file's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/finding.h"
#include "check/group_reader.h"
#include "check/scan_causes.h"
#include "check/scan_trace.h"
#include "dxf/face_groups.h"
#include "geometry/face.h"

namespace tessmend {

// The state of a drawing's check from pair to pair.
struct CheckState {
  TraceState trace;                // where the scanner stands and what put it out of step
  bool oddBlock = false;           // the pairs are out of step after a block of an odd count
  std::string oddBlockText;        // which block
  std::int64_t toldBlockLine = 0;  // the block whose faces were told last
  bool toldUnread = false;
};

// One pair of model space, as ModelReading gives it.
struct ModelPair {
  Face faces[2];
  FaceGroups groups[2];
  int got = 0;
};

// The values of `face`'s corner groups that are not whole finite numbers.
void addValueFindings(const CheckedFace& face, std::vector<Finding>& out);

// What one face says of itself: a fourth corner of its own.
void addFaceFindings(const CheckedFace& face, std::vector<Finding>& out);

// The first corner in which tessmend's `quad` differs from the quad that the `got` faces of
// the group codes mean, with its cause, traced from where the scanner's pair starts; only its
// kind once findings are `summed` up.
void addQuadDifference(const Face& quad, const CheckedFace (&faces)[2], int got,
                       const GroupReader& reader, KeptBytes& kept, CheckState& state, bool summed,
                       std::vector<Finding>& out);

// What the `got` faces of one pair say of themselves: their shared corners and fourth corners,
// faces of block definitions and in paper space, a face left over, and faces tessmend no longer
// reads as a pair (`scannedPair` false: tessmend read no pair here).
void addPairFindings(const CheckedFace (&faces)[2], int got, bool scannedPair, CheckState& state,
                     std::vector<Finding>& out);

// What differs where tessmend's pairs and model space's pairs are not the same faces: its quad
// against model space's at that place, a quad model space does not hold, and a pair of model
// space tessmend does not reach; only the kind once findings are `summed` up.
void addModelFindings(bool scannedPair, const Face& quad, const CheckedFace (&faces)[2], int got,
                      const ModelPair& model, KeptBytes& kept, CheckState& state, bool summed,
                      std::vector<Finding>& out);

}  // namespace tessmend
