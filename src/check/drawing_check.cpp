#include "check/drawing_check.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "check/drawing_summary.h"
#include "check/group_reader.h"
#include "check/scan_trace.h"
#include "check/shared_corners.h"
#include "dxf/code_reader.h"
#include "dxf/corner_codes.h"
#include "dxf/face_reader.h"
#include "dxf/format_coordinate.h"
#include "dxf/line.h"
#include "dxf/model_space.h"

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

// The quads of tessmend's reader one at a time. The first are read on the caller's thread, so
// that a small drawing pays for no thread; once a drawing proves large, past kInlineQuads quads
// or kInlineBytes bytes of the other reading, the rest are read on a thread of their own, so
// that the two readings run at once.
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
  bool next(Face& quad, std::int64_t bytesRead) {
    if (ended_) return false;
    if (!scanning_.joinable()) {
      if (alone_ || (inlineQuads_ < kInlineQuads && bytesRead < kInlineBytes)) {
        ++inlineQuads_;
        ended_ = readFacePair(in_, quad) != 1;
        return !ended_;
      }
      // The stream passes to the thread here, and only the thread reads it from now on.
      try {
        scanning_ = std::thread(readQuads, std::ref(in_), std::ref(channel_));
      } catch (const std::system_error&) {
        // Without a thread of its own the scanner reads on here.
        alone_ = true;
        return next(quad, bytesRead);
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
    quad = block_[at_++];
    return true;
  }

  // Takes what is left, so that the reading thread never waits for room, and waits for it to
  // end; the stream is the caller's again then.
  void finish() {
    if (!scanning_.joinable()) return;
    Face quad;
    while (next(quad, 0)) {
    }
    scanning_.join();
  }

 private:
  InputStream& in_;
  QuadChannel channel_;
  std::thread scanning_;
  std::int64_t inlineQuads_ = 0;
  bool alone_ = false;  // no thread could be started
  std::vector<Face> block_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Corners as the output writes them: -0 and 0 are one text. The bits decide at once nearly
// always; only corners that differ in them are written out to be compared.
bool sameText(const Point3& a, const Point3& b) {
  const double as[3] = {a.x, a.y, a.z};
  const double bs[3] = {b.x, b.y, b.z};
  for (int i = 0; i < 3; ++i) {
    if (bitsOf(as[i]) != bitsOf(bs[i]) && formatCoordinate(as[i]) != formatCoordinate(bs[i])) {
      return false;
    }
  }
  return true;
}

bool sameText(const Face& a, const Face& b) {
  return sameText(a.p0, b.p0) && sameText(a.p1, b.p1) && sameText(a.p2, b.p2) &&
         sameText(a.p3, b.p3);
}

std::string cornerText(const Point3& p) {
  return "(" + formatCoordinate(p.x) + " " + formatCoordinate(p.y) + " " + formatCoordinate(p.z) +
         ")";
}

std::string codeText(std::size_t k) {
  return std::string(kCornerCodes[k].code);
}

std::string lineText(std::int64_t line) {
  return std::to_string(line);
}

// The kinds of fault a finding tells, for the line that sums up findings not shown.
constexpr const char* kKindMissing = "a corner code missing";
constexpr const char* kKindSubclass = "a subclass marker (group 100) before code 10";
constexpr const char* kKindCodeHolder = "a group code holding a corner code's text";
constexpr const char* kKindHandle = "a handle holding a corner code's text";
constexpr const char* kKindLayer = "a layer name holding a corner code's text";
constexpr const char* kKindXdata = "an XDATA value holding a corner code's text";
constexpr const char* kKindValueHolder = "a value holding a corner code's text";
constexpr const char* kKindOrder = "corner codes out of order";
constexpr const char* kKindTextAfterCode = "text after a corner code on its line";
constexpr const char* kKindStray = "a 3DFACE text that is not an entity type";
constexpr const char* kKindRunOver = "pairs out of step after a pair that runs over";
constexpr const char* kKindOutOfStep = "pairs out of step";
constexpr const char* kKindUntold = "a cause not told";
constexpr const char* kKindNotNumber = "a corner value that is not a number";
constexpr const char* kKindShared = "faces that do not share two corners";
constexpr const char* kKindFourCorners = "a face with four corners";
constexpr const char* kKindRepeated = "a corner code given twice";
constexpr const char* kKindBlock = "faces of a block definition";
constexpr const char* kKindPaper = "faces in paper space";
constexpr const char* kKindUnread = "faces that tessmend does not reach";

struct Cause {
  std::string text;
  const char* kind = kKindUntold;
};

const char* valueHolderKind(int code) {
  if (code == 5 || code == 105 || code == 330 || code == 360) return kKindHandle;
  if (code == 8) return kKindLayer;
  if (code >= 1000 && code <= 1071) return kKindXdata;
  return kKindValueHolder;
}

// Why tessmend reads the pair `faces` otherwise than its group codes say, when nothing was traced:
// the first cause that applies, in the order a user fixes them.
Cause guessedCause(const GroupFace* const faces[2], std::int64_t strayLine) {
  for (int i = 0; i < 2; ++i) {
    if (faces[i] == nullptr) continue;
    for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
      if (!faces[i]->present[k]) return {"code " + codeText(k) + " is missing", kKindMissing};
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (faces[i] != nullptr && faces[i]->subclassLine != 0) {
      return {"group 100 before code 10 at line " + lineText(faces[i]->subclassLine),
              kKindSubclass};
    }
  }
  for (const bool inValue : {false, true}) {
    for (int i = 0; i < 2; ++i) {
      if (faces[i] == nullptr) continue;
      for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
        const TextHolder& h = faces[i]->holder[k];
        if (h.line == 0 || h.inValue != inValue) continue;
        const std::string group = std::to_string(h.code);
        const std::string line = lineText(h.line);
        if (!inValue) {
          return {"group " + group + " at line " + line + " before code " + codeText(k) +
                      " holds its text",
                  kKindCodeHolder};
        }
        return {"the text of code " + codeText(k) + " inside the value of group " + group +
                    " at line " + line,
                valueHolderKind(h.code)};
      }
    }
  }
  // tessmend seeks the codes in order: a code that stands before the one sought first is passed
  // over, and the search runs on into a later entity.
  for (int i = 0; i < 2; ++i) {
    if (faces[i] == nullptr) continue;
    for (std::size_t k = 1; k < kCornerCodeCount; ++k) {
      if (faces[i]->valueLine[k] < faces[i]->valueLine[k - 1]) {
        return {"code " + codeText(k) + " at line " + lineText(faces[i]->valueLine[k] - 1) +
                    " stands before code " + codeText(k - 1) + ", which is sought first",
                kKindOrder};
      }
    }
  }
  if (strayLine != 0) {
    return {"a 3DFACE text at line " + lineText(strayLine) +
                " is not an entity type, and shifts the pairs",
            kKindStray};
  }
  return {"cause not told", kKindUntold};
}

std::string strayText(std::int64_t line) {
  return "a 3DFACE text at line " + lineText(line) + " is not an entity type, and shifts the pairs";
}

// Whether the scanner's "3DFACE" search took the type of a 3DFACE entity.
bool isFaceType(const TracedSearch& s) {
  std::string_view text = s.lineText;
  while (!text.empty() && isValueLineSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isValueLineSpace(text.back())) text.remove_suffix(1);
  return !s.codeLine && s.groupCode == 0 && s.endsLine && text == "3DFACE";
}

// Whether a code line holds nothing but its code and blanks after it.
bool onlyBlanksAfterCode(const std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && isValueLineSpace(line[end - 1])) --end;
  return end >= kCornerCodeSize && end < line.size();
}

