#include "check/pair_findings.h"

#include <cassert>

#include "check/check_texts.h"
#include "check/model_reading.h"
#include "check/shared_corners.h"
#include "dxf/corner_codes.h"

namespace tessmend {
namespace {

// The quad the `got` faces mean: a face the drawing lacks reads as all zeros, as a face the
// scanner runs out of does.
Face meantQuad(const Face& first, const Face& second, int got) {
  return (got > 0 ? first : Face{}).mergeTriangles(got > 1 ? second : Face{});
}

Face meantQuad(const CheckedFace (&faces)[2], int got) {
  return meantQuad(faces[0].face, faces[1].face, got);
}

// The start of a finding on corner `n` of `quad`, which differs from `meant`'s, up to its cause.
std::string differsText(const Face& quad, const Face& meant, int n) {
  const CornerTexts texts = cornerTexts(cornerOf(quad, n), cornerOf(meant, n));
  return "quad differs from the drawing: corner " + std::to_string(n + 1) + " is " + texts.first +
         ", the drawing means " + texts.second + "; ";
}

std::string blockText(const CheckedFace& face) {
  return "block " + face.block + " at line " + lineText(face.blockLine);
}

// The faces of the pair that stand in paper space, told once at the pair's line: DXF readers
// leave them out of model space, and tessmend converts them with its faces.
void addPaperFindings(const CheckedFace (&faces)[2], int got, std::vector<Finding>& out) {
  std::string faceLines;
  std::string groupLines;
  int count = 0;
  for (int i = 0; i < got; ++i) {
    if (faces[i].paperSpaceLine == 0) continue;
    const char* joint = count == 0 ? "" : " and ";
    faceLines += joint + lineText(faces[i].line());
    groupLines += joint + lineText(faces[i].paperSpaceLine);
    ++count;
  }
  if (count == 0) return;
  out.push_back({faces[0].line(),
                 std::string(count == 1 ? "the face at line " : "the faces at lines ") + faceLines +
                     (count == 1 ? " is" : " are") + " in paper space (group 67 at line" +
                     (count == 1 ? " " : "s ") + groupLines + "): tessmend converts " +
                     (count == 1 ? "it" : "them") + " with the faces of model space",
                 kKindPaper});
}

// How the two faces of a pair stand to block definitions: paired across a block's end, in a
// block, or out of step after a block of an odd count. Returns whether they straddle a
// block's end.
bool addBlockFindings(const CheckedFace (&faces)[2], CheckState& state, std::vector<Finding>& out) {
  const std::string pairLines =
      "the faces at lines " + lineText(faces[0].line()) + " and " + lineText(faces[1].line());
  if (faces[0].blockLine != faces[1].blockLine) {
    // The faces of a block are paired in file order with the faces around them, so a block
    // of an odd count pairs its last face with the next and shifts every later pair.
    const CheckedFace& inBlock = faces[0].blockLine != 0 ? faces[0] : faces[1];
    state.oddBlock = !state.oddBlock;
    state.oddBlockText = blockText(inBlock);
    out.push_back({faces[1].line(),
                   pairLines + " are paired across the end of " + blockText(inBlock) +
                       ", which holds an odd number of faces: the pairs after it are "
                       "out of step",
                   kKindBlock});
    return true;
  }
  if (faces[0].blockLine != 0) {
    if (faces[0].blockLine == state.toldBlockLine) return false;
    state.toldBlockLine = faces[0].blockLine;
    out.push_back({faces[0].line(),
                   "face in the definition of " + blockText(faces[0]) +
                       ": tessmend converts the block's faces once, at the block's own "
                       "coordinates, wherever INSERTs place them",
                   kKindBlock});
  } else if (state.oddBlock) {
    // The second face starts a pair of the drawing's own, which this pairing spoils.
    out.push_back({faces[1].line(),
                   pairLines + " are paired out of step, since " + state.oddBlockText +
                       " holds an odd number of faces",
                   kKindBlock});
  }
  return false;
}

// Why tessmend's quad at a place of model space is not the quad model space holds there: the
// faces tessmend reads there instead, and the INSERTs that place model space's faces.
std::string modelCause(const CheckedFace (&faces)[2], int got, const FaceGroups (&groups)[2],
                       int modelGot) {
  std::vector<std::string> parts;
  if (got == 2 && faces[0].blockLine != 0 && faces[1].blockLine == faces[0].blockLine) {
    parts.push_back("tessmend converts the faces at lines " + lineText(faces[0].line()) + " and " +
                    lineText(faces[1].line()) + " of block " + faces[0].block +
                    " here, once, at the block's own coordinates");
    got = 0;
  }
  for (int i = 0; i < got; ++i) {
    if (faces[i].blockLine != 0) {
      parts.push_back("tessmend converts the face at line " + lineText(faces[i].line()) +
                      " of block " + faces[i].block +
                      " here, once, at the block's own coordinates");
    } else if (i == 0) {
      parts.push_back(
          "the faces of block definitions before it shift the pairs: tessmend reads "
          "the face at line " +
          lineText(faces[i].line()) + " here");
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

}  // namespace

void addValueFindings(const CheckedFace& face, std::vector<Finding>& out) {
  for (const CornerFault& fault : face.groups.faults) {
    const std::size_t k = static_cast<std::size_t>(fault.corner);
    assert(face.has(k));
    const char* what = fault.number ? "not finite" : "not a number";
    out.push_back({face.valueLine[k],
                   "code " + codeText(k) + " at line " + lineText(face.valueLine[k]) + " is " +
                       what + ": \"" + fault.text + "\"",
                   kKindNotNumber, true});
  }
}

void addFaceFindings(const CheckedFace& face, std::vector<Finding>& out) {
  const Face& f = face.face;
  // A triangle repeats one of its corners as the fourth, whichever.
  if (f.p3 != f.p2 && f.p3 != f.p1 && f.p3 != f.p0) {
    out.push_back(
        {face.line(),
         "face at line " + lineText(face.line()) + " has four corners; it is merged as a triangle",
         kKindFourCorners, true});
  }
}

void addQuadDifference(const Face& quad, const CheckedFace (&faces)[2], int got,
                       const GroupReader& reader, KeptBytes& kept, CheckState& state, bool summed,
                       std::vector<Finding>& out) {
  assert(got >= 0 && got <= 2);
  const std::int64_t line =
      got > 0 ? faces[0].line() : (reader.lastFaceLine() != 0 ? reader.lastFaceLine() : 1);
  const Face meant = meantQuad(faces, got);
  const int n = firstDifferentCorner(quad, meant);
  const bool strayPartner = got == 1 && reader.lastStrayFaceText() > faces[0].line();
  if (n == 4 && !strayPartner) return;

  if (summed) {
    // Only the kind is counted: the guess tells it without reading the pair again.
    const char* kind =
        n == 4 ? kKindStray : guessedCause(faces, got, reader.firstStrayFaceText()).kind;
    out.push_back({line, std::string(), kind, kind == kKindMissing});
    return;
  }
  Cause cause = tracePairCause(quad, faces, got, kept, state.trace);
  if (strayPartner) {
    const TracedPair& traced = state.trace.traced;
    const std::int64_t stray = traced.complete && traced.type[1].line != 0
                                   ? traced.type[1].line
                                   : reader.lastStrayFaceText();
    out.push_back({faces[0].line(),
                   "last face is paired with the 3DFACE text at line " + lineText(stray) +
                       ", which is not an entity type: tessmend writes a quad with corners at "
                       "the origin",
                   kKindStray});
    if (n == 4) return;
  }
  if (cause.text.empty()) cause = guessedCause(faces, got, reader.firstStrayFaceText());
  // A corner code missing from the drawing is its own fault: read by group codes it is 0.
  out.push_back(
      {line, differsText(quad, meant, n) + cause.text, cause.kind, cause.kind == kKindMissing});
}

void addPairFindings(const CheckedFace (&faces)[2], int got, bool scannedPair, CheckState& state,
                     std::vector<Finding>& out) {
  assert(got >= 0 && got <= 2);
  for (int i = 0; i < got; ++i) addFaceFindings(faces[i], out);
  if (scannedPair) addPaperFindings(faces, got, out);
  if (got == 2) {
    const bool straddles = addBlockFindings(faces, state, out);
    const int shared = sharedCorners(faces[0].face, faces[1].face);
    if (shared != 2 && !straddles && !state.oddBlock) {
      out.push_back({faces[0].line(),
                     "faces share " + std::to_string(shared) +
                         (shared == 1 ? " corner" : " corners") +
                         ", not 2: the quad has corners at the origin or crosses itself",
                     kKindShared, true});
    }
  } else if (got == 1 && !scannedPair) {
    out.push_back({faces[0].line(), "last face is left over and dropped", nullptr, true});
  }
  if (!scannedPair && got == 2) {
    // The scanner used up faces on misread pairs and has none left for these. The first such
    // pair is always told; each later one is a pair of its own that comes out wrong.
    // Each later one names what put the scanner out of step, as far as it was traced.
    const std::string& root = state.trace.root;
    out.push_back({faces[0].line(),
                   "tessmend reads no pair here: the faces from line " + lineText(faces[0].line()) +
                       " on are not converted" +
                       (state.toldUnread && !root.empty() ? "; " + root : ""),
                   state.toldUnread ? kKindUnread : nullptr});
    state.toldUnread = true;
  }
}

void addModelFindings(bool scannedPair, const Face& quad, const CheckedFace (&faces)[2], int got,
                      const ModelPair& model, KeptBytes& kept, CheckState& state, bool summed,
                      std::vector<Finding>& out) {
  assert(got >= 0 && got <= 2 && model.got >= 0 && model.got <= 2);
  if (model.got == 0) {
    if (!scannedPair || got == 0) return;
    out.push_back({faces[0].line(),
                   summed ? std::string()
                          : "tessmend writes a quad that model space does not hold: " +
                                modelCause(faces, got, model.groups, 0),
                   kKindBlock});
    return;
  }
  const std::int64_t line = modelLine(model.groups[0]);
  if (!scannedPair) {
    if (model.got == 2) {
      out.push_back({line,
                     "tessmend reads no pair here: the faces of model space from line " +
                         lineText(line) + " on are not converted" +
                         (state.trace.root.empty() ? "" : "; " + state.trace.root),
                     kKindUnread});
    }
    return;
  }
  const Face meant = meantQuad(model.faces[0], model.faces[1], model.got);
  const int n = firstDifferentCorner(quad, meant);
  if (n == 4) return;
  if (summed) {
    out.push_back({line, std::string(), kKindBlock});
    return;
  }
  std::string cause = modelCause(faces, got, model.groups, model.got);
  if (got > 0 && faces[0].blockLine != 0) {
    state.trace.root = "tessmend converts the face at line " + lineText(faces[0].line()) +
                       " of block " + faces[0].block + " in place of model space's";
  }
  // What else the scanner misreads of the faces it reads here.
  if (got > 0 && !sameText(meantQuad(faces, got), quad)) {
    const Cause own = tracePairCause(quad, faces, got, kept, state.trace);
    if (!own.text.empty()) cause += "; " + own.text;
  }
  out.push_back({line, differsText(quad, meant, n) + cause, kKindBlock});
}

}  // namespace tessmend
