#include "check/drawing_check.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "check/group_reader.h"
#include "check/shared_corners.h"
#include "dxf/corner_codes.h"
#include "dxf/face_reader.h"
#include "dxf/format_coordinate.h"

namespace tessmend {
namespace {

// The quads of tessmend's own reader, read on a thread of their own and handed over in order, so
// that the two readings of a drawing run at once. Blocks of quads keep the handing over rare; a
// bound on the blocks waiting keeps the memory bounded.
class QuadChannel {
 public:
  static constexpr std::size_t kBlockQuads = 256;
  static constexpr std::size_t kBlocksWaiting = 8;

  // Hands over a block; waits while kBlocksWaiting blocks are not taken yet. An empty block
  // ends the quads.
  void put(std::vector<Face> block) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return blocks_.size() < kBlocksWaiting; });
    blocks_.push_back(std::move(block));
    ready_.notify_one();
  }

  // The next block, waiting for it; empty once the quads have ended.
  std::vector<Face> take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !blocks_.empty(); });
    std::vector<Face> block = std::move(blocks_.front());
    blocks_.pop_front();
    room_.notify_one();
    return block;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::vector<Face>> blocks_;
};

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

// The quads of the channel one at a time.
class QuadSource {
 public:
  explicit QuadSource(QuadChannel& channel) : channel_(channel) {}

  bool next(Face& quad) {
    if (at_ == block_.size()) {
      if (ended_) return false;
      block_ = channel_.take();
      at_ = 0;
      if (block_.empty()) {
        ended_ = true;
        return false;
      }
    }
    quad = block_[at_++];
    return true;
  }

  // Takes what is left, so that the reading thread never waits for room.
  void drain() {
    Face quad;
    while (next(quad)) {
    }
  }

 private:
  QuadChannel& channel_;
  std::vector<Face> block_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Exact to the bit, so that -0 and +0 differ: the output would.
bool sameBits(const Point3& a, const Point3& b) {
  return bitsOf(a.x) == bitsOf(b.x) && bitsOf(a.y) == bitsOf(b.y) && bitsOf(a.z) == bitsOf(b.z);
}

std::string cornerText(const Point3& p) {
  return "(" + formatCoordinate(p.x) + " " + formatCoordinate(p.y) + " " + formatCoordinate(p.z) +
         ")";
}

std::string codeText(std::size_t k) {
  return std::string(kCornerCodes[k].code);
}

// Why tessmend reads the pair `faces` otherwise than its group codes say: the first cause that
// applies, in the order a user fixes them.
std::string causeOf(const GroupFace* const faces[2], std::int64_t strayLine) {
  for (int i = 0; i < 2; ++i) {
    if (faces[i] == nullptr) continue;
    for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
      if (!faces[i]->present[k]) return "code " + codeText(k) + " is missing";
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (faces[i] != nullptr && faces[i]->subclassLine != 0) {
      return "group 100 before code 10 at line " + std::to_string(faces[i]->subclassLine);
    }
  }
  for (const bool inValue : {false, true}) {
    for (int i = 0; i < 2; ++i) {
      if (faces[i] == nullptr) continue;
      for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
        const TextHolder& h = faces[i]->holder[k];
        if (h.line == 0 || h.inValue != inValue) continue;
        const std::string group = std::to_string(h.code);
        const std::string line = std::to_string(h.line);
        if (!inValue) {
          return "group " + group + " at line " + line + " before code " + codeText(k) +
                 " holds its text";
        }
        return "the text of code " + codeText(k) + " inside the value of group " + group +
               " at line " + line;
      }
    }
  }
  // tessmend seeks the codes in order: a code that stands before the one sought first is passed
  // over, and the search runs on into a later entity.
  for (int i = 0; i < 2; ++i) {
    if (faces[i] == nullptr) continue;
    for (std::size_t k = 1; k < kCornerCodeCount; ++k) {
      if (faces[i]->valueLine[k] < faces[i]->valueLine[k - 1]) {
        return "code " + codeText(k) + " at line " + std::to_string(faces[i]->valueLine[k] - 1) +
               " stands before code " + codeText(k - 1) + ", which is sought first";
      }
    }
  }
  if (strayLine != 0) {
    return "a 3DFACE text at line " + std::to_string(strayLine) +
           " is not an entity type, and shifts the pairs";
  }
  return "cause not told";
}