// Where the scanner's next pair starts: a place in the kept bytes and its line; `inFace` when a
// face's "3DFACE" was taken just before it.
struct ScanPlace {
  std::int64_t at = 0;
  std::int64_t line = 1;
  bool inFace = false;
  bool known = true;
};

// Why the scanner's search for code `k` of `face` took the text at `s` and not where the group
// codes mean it; empty when the trace tells nothing.
// The face's line is named for a code that is missing when `named`.
Cause searchCause(const GroupFace& face, std::size_t k, const TracedSearch& s, bool named) {
  if (!face.present[k]) {
    return {"code " + codeText(k) + (named ? " of the face at line " + lineText(face.line) : "") +
                " is missing",
            kKindMissing};
  }
  if (k > 0 && face.valueLine[k] < face.valueLine[k - 1]) {
    return {"code " + codeText(k) + " at line " + lineText(face.valueLine[k] - 1) +
                " stands before code " + codeText(k - 1) + ", which is sought first",
            kKindOrder};
  }
  if (s.line == 0) return {};
  const std::string line = lineText(s.line);
  if (face.repeatLine != 0 && k == face.repeatCode && s.line == face.repeatLine) {
    return {"code " + codeText(k) + " stands twice, at lines " + line + " and " +
                lineText(face.valueLine[k] - 1) +
                ": tessmend takes the first, a DXF reader the last",
            kKindRepeated};
  }
  if (s.line == face.valueLine[k] - 1 && !s.endsLine) {
    if (onlyBlanksAfterCode(s.lineText)) {
      return {"code " + codeText(k) + " at line " + line +
                  " has a blank after it: tessmend reads the rest of that line, which is empty, "
                  "as its value",
              kKindTextAfterCode};
    }
    return {"code " + codeText(k) + " at line " + line +
                " has text after it: tessmend reads the rest of that line as its value",
            kKindTextAfterCode};
  }
  if (s.codeLine) {
    if (s.groupCode == 100 && k == 0) {
      return {"group 100 before code 10 at line " + line, kKindSubclass};
    }
    const std::string group =
        s.groupCode >= 0 ? "group " + std::to_string(s.groupCode) : std::string("the line");
    return {group + " at line " + line + " before code " + codeText(k) + " holds its text",
            kKindCodeHolder};
  }
  if (s.groupCode < 0) return {};
  return {"the text of code " + codeText(k) + " inside the value of group " +
              std::to_string(s.groupCode) + " at line " + line,
          valueHolderKind(s.groupCode)};
}

