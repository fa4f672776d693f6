#include "check/codes_drawing_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "check/check_texts.h"
#include "check/drawing_summary.h"
#include "check/shared_corners.h"
#include "dxf/code_reader.h"
#include "dxf/corner_codes.h"
#include "dxf/model_space.h"
#include "geometry/face.h"

namespace tessmend {
namespace {

// One face of model space with what its groups gave.
struct ReadFace {
  Face face;
  FaceGroups groups;
};

// How findings name places: lines of a text drawing, bytes of a binary one, which has no lines
// and so puts every finding at line 1.
class Places {
 public:
  explicit Places(bool binary) : binary_(binary) {}

  std::string name(std::int64_t at) const {
    return (binary_ ? "byte " : "line ") + std::to_string(at);
  }
  std::int64_t line(std::int64_t at) const { return binary_ ? 1 : at; }
  bool binary() const { return binary_; }

  // The line a finding about `face` stands at: its own, or its INSERT's.
  std::int64_t lineOf(const FaceGroups& face) const {
    return line(face.insertAt >= 0 ? face.insertAt : face.at);
  }

  // What a finding about a face placed by an INSERT adds, `named` when the text names the face.
  std::string placed(const FaceGroups& face, bool named) const {
    if (face.insertAt < 0) return "";
    return std::string(" (") + (named ? "" : "face at " + name(face.at) + ", ") +
           "placed by the INSERT at " + name(face.insertAt) + ")";
  }

