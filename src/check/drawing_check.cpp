#include "check/drawing_check.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "check/drawing_summary.h"
#include "check/group_reader.h"
#include "check/model_reading.h"
#include "check/pair_findings.h"
#include "check/scan_trace.h"
#include "check/scanned_quads.h"

namespace tessmend {
namespace {

// One drawing's check, pair by pair: tessmend's quads, the group reading through the kept
// bytes, so that a pair that differs can be read again as the scanner read it, and, for a
// drawing whose first face is a block's, model space read beside it.
class PairCheck {
 public:
  PairCheck(InputStream& scanned, InputStream& groupedInput, FindingSink& sink,
            const CheckSettings& settings)
      : quads_(scanned),
        kept_(groupedInput),
        window_(kept_.firstWindow()),
        grouped_(kept_, window_),
        reader_(grouped_, &kept_),
        summary_(sink, settings) {
    kept_.reading(grouped_);
  }

  // Checks the next pair and reports its findings; false, with nothing reported, once both
  // readings have ended.
  bool checkPair(bool first);

  // Reports the line on the findings not shown and waits for the scanner: the stream it read
  // is the caller's again.
  void finish() {
    findings_ += summary_.finish();
    quads_.finish();
  }

  std::int64_t pairs() const { return pairs_; }
  std::int64_t entities() const { return entities_; }
  std::int64_t findings() const { return findings_; }
  // Whether every finding so far is of tessmend's scan alone, and there is one.
  bool scanAlone() const { return scanFindings_ > 0 && codesFindings_ == 0; }
  const GroupReader& reader() const { return reader_; }

 private:
  // Reads model space's next pair, starting its reading at the drawing's first pair when
  // that pair's first face is a block's; Block definitions stand before the entities, so the
  // drawing's start is still kept then.
  void readModelPair(bool first);
  // Whether the group reading's faces are model space's at this place.
  bool sameFacesAsModel() const;
  // Unless a trace told where the scanner stands (moved it from `before`), it is taken to be
  // in step: past the "3DFACE" of this pair's last face.
  void moveScanPlace(const ScanPlace& before);

  QuadSource quads_;
  KeptBytes kept_;
  std::size_t window_;
  InputStream grouped_;
  GroupReader reader_;
  DrawingSummary summary_;
  CheckState state_;
  CheckedFace faces_[2];
  int got_ = 0;
  std::unique_ptr<ModelReading> model_;
  ModelPair modelPair_;
  std::vector<Finding> found_;  // one pair's findings
  std::int64_t pairs_ = 0;
  std::int64_t entities_ = 0;
  std::int64_t findings_ = 0;
  std::int64_t scanFindings_ = 0;   // findings the reading by group codes would not meet
  std::int64_t codesFindings_ = 0;  // findings it would meet too
};

void PairCheck::readModelPair(bool first) {
  if (first && got_ > 0 && faces_[0].blockLine != 0) {
    BlockSource* fromStart = kept_.secondFromStart();
    if (fromStart != nullptr) model_ = std::make_unique<ModelReading>(*fromStart, window_);
  }
  modelPair_.got = model_ != nullptr ? model_->nextPair(modelPair_.faces, modelPair_.groups) : 0;
  if (model_ != nullptr && !model_->sound()) model_.reset();
}

bool PairCheck::sameFacesAsModel() const {
  if (model_ == nullptr) return true;
  if (modelPair_.got != got_) return false;
  for (int i = 0; i < got_; ++i) {
    const FaceGroups& groups = modelPair_.groups[i];
    if (groups.insertAt >= 0 || groups.at != faces_[i].line()) return false;
  }
  return true;
}

void PairCheck::moveScanPlace(const ScanPlace& before) {
  ScanPlace& next = state_.trace.next;
  if (next.at == before.at && next.line == before.line && got_ > 0) {
    const CheckedFace& last = faces_[got_ - 1];
    next = {last.afterTypeAt, last.line() + 1, true, last.afterTypeAt >= 0};
  }
  kept_.keepFrom(next.known ? next.at : kept_.offset());
}

bool PairCheck::checkPair(bool first) {
  Face quad;
  const bool scannedPair = quads_.next(quad, kept_.offset());
  got_ = 0;
  while (got_ < 2 && reader_.nextFace(faces_[got_]) == NextFace::kFace) ++got_;
  entities_ += got_;
  readModelPair(first);
  if (!scannedPair && got_ == 0 && modelPair_.got == 0) return false;
  if (scannedPair) ++pairs_;

  found_.clear();
  for (int i = 0; i < got_; ++i) addValueFindings(faces_[i], found_);
  const ScanPlace before = state_.trace.next;
  if (sameFacesAsModel()) {
    if (scannedPair) {
      addQuadDifference(quad, faces_, got_, reader_, kept_, state_, summary_.full(), found_);
    }
    addPairFindings(faces_, got_, scannedPair, state_, found_);
  } else {
    addModelFindings(scannedPair, quad, faces_, got_, modelPair_, kept_, state_, summary_.full(),
                     found_);
    for (int i = 0; i < got_; ++i) addFaceFindings(faces_[i], found_);
  }
  for (const Finding& f : found_) ++(f.byCodesToo ? codesFindings_ : scanFindings_);
  findings_ += summary_.reportPair(found_);
  moveScanPlace(before);
  return true;
}

// The finding of a drawing in which neither reading found a face.
std::string noFaceText(const GroupReader& reader) {
  if (reader.binarySentinel()) {
    return "the file is binary DXF, which tessmend reads as text up to its Ctrl-Z: the output "
           "holds no quad";
  }
  if (reader.crOnlyLines()) {
    return "the lines end in CR alone, which tessmend does not take for line ends: the output "
           "holds no quad";
  }
  return "no 3DFACE found: the output holds no quad";
}

}  // namespace

DrawingCheck checkDrawing(InputStream& scanned, InputStream& groupedInput, FindingSink& sink,
                          const CheckSettings& settings) {
  assert(&scanned != &groupedInput && "the two readings read streams of their own");
  DrawingCheck result;
  PairCheck check(scanned, groupedInput, sink, settings);
  for (bool first = true; check.checkPair(first); first = false) {
  }
  check.finish();
  result.pairs = check.pairs();
  result.findings = check.findings();
  result.readError = scanned.error() != 0 ? scanned.error() : groupedInput.error();
  if (result.pairs == 0 && check.entities() == 0) {
    sink.report({1, noFaceText(check.reader())});
    ++result.findings;
  }
  result.scanAlone = check.scanAlone() && result.readError == 0;
  return result;
}

}  // namespace tessmend