// The most causes one finding names.
constexpr std::size_t kCausesMax = 3;

// The causes of a differing pair read from where the scanner really took each text: in each
// face the scanner reads in step, every search that took another line than the group codes
// mean after one that took the meant line (what follows from a cause is not a cause again).
// `shift` holds what put the pairs out of step, once something has, and `root` the first cause
// of the last pair that the scanner read in step, with its line. Empty when the trace tells
// nothing.
Cause tracedCause(const TracedPair& traced, const GroupFace (&faces)[2], int got,
                  const ScanPlace& place, std::string& shift, std::string& root) {
  if (got == 0) return {};
  const std::string startLine = lineText(traced.type[0].line);
  if (place.line > faces[0].line) {
    shift = root;
    return {
        "the pair before runs over into this one: tessmend starts this pair at the face at "
        "line " +
            startLine + (root.empty() ? "" : "; " + root),
        kKindRunOver};
  }
  if (traced.type[0].line != 0 && traced.type[0].line != faces[0].line) {
    if (isFaceType(traced.type[0])) {
      // A stray text that put the pairs out of step is the whole story.
      if (shift.rfind("a 3DFACE text", 0) == 0) return {shift, kKindOutOfStep};
      return {"tessmend starts this pair out of step, at the face at line " + startLine +
                  (shift.empty() ? "" : "; " + shift),
              kKindOutOfStep};
    }
    shift = strayText(traced.type[0].line);
    return {shift, kKindStray};
  }
  std::vector<Cause> causes;
  for (int f = 0; f < got && causes.size() < kCausesMax; ++f) {
    if (f == 1 && traced.type[1].line != faces[1].line) {
      // A second face that the scanner reaches only by running over is no cause of its own.
      if (traced.type[1].line != 0 && !isFaceType(traced.type[1])) {
        shift = strayText(traced.type[1].line);
        causes.push_back({shift, kKindStray});
      }
      break;
    }
    bool inStep = true;
    for (std::size_t k = 0; k < kCornerCodeCount && causes.size() < kCausesMax; ++k) {
      const TracedSearch& s = traced.corner[f][k];
      if (faces[f].present[k] && s.valueLine == faces[f].valueLine[k]) {
        inStep = true;
        continue;
      }
      if (inStep) {
        // The finding stands at the first face's line, so only the second's is named.
        Cause cause = searchCause(faces[f], k, s, f == 1);
        if (!cause.text.empty()) {
          if (causes.empty()) root = searchCause(faces[f], k, s, true).text;
          causes.push_back(std::move(cause));
        }
      }
      inStep = false;
    }
  }
  if (causes.empty()) return {};
  Cause all = causes[0];
  for (std::size_t i = 1; i < causes.size(); ++i) all.text += "; " + causes[i].text;
  return all;
}