 private:
  bool binary_;
};

// The codes a face lacks, which read as 0, in one finding.
void addMissingFinding(const ReadFace& f, const Places& places, std::vector<Finding>& out) {
  std::vector<std::string> missing;
  for (std::size_t k = 0; k < kCornerCodeCount; ++k) {
    if (!f.groups.has(k)) missing.push_back(codeText(k));
  }
  if (missing.empty()) return;
  std::string text;
  if (missing.size() == 1) {
    text = "code " + missing[0] + " is missing: it reads as 0";
  } else {
    text = "codes ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (i != 0) text += i + 1 == missing.size() ? " and " : ", ";
      text += missing[i];
    }
    text += " are missing: they read as 0";
  }
  out.push_back(
      {places.lineOf(f.groups), text + places.placed(f.groups, false), "a corner code missing"});
}

void addValueFindings(const ReadFace& f, const Places& places, std::vector<Finding>& out) {
  for (const CornerFault& fault : f.groups.faults) {
    std::string text = "code " + codeText(static_cast<std::size_t>(fault.corner)) + " at " +
                       places.name(fault.at) + " is " +
                       (fault.number ? "not finite" : "not a number");
    // A binary value is a number of its own kind, with no text to show.
    if (!places.binary()) text += ": \"" + fault.text + "\"";
    out.push_back({f.groups.insertAt >= 0 ? places.lineOf(f.groups) : places.line(fault.at),
                   text + places.placed(f.groups, false), "a corner value that is not a number"});
  }
}

void addQuadFinding(const ReadFace& f, const Places& places, std::vector<Finding>& out) {
  // A triangle repeats one of its corners as the fourth, whichever.
  if (f.face.p3 == f.face.p2 || f.face.p3 == f.face.p1 || f.face.p3 == f.face.p0) return;
  out.push_back({places.lineOf(f.groups),
                 "face at " + places.name(f.groups.at) +
                     " has four corners; it is merged as a triangle" +
                     places.placed(f.groups, true),
                 "a face with four corners"});
}

// What the faces of one pair say of themselves. What a face of a block says of itself is
// told once, however often INSERTs place it: `told` holds a flag for each such face.
void addFaceFindings(const ReadFace (&pair)[2], int got, const Places& places,
                     std::vector<bool>& told, std::vector<Finding>& out) {
  for (int i = 0; i < got; ++i) {
    const FaceGroups& g = pair[i].groups;
    if (g.insertAt >= 0) {
      if (g.blockFace >= told.size()) told.resize(g.blockFace + 1);
      if (told[g.blockFace]) continue;
      told[g.blockFace] = true;
    }
    addMissingFinding(pair[i], places, out);
    addValueFindings(pair[i], places, out);
    addQuadFinding(pair[i], places, out);
  }
}

// How the `got` faces of a pair pair: at every placement, as the conversion pairs them.
void addPairFinding(const ReadFace (&pair)[2], int got, const Places& places, bool leftOver,
                    std::vector<Finding>& out) {
  if (got == 2) {
    const int shared = sharedCorners(pair[0].face, pair[1].face);
    if (shared == 2) return;
    out.push_back({places.lineOf(pair[0].groups),
                   "faces share " + std::to_string(shared) +
                       (shared == 1 ? " corner" : " corners") +
                       ", not 2: the quad has corners at the origin or crosses itself" +
                       places.placed(pair[0].groups, false),
                   "faces that do not share two corners"});
  } else if (leftOver) {
    out.push_back({places.lineOf(pair[0].groups),
                   "last face is left over and dropped" + places.placed(pair[0].groups, false)});
  }
}

// What the reading decided of an entity otherwise than a reading from top to bottom, or by group
// 67 alone, would, added to `out` at the entity's line as the run will do it.
void addNoteFinding(const ReadingNote& note, const Places& places, std::vector<Finding>& out) {
  const std::int64_t line = places.line(note.at);
  const std::string at = places.name(note.at);
  // An entity whose owner, a layout's block record, decides its space against its group 67.
  const auto owned = [&](const char* layout, const char* outcome) {
    const std::string record =
        note.other >= 0 ? ", its BLOCK_RECORD at " + places.name(note.other) : std::string();
    return "the entity at " + at + " is owned by " + layout + " (handle " + note.name + record +
           "), though " + outcome;
  };
  switch (note.kind) {
    case ReadingNote::Kind::kBlockDefinedLater:
      out.push_back({line,
                     "the INSERT at " + at + " places block \"" + note.name +
                         "\", defined after it at " + places.name(note.other) +
                         ": the block is read ahead and placed",
                     kKindBlockLater});
      return;
    case ReadingNote::Kind::kBlockUndefined:
      out.push_back({line,
                     "the INSERT at " + at + " names block \"" + note.name +
                         "\", which the drawing does not define: it places nothing",
                     kKindBlockUndefined});
      return;
    case ReadingNote::Kind::kPaperSpaceByOwner:
      out.push_back(
          {line,
           owned("*Paper_Space", "no group 67 puts it there: it is in paper space and left out"),
           kKindPaperByOwner});
      return;
    case ReadingNote::Kind::kModelSpaceByOwner:
      out.push_back({line,
                     owned("*Model_Space",
                           "its group 67 puts it in paper space: it is in model space and "
                           "converted"),
                     kKindModelByOwner});
      return;
  }
}

// What one kind of surface left out of model space is, in a finding's words.
std::string leftOutText(const LeftOut& kind) {
  const bool one = kind.count == 1;
  const std::string count = std::to_string(kind.count) + " ";
  const std::string mesh =
      kind.type == "MESH" ? (one ? "a MESH" : "MESH entities")
                          : (one ? "a polyface mesh (POLYLINE)" : "polyface meshes (POLYLINE)");
  if (kind.corners == LeftOut::kLacksVertex) {
    return count + (one ? "face" : "faces") + " of " + mesh + (one ? " names" : " name") +
           " a vertex the mesh lacks: not converted";
  }
  if (kind.corners != LeftOut::kEntity) {
    return count + (one ? "face" : "faces") + " of " + std::to_string(kind.corners) +
           (kind.corners == 1 ? " vertex" : " vertices") + " in " + mesh +
           ": only triangles and four-corner faces are converted";
  }
  if (kind.type == "POLYLINE") {
    return count +
           (one ? "polygon mesh (POLYLINE with flag 16)"
                : "polygon meshes (POLYLINE "
                  "with flag 16)") +
           " of model space: not converted";
  }
  return count + kind.type + (one ? " entity" : " entities") +
         " of model space: no 3DFACE is read from " + (one ? "it" : "them") + ", and nothing of " +
         (one ? "it" : "them") + " is converted";
}

// What the reading left out of model space, a finding a kind at its first's line, naming that
// line; returns how many.
std::int64_t reportLeftOut(const ModelSpaceFaces& model, const Places& places, FindingSink& sink) {
  for (const LeftOut& kind : model.leftOut()) {
    sink.report({places.line(kind.firstAt), leftOutText(kind) +
                                                (kind.count == 1 ? " (at " : " (the first at ") +
                                                places.name(kind.firstAt) + ")"});
  }
  return static_cast<std::int64_t>(model.leftOut().size());
}

// The notes that were only counted, past the most kept between two faces: one finding for them.
std::int64_t reportNotesNotKept(const ModelSpaceFaces& model, FindingSink& sink) {
  std::int64_t count = 0;
  for (std::size_t k = 0; k < ReadingNote::kKinds; ++k) {
    count += model.notesNotKept(static_cast<ReadingNote::Kind>(k));
  }
  if (count == 0) return 0;
  sink.report({1, std::to_string(count) + " more findings on INSERTs and owners, past the " +
                      std::to_string(ModelSpaceFaces::kNotesKept) +
                      " told between two faces, are not told one by one"});
  return 1;
}

// The notes of the entities read since the last call, as findings among `out`.
void addNoteFindings(ModelSpaceFaces& model, const Places& places, std::vector<ReadingNote>& notes,
                     std::vector<Finding>& out) {
  model.takeNotes(notes);
  for (const ReadingNote& note : notes) addNoteFinding(note, places, out);
}

// The findings on the drawing as a whole, after its faces: where INSERTs place more faces than
// the limit, where it ends before its EOF, where it stops being DXF, or too few faces; returns
// how many.
std::int64_t reportDrawingEnd(const CodeReader& groups, const ModelSpaceFaces& model,
                              std::int64_t faces, FindingSink& sink) {
  const Places places(groups.binary());
  if (model.pastLimit().at >= 0) {
    const std::int64_t at = model.pastLimit().at;
    sink.report({places.line(at), "the INSERT at " + places.name(at) + " passes the limit of " +
                                      std::to_string(model.pastLimit().limit) +
                                      " faces placed by INSERTs: the drawing is refused, and no "
                                      "output is written"});
    return 1;
  }
  if (model.endsEarlyAt() >= 0) {
    const std::int64_t at = model.endsEarlyAt();
    sink.report({places.line(at), "the drawing ends at " + places.name(at) +
                                      ", before its EOF: the file is cut short, and no output "
                                      "is written"});
    return 1;
  }
  if (groups.notGroupCodeAt() >= 0) {
    // A binary drawing has no lines: its finding stands at the first and names the byte.
    const std::int64_t at = groups.notGroupCodeAt();
    sink.report({places.line(at), places.name(at) +
                                      " is not a group code: the file is not DXF, and no output is "
                                      "written"});
    return 1;
  }
  if (faces < 2) {
    sink.report({1, "no two 3DFACEs in model space: the output holds no quad"});
    return 1;
  }
  return 0;
}

}  // namespace