void addValueFindings(const GroupFace& face, std::vector<Finding>& out) {
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    if (!face.present[k] || face.value[k] == CornerValue::kNumber) continue;
    const char* what = face.value[k] == CornerValue::kNotFinite ? "not finite" : "not a number";
    out.push_back({face.valueLine[k], "code " + codeText(k) + " at line " +
                                          std::to_string(face.valueLine[k]) + " is " + what +
                                          ": \"" + face.faultText[k] + "\""});
  }
}

void addQuadFinding(const GroupFace& face, std::vector<Finding>& out) {
  if (face.face.p3 != face.face.p2) {
    out.push_back({face.line, "face at line " + std::to_string(face.line) +
                                  " has four corners; it is merged as a triangle"});
  }
}

// The first corner in which tessmend's `quad` differs from the quad that the `got` faces of
// the group codes mean, with its cause.
void addQuadDifference(const Face& quad, const GroupFace (&faces)[2], int got,
                       const GroupReader& reader, std::vector<Finding>& out) {
  const GroupFace* pair[2] = {got > 0 ? &faces[0] : nullptr, got > 1 ? &faces[1] : nullptr};
  const std::int64_t line =
      got > 0 ? faces[0].line : (reader.lastFaceLine() != 0 ? reader.lastFaceLine() : 1);
  // A face the drawing lacks reads as all zeros, as a face the scanner runs out of does.
  const Face first = got > 0 ? faces[0].face : Face{};
  const Face second = got > 1 ? faces[1].face : Face{};
  const Face meant = first.mergeTriangles(second);
  const Point3 Face::*const corners[4] = {&Face::p0, &Face::p1, &Face::p2, &Face::p3};
  for (int n = 0; n < 4; ++n) {
    if (sameBits(quad.*corners[n], meant.*corners[n])) continue;
    out.push_back({line, "quad differs from the drawing: corner " + std::to_string(n + 1) + " is " +
                             cornerText(quad.*corners[n]) + ", the drawing means " +
                             cornerText(meant.*corners[n]) + "; " +
                             causeOf(pair, reader.firstStrayFaceText())});
    return;
  }
}

// What the `got` faces of one pair say of themselves: their shared corners and fourth corners,
// a face left over, and faces tessmend no longer reads as a pair (told once, `toldUnread`).
void addPairFindings(const GroupFace (&faces)[2], int got, bool scannedPair, bool& toldUnread,
                     std::vector<Finding>& out) {
  if (got == 2) {
    const int shared = sharedCorners(faces[0].face, faces[1].face);
    if (shared != 2) {
      out.push_back({faces[0].line, "faces share " + std::to_string(shared) +
                                        (shared == 1 ? " corner" : " corners") +
                                        ", not 2: the quad has corners at the origin or "
                                        "crosses itself"});
    }
    addQuadFinding(faces[0], out);
    addQuadFinding(faces[1], out);
  } else if (got == 1) {
    out.push_back({faces[0].line, "last face is left over and dropped"});
  }
  if (!scannedPair && got == 2 && !toldUnread) {
    // The scanner used up faces on misread pairs and has none left for these.
    out.push_back({faces[0].line, "tessmend reads no pair here: the faces from line " +
                                      std::to_string(faces[0].line) + " on are not converted"});
    toldUnread = true;
  }
}

}  // namespace

DrawingCheck checkDrawing(InputStream& scanned, InputStream& grouped, FindingSink& sink) {
  DrawingCheck result;
  QuadChannel channel;
  std::thread scanning(readQuads, std::ref(scanned), std::ref(channel));
  QuadSource quads(channel);
  GroupReader reader(grouped);
  GroupFace faces[2];
  std::int64_t entities = 0;
  std::vector<Finding> found;  // one pair's findings, put in line order before they are reported
  bool toldUnread = false;
  for (;;) {
    Face quad;
    const bool scannedPair = quads.next(quad);
    int got = 0;
    while (got < 2 && reader.nextFace(faces[got]) == 1) ++got;
    entities += got;
    if (!scannedPair && got == 0) break;
    if (scannedPair) ++result.pairs;

    found.clear();
    for (int i = 0; i < got; ++i) addValueFindings(faces[i], found);
    if (scannedPair) addQuadDifference(quad, faces, got, reader, found);
    addPairFindings(faces, got, scannedPair, toldUnread, found);
    result.findings += reportInLineOrder(found, sink);
  }
  quads.drain();
  scanning.join();
  result.readError = scanned.error() != 0 ? scanned.error() : grouped.error();
  if (result.pairs == 0 && entities == 0) {
    sink.report({1, "no 3DFACE found: the output holds no quad"});
    ++result.findings;
  }
  return result;
}

}  // namespace tessmend