void addValueFindings(const GroupFace& face, std::vector<Finding>& out) {
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    if (!face.present[k] || face.value[k] == CornerValue::kNumber) continue;
    const char* what = face.value[k] == CornerValue::kNotFinite ? "not finite" : "not a number";
    out.push_back({face.valueLine[k],
                   "code " + codeText(k) + " at line " + lineText(face.valueLine[k]) + " is " +
                       what + ": \"" + face.faultText[k] + "\"",
                   kKindNotNumber});
  }
}

// What one face says of itself: a fourth corner of its own.
void addFaceFindings(const GroupFace& face, std::vector<Finding>& out) {
  const Face& f = face.face;
  // A triangle repeats one of its corners as the fourth, whichever.
  if (f.p3 != f.p2 && f.p3 != f.p1 && f.p3 != f.p0) {
    out.push_back(
        {face.line,
         "face at line " + lineText(face.line) + " has four corners; it is merged as a triangle",
         kKindFourCorners});
  }
}

// The state of a drawing's check from pair to pair.
struct CheckState {
  ScanPlace next;                  // where the scanner's next pair starts, as far as known
  std::string shift;               // what put the scanner's pairs out of step, once traced
  std::string root;                // the first cause of the last pair read in step
  bool oddBlock = false;           // the pairs are out of step after a block of an odd count
  std::string oddBlockText;        // which block
  std::int64_t toldBlockLine = 0;  // the block whose faces were told last
  bool toldUnread = false;
  TracedPair traced;  // the last trace, kept so that each trace reuses its texts
};

// Reads the pair tessmend made `quad` of again from where its scanner stands, and tells what
// the trace shows of its faces `faces`; `traced.complete` tells whether the trace holds.
Cause tracePairCause(const Face& quad, const GroupFace (&faces)[2], int got, KeptBytes& kept,
                     CheckState& state, TracedPair& traced) {
  const ScanPlace place = state.next;
  traced.complete = false;
  if (!place.known) return {};
  tracePair(kept, place.at, place.line, place.inFace, traced);
  // A trace that does not give tessmend's quad started in the wrong place: it tells nothing.
  if (!traced.complete || !traced.reached ||
      !sameText(traced.faces[0].mergeTriangles(traced.faces[1]), quad)) {
    traced.complete = false;
    return {};
  }
  state.next = {traced.endAt, traced.endLine, false, true};
  return tracedCause(traced, faces, got, place, state.shift, state.root);
}