CodesDrawingCheck checkDrawingByCodes(InputStream& in, FindingSink& sink,
                                      const CheckSettings& settings) {
  CodesDrawingCheck result;
  DrawingSummary summary(sink, settings);
  CodeReader groups(in);
  ModelSpaceFaces faces(groups, settings.placedFacesLimit);
  faces.keepFaceGroups();
  faces.keepNotes();
  std::vector<bool> toldBlockFace;
  ReadFace pair[2];
  std::vector<Finding> found;  // one pair's findings, put in line order before they are reported
  std::vector<ReadingNote> notes;
  for (;;) {
    int got = 0;
    while (got < 2 && faces.next(pair[got].face) == NextFace::kFace) {
      pair[got].groups = faces.faceGroups();
      ++got;
    }
    const Places places(groups.binary());
    found.clear();
    // A note is added when its entity ends, so those taken here stand after the last pair's
    // faces and no later than this pair's; those after the drawing's last face come with the
    // last pair, or alone.
    addNoteFindings(faces, places, notes, found);
    if (got == 0) {
      result.findings += summary.reportPair(found);
      break;
    }
    result.faces += got;
    addFaceFindings(pair, got, places, toldBlockFace, found);
    // A drawing of one face, or one that is not DXF, has a finding of its own for it.
    addPairFinding(pair, got, places,
                   result.faces > 1 && groups.notGroupCodeAt() < 0 && faces.endsEarlyAt() < 0 &&
                       faces.pastLimit().at < 0,
                   found);
    result.findings += summary.reportPair(found);
    if (got < 2) break;
  }
  result.findings += summary.finish();
  result.readError = in.error();
  if (result.readError != 0) return result;
  result.findings += reportNotesNotKept(faces, sink);
  result.findings += reportLeftOut(faces, Places(groups.binary()), sink);
  result.findings += reportDrawingEnd(groups, faces, result.faces, sink);
  return result;
}

}  // namespace tessmend