// The first corner in which tessmend's `quad` differs from the quad that the `got` faces of
// the group codes mean, with its cause, traced from where the scanner's pair starts; only its
// kind once findings are `summed` up.
void addQuadDifference(const Face& quad, const GroupFace (&faces)[2], int got,
                       const GroupReader& reader, KeptBytes& kept, CheckState& state, bool summed,
                       std::vector<Finding>& out) {
  const std::int64_t line =
      got > 0 ? faces[0].line : (reader.lastFaceLine() != 0 ? reader.lastFaceLine() : 1);
  // A face the drawing lacks reads as all zeros, as a face the scanner runs out of does.
  const Face first = got > 0 ? faces[0].face : Face{};
  const Face second = got > 1 ? faces[1].face : Face{};
  const Face meant = first.mergeTriangles(second);
  const Point3 Face::*const corners[4] = {&Face::p0, &Face::p1, &Face::p2, &Face::p3};
  int n = 0;
  while (n < 4 && sameText(quad.*corners[n], meant.*corners[n])) ++n;
  const bool strayPartner = got == 1 && reader.lastStrayFaceText() > faces[0].line;
  if (n == 4 && !strayPartner) return;

  if (summed) {
    // Only the kind is counted: the guess tells it without reading the pair again.
    const GroupFace* pair[2] = {got > 0 ? &faces[0] : nullptr, got > 1 ? &faces[1] : nullptr};
    out.push_back({line, std::string(),
                   n == 4 ? kKindStray : guessedCause(pair, reader.firstStrayFaceText()).kind});
    return;
  }
  TracedPair& traced = state.traced;
  Cause cause = tracePairCause(quad, faces, got, kept, state, traced);
  if (strayPartner) {
    const std::int64_t stray = traced.complete && traced.type[1].line != 0
                                   ? traced.type[1].line
                                   : reader.lastStrayFaceText();
    out.push_back({faces[0].line,
                   "last face is paired with the 3DFACE text at line " + lineText(stray) +
                       ", which is not an entity type: tessmend writes a quad with corners at "
                       "the origin",
                   kKindStray});
    if (n == 4) return;
  }
  if (cause.text.empty()) {
    const GroupFace* pair[2] = {got > 0 ? &faces[0] : nullptr, got > 1 ? &faces[1] : nullptr};
    cause = guessedCause(pair, reader.firstStrayFaceText());
  }
  out.push_back({line,
                 "quad differs from the drawing: corner " + std::to_string(n + 1) + " is " +
                     cornerText(quad.*corners[n]) + ", the drawing means " +
                     cornerText(meant.*corners[n]) + "; " + cause.text,
                 cause.kind});
}

// The faces of the pair that stand in paper space, told once at the pair's line: DXF readers
// leave them out of model space, and tessmend converts them with its faces.
void addPaperFindings(const GroupFace (&faces)[2], int got, std::vector<Finding>& out) {
  std::string faceLines;
  std::string groupLines;
  int count = 0;
  for (int i = 0; i < got; ++i) {
    if (faces[i].paperSpaceLine == 0) continue;
    const char* joint = count == 0 ? "" : " and ";
    faceLines += joint + lineText(faces[i].line);
    groupLines += joint + lineText(faces[i].paperSpaceLine);
    ++count;
  }
  if (count == 0) return;
  out.push_back({faces[0].line,
                 std::string(count == 1 ? "the face at line " : "the faces at lines ") + faceLines +
                     (count == 1 ? " is" : " are") + " in paper space (group 67 at line" +
                     (count == 1 ? " " : "s ") + groupLines + "): tessmend converts " +
                     (count == 1 ? "it" : "them") + " with the faces of model space",
                 kKindPaper});
}

std::string blockText(const GroupFace& face) {
  return "block " + face.block + " at line " + lineText(face.blockLine);
}

// What the `got` faces of one pair say of themselves: their shared corners and fourth corners,
// faces of block definitions, a face left over, and faces tessmend no longer reads as a pair.
void addPairFindings(const GroupFace (&faces)[2], int got, bool scannedPair, CheckState& state,
                     std::vector<Finding>& out) {
  for (int i = 0; i < got; ++i) addFaceFindings(faces[i], out);
  if (scannedPair) addPaperFindings(faces, got, out);
  if (got == 2) {
    const bool straddles = faces[0].blockLine != faces[1].blockLine;
    if (straddles) {
      // The faces of a block are paired in file order with the faces around them, so a block
      // of an odd count pairs its last face with the next and shifts every later pair.
      const GroupFace& inBlock = faces[0].blockLine != 0 ? faces[0] : faces[1];
      state.oddBlock = !state.oddBlock;
      state.oddBlockText = blockText(inBlock);
      out.push_back({faces[1].line,
                     "the faces at lines " + lineText(faces[0].line) + " and " +
                         lineText(faces[1].line) + " are paired across the end of " +
                         blockText(inBlock) +
                         ", which holds an odd number of faces: the pairs after it are "
                         "out of step",
                     kKindBlock});
    } else if (faces[0].blockLine != 0) {
      if (faces[0].blockLine != state.toldBlockLine) {
        state.toldBlockLine = faces[0].blockLine;
        out.push_back({faces[0].line,
                       "face in the definition of " + blockText(faces[0]) +
                           ": tessmend converts the block's faces once, at the block's own "
                           "coordinates, wherever INSERTs place them",
                       kKindBlock});
      }
    } else if (state.oddBlock) {
      // The second face starts a pair of the drawing's own, which this pairing spoils.
      out.push_back({faces[1].line,
                     "the faces at lines " + lineText(faces[0].line) + " and " +
                         lineText(faces[1].line) + " are paired out of step, since " +
                         state.oddBlockText + " holds an odd number of faces",
                     kKindBlock});
    }
    const int shared = sharedCorners(faces[0].face, faces[1].face);
    if (shared != 2 && !straddles && !state.oddBlock) {
      out.push_back({faces[0].line,
                     "faces share " + std::to_string(shared) +
                         (shared == 1 ? " corner" : " corners") +
                         ", not 2: the quad has corners at the origin or crosses itself",
                     kKindShared});
    }
  } else if (got == 1 && !scannedPair) {
    out.push_back({faces[0].line, "last face is left over and dropped"});
  }
  if (!scannedPair && got == 2) {
    // The scanner used up faces on misread pairs and has none left for these. The first such
    // pair is always told; each later one is a pair of its own that comes out wrong.
    // Each later one names what put the scanner out of step, as far as it was traced.
    out.push_back({faces[0].line,
                   "tessmend reads no pair here: the faces from line " + lineText(faces[0].line) +
                       " on are not converted" +
                       (state.toldUnread && !state.root.empty() ? "; " + state.root : ""),
                   state.toldUnread ? kKindUnread : nullptr});
    state.toldUnread = true;
  }
}

// The faces of model space, read beside the group reading from the same bytes, for a drawing
// whose block definitions hold faces: where tessmend's quads stand among the quads of model
// space is then no longer where they stand among the faces of the file.
class ModelReading {
 public:
  ModelReading(BlockSource& source, std::size_t window)
      : stream_(source, window), codes_(stream_), faces_(codes_) {
    faces_.keepFaceGroups();
  }

  // The next pair of model space into `pair`; returns how many faces it holds.
  int nextPair(Face (&face)[2], FaceGroups (&groups)[2]) {
    int got = 0;
    while (got < 2 && faces_.next(face[got]) == 1) {
      groups[got] = faces_.faceGroups();
      ++got;
    }
    return got;
  }

  // Whether the reading is still the drawing's: not stopped by a read error, bytes too far
  // ahead, or a line that is not a group code.
  bool sound() const { return stream_.error() == 0 && codes_.notGroupCodeAt() < 0; }

 private:
  InputStream stream_;
  CodeReader codes_;
  ModelSpaceFaces faces_;
};

// The line a finding about a pair of model space stands at: its first face's, or the INSERT's
// that places it.
std::int64_t modelLine(const FaceGroups& groups) {
  return groups.insertAt >= 0 ? groups.insertAt : groups.at;
}

// Why tessmend's quad at a place of model space is not the quad model space holds there: the
// faces tessmend reads there instead, and the INSERTs that place model space's faces.
std::string modelCause(const GroupFace (&faces)[2], int got, const FaceGroups (&groups)[2],
                       int modelGot) {
  std::vector<std::string> parts;
  if (got == 2 && faces[0].blockLine != 0 && faces[1].blockLine == faces[0].blockLine) {
    parts.push_back("tessmend converts the faces at lines " + lineText(faces[0].line) + " and " +
                    lineText(faces[1].line) + " of block " + faces[0].block +
                    " here, once, at the block's own coordinates");
    got = 0;
  }
  for (int i = 0; i < got; ++i) {
    if (faces[i].blockLine != 0) {
      parts.push_back("tessmend converts the face at line " + lineText(faces[i].line) +
                      " of block " + faces[i].block +
                      " here, once, at the block's own coordinates");
    } else if (i == 0) {
      parts.push_back(
          "the faces of block definitions before it shift the pairs: tessmend reads "
          "the face at line " +
          lineText(faces[i].line) + " here");
    }
  }
  for (int i = 0; i < modelGot; ++i) {
    if (groups[i].insertAt < 0 || (i == 1 && groups[0].insertAt == groups[1].insertAt)) continue;
    parts.push_back("the INSERT at line " + lineText(groups[i].insertAt) +
                    " places the face at line " + lineText(groups[i].at) + " of its block here");
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text.empty() ? std::string("cause not told") : text;
}

// What differs where tessmend's pairs and model space's pairs are not the same faces: its quad
// against model space's at that place, a quad model space does not hold, and a pair of model
// space tessmend does not reach.
void addModelFindings(bool scannedPair, const Face& quad, const GroupFace (&faces)[2], int got,
                      const Face (&model)[2], const FaceGroups (&groups)[2], int modelGot,
                      KeptBytes& kept, CheckState& state, bool summed, std::vector<Finding>& out) {
  if (modelGot == 0) {
    if (!scannedPair || got == 0) return;
    out.push_back({faces[0].line,
                   summed ? std::string()
                          : "tessmend writes a quad that model space does not hold: " +
                                modelCause(faces, got, groups, 0),
                   kKindBlock});
    return;
  }
  const std::int64_t line = modelLine(groups[0]);
  if (!scannedPair) {
    if (modelGot == 2) {
      out.push_back({line,
                     "tessmend reads no pair here: the faces of model space from line " +
                         lineText(line) + " on are not converted" +
                         (state.root.empty() ? "" : "; " + state.root),
                     kKindUnread});
    }
    return;
  }
  const Face meant = model[0].mergeTriangles(modelGot > 1 ? model[1] : Face{});
  const Point3 Face::*const corners[4] = {&Face::p0, &Face::p1, &Face::p2, &Face::p3};
  int n = 0;
  while (n < 4 && sameText(quad.*corners[n], meant.*corners[n])) ++n;
  if (n == 4) return;
  if (summed) {
    out.push_back({line, std::string(), kKindBlock});
    return;
  }
  std::string cause = modelCause(faces, got, groups, modelGot);
  if (got > 0 && faces[0].blockLine != 0) {
    state.root = "tessmend converts the face at line " + lineText(faces[0].line) + " of block " +
                 faces[0].block + " in place of model space's";
  }
  // What else the scanner misreads of the faces it reads here.
  const Face first = got > 0 ? faces[0].face : Face{};
  if (got > 0 && !sameText(first.mergeTriangles(got > 1 ? faces[1].face : Face{}), quad)) {
    const Cause own = tracePairCause(quad, faces, got, kept, state, state.traced);
    if (!own.text.empty()) cause += "; " + own.text;
  }
  out.push_back({line,
                 "quad differs from the drawing: corner " + std::to_string(n + 1) + " is " +
                     cornerText(quad.*corners[n]) + ", the drawing means " +
                     cornerText(meant.*corners[n]) + "; " + cause,
                 kKindBlock});
}

}  // namespace

DrawingCheck checkDrawing(InputStream& scanned, InputStream& groupedInput, FindingSink& sink,
                          const CheckSettings& settings) {
  DrawingCheck result;
  QuadSource quads(scanned);
  // The group reading reads through the kept bytes, so that a pair that differs can be read
  // again as the scanner read it.
  KeptBytes kept(groupedInput);
  const std::size_t window = kept.firstWindow();
  InputStream grouped(kept, window);
  kept.reading(grouped);
  GroupReader reader(grouped, &kept);
  DrawingSummary summary(sink, settings);
  CheckState state;
  GroupFace faces[2];
  std::int64_t entities = 0;
  std::vector<Finding> found;  // one pair's findings
  std::unique_ptr<ModelReading> model;
  Face modelFaces[2];
  FaceGroups modelGroups[2];
  for (bool first = true;; first = false) {
    Face quad;
    const bool scannedPair = quads.next(quad, kept.offset());
    int got = 0;
    while (got < 2 && reader.nextFace(faces[got]) == 1) ++got;
    entities += got;
    // Block definitions stand before the entities: a drawing whose first face is a block's is
    // read as model space too, from its start, which is still kept.
    if (first && got > 0 && faces[0].blockLine != 0) {
      BlockSource* fromStart = kept.secondFromStart();
      if (fromStart != nullptr) model = std::make_unique<ModelReading>(*fromStart, window);
    }
    const int modelGot = model != nullptr ? model->nextPair(modelFaces, modelGroups) : 0;
    if (model != nullptr && !model->sound()) model.reset();
    if (!scannedPair && got == 0 && modelGot == 0) break;
    if (scannedPair) ++result.pairs;

    found.clear();
    for (int i = 0; i < got; ++i) addValueFindings(faces[i], found);
    const ScanPlace before = state.next;
    bool sameFaces = model == nullptr || modelGot == got;
    for (int i = 0; sameFaces && model != nullptr && i < got; ++i) {
      sameFaces = modelGroups[i].insertAt < 0 && modelGroups[i].at == faces[i].line;
    }
    if (sameFaces) {
      if (scannedPair)
        addQuadDifference(quad, faces, got, reader, kept, state, summary.full(), found);
      addPairFindings(faces, got, scannedPair, state, found);
    } else {
      addModelFindings(scannedPair, quad, faces, got, modelFaces, modelGroups, modelGot, kept,
                       state, summary.full(), found);
      for (int i = 0; i < got; ++i) addFaceFindings(faces[i], found);
    }
    result.findings += summary.reportPair(found);
    // Unless a trace told where the scanner stands, it is taken to be in step: past the
    // "3DFACE" of this pair's last face.
    if (state.next.at == before.at && state.next.line == before.line && got > 0) {
      const GroupFace& last = faces[got - 1];
      state.next = {last.afterTypeAt, last.line + 1, true, last.afterTypeAt >= 0};
    }
    kept.keepFrom(state.next.known ? state.next.at : kept.offset());
  }
  result.findings += summary.finish();
  quads.finish();
  result.readError = scanned.error() != 0 ? scanned.error() : groupedInput.error();
  if (result.pairs == 0 && entities == 0) {
    std::string text = "no 3DFACE found: the output holds no quad";
    if (reader.binarySentinel()) {
      text =
          "the file is binary DXF, which tessmend reads as text up to its Ctrl-Z: the output "
          "holds no quad";
    } else if (reader.crOnlyLines()) {
      text =
          "the lines end in CR alone, which tessmend does not take for line ends: the output "
          "holds no quad";
    }
    sink.report({1, text});
    ++result.findings;
  }
  return result;
}

}  // namespace tessmend
