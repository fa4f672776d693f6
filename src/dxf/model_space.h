// The faces a drawing's model space holds, read from its groups: what a DXF reader shows of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dxf/code_reader.h"
#include "dxf/face_groups.h"
#include "dxf/insert_transform.h"
#include "dxf/mesh_faces.h"
#include "geometry/face.h"

namespace tessmend {

// What the reading decided of an entity otherwise than a reading of the file from top to bottom,
// or by group 67 alone, would: kept for a check once ModelSpaceFaces::keepNotes is asked.
struct ReadingNote {
  enum class Kind : unsigned char {
    kBlockDefinedLater,  // a model-space INSERT of a block whose definition stands after it
    kBlockUndefined,     // a model-space INSERT of a block the drawing does not define: none placed
    kPaperSpaceByOwner,  // an entity of ENTITIES owned (330) by *Paper_Space, its 67 absent or 0
    kModelSpaceByOwner,  // an entity of ENTITIES owned (330) by *Model_Space, its 67 not 0
  };
  static constexpr std::size_t kKinds = 4;
  Kind kind = Kind::kBlockUndefined;
  std::int64_t at = 0;      // where the entity's group 0 stands, as CodeReader::at tells
  std::int64_t other = -1;  // where the block's BLOCK, or the owner's BLOCK_RECORD, stands
  std::string name;         // the block's name as blockKey gives it, or the owner's handle
};

// One kind of surface of model space that the reading does not convert, for a check: an entity
// of that type, or a face of a polyface mesh or MESH that is no triangle or four-corner face.
struct LeftOut {
  static constexpr int kEntity = -2;       // `corners` of a whole entity
  static constexpr int kLacksVertex = -1;  // `corners` of a face naming a vertex its mesh lacks
  std::string
      type;  // the entity's type, or the mesh's ("POLYLINE", "MESH"); a polygon mesh is a POLYLINE
  int corners = kEntity;  // of a mesh face, the vertices it names
  std::int64_t count = 0;
  std::int64_t firstAt = 0;  // where the first stands, as CodeReader::at tells
};

// The faces of model space in entity order: the 3DFACEs of the ENTITIES section outside paper
// space, the triangles and four-corner faces of its polyface meshes and MESH entities (in each
// mesh's own order, mesh_faces.h) and, at each INSERT there, the faces of its block (blocks and
// INSERTs nested in them included) where the INSERT places them. Faces of block definitions are not
// faces of model space by themselves. An entity is in paper space as a DXF reader decides: by its
// owner where that is the handle of the BLOCK_RECORD of *Model_Space or of *Paper_Space, and
// otherwise by a group 67 that is not 0. An INSERT places the block of its name defined last before
// it; where none is, the drawing is read ahead from there, once, for the blocks and block records
// that follow (an input that cannot be read again has none that follow). Each entity's groups are
// read as EntityGroups and FaceCorners read them (face_groups.h): a corner code a face lacks
// reads as 0. Memory is bounded apart from the faces and INSERTs that block definitions hold.
class ModelSpaceFaces {
 public:
  // Blocks inserted deeper than this are left out, as is a block inserted inside itself: the
  // expansion keeps its own stack of this height, so no drawing can make it loop or recurse.
  static constexpr std::size_t kNestingMax = 32;
  // What the drawing's INSERTs may place, all of them together: each face and each nested
  // block they place counts one, and the count may reach the larger of the threshold and
  // kPlacedFactor placings an entity read so far, so that a drawing's own size pays for its
  // expansion and a few kilobytes cannot make a run that does not end. A block that places no face
  // within the nesting cut is not walked and counts nothing.
  static constexpr std::int64_t kPlacedThreshold = std::int64_t{1} << 20;
  static constexpr std::int64_t kPlacedFactor = 1024;

  // `placedThreshold` replaces kPlacedThreshold where it is above 0.
  explicit ModelSpaceFaces(CodeReader& groups, std::int64_t placedThreshold = 0);
  ~ModelSpaceFaces();

  // The next face of model space into `face`; kEnd at the end of the drawing or where it
  // stops being DXF (the reader tells which), with `face` unchanged. The drawing ends at its
  // group 0 EOF outside a section: nothing after it is read.
  NextFace next(Face& face);

  // Where the drawing ends before its EOF, once next() has given kEnd, as CodeReader::endedAt
  // tells; -1 for a whole drawing, one not DXF, or one still being read. A drawing is whole
  // when its EOF stands outside a section, or when its input ends just after the ENDSEC of a
  // section; any other end (an empty input, one cut inside a group, an entity or a section) is
  // early.
  std::int64_t endsEarlyAt() const { return endsEarlyAt_; }

  // From now on each face's groups are kept and each corner value is read group by group, so
  // that a value that is not a whole finite number can be told; slower, for a check. Values
  // read exactly as without, whatever their length.
  void keepFaceGroups() { keep_ = true; }
  // Where the model-space INSERT stands (as CodeReader::at tells) whose placings passed the
  // limit, ending the faces there; -1 while none has. The placings then are past `limit`.
  struct PastLimit {
    std::int64_t at = -1;
    std::int64_t limit = 0;
  };
  PastLimit pastLimit() const { return pastLimit_; }
  // The groups of the face next() gave last, when kept.
  const FaceGroups& faceGroups() const { return given_; }
  // From now on notes are kept of the entities read, for takeNotes.
  void keepNotes() { keepNotes_ = true; }
  // The notes of the entities read since the last call, in the order of the drawing; `notes` is
  // replaced by them. At most kNotesKept wait at a time: those past it are only counted.
  static constexpr std::size_t kNotesKept = 1024;
  void takeNotes(std::vector<ReadingNote>& notes) {
    notes.clear();
    notes.swap(notes_);
  }
  // The notes of `kind` counted and not kept, so far.
  std::int64_t notesNotKept(ReadingNote::Kind kind) const {
    return notesNotKept_[static_cast<std::size_t>(kind)];
  }
  // While faces are kept: the surfaces of model space left out so far, a kind each, in the
  // order their first stands.
  const std::vector<LeftOut>& leftOut() const { return leftOut_; }

 private:
  struct Item;
  struct Block;
  struct Frame;
  enum class Section { kOther, kEntities, kBlocks, kTables };
  enum class Kind {
    kNone,
    kSection,
    kFace,
    kInsert,
    kBlock,
    kRecord,
    kPolyline,
    kVertex,
    kMesh,
    kLeftOut,
    kOther
  };

  struct Deferred;

  // Reads groups until an entity ends; fills the pending face or starts an expansion.
  bool readEntity();
  // What a face or INSERT of ENTITIES that has just ended gives: its face, or its INSERT's
  // expansion; kept for later where the drawing must first be read ahead for its block or for
  // the block records that tell its space.
  void endModelSpaceEntity();
  void giveFace(const Face& face, FaceGroups& groups) {
    ready_ = face;
    if (keep_) readyGroups_ = std::move(groups);
    haveFace_ = true;
  }
  // Starts the expansion of a model-space INSERT that stands at `at`.
  void placeInsert(const InsertGroups& insert, std::int64_t at);
  // Gives the entity kept for later, having read ahead where `ahead` and the input allow.
  void settleDeferred(bool ahead);
  // Reads the rest of the drawing, once, for the blocks and block records that follow, then
  // reads on from where it was.
  void readAhead();
  // Whether a face is ready to give: read, placed by an INSERT, or of a mesh.
  bool faceReady() const { return haveFace_ || !stack_.empty() || meshFaceAt_ < meshFaces_.size(); }
  // Gives the faces of the mesh read last (in meshFaces_), of a block or of model space.
  // `type` is the mesh's entity type.
  void giveMeshFaces(std::string_view type, std::string_view owner, bool paperByGroup,
                     std::int64_t at);
  // Whether the entity ended last stands in model space, for countLeftOut.
  bool leftInModelSpace();
  // Ends the polyface mesh being read, giving its faces.
  void endPolyface();
  // Whether an entity of ENTITIES owned by `owner` is in paper space; notes where its owner
  // decides otherwise than its group 67.
  bool inPaperSpace(std::string_view owner, bool paperByGroup, std::int64_t at, bool noted = true);
  // Counts a surface of model space that the reading leaves out, for a check: an entity, or a
  // mesh face of `corners`.
  void countLeftOut(std::string_view type, int corners, std::int64_t at);
  void note(ReadingNote note);
  // Reads the groups of a face outside an application's groups by the reader's route for a
  // mesh, up to the first group it leaves to takeGroup; the reader's result.
  CodeReader::Read readFaceNumbers();
  void endEntity();
  // Ends the entity read last and begins the one whose group 0 was read; whether the reading
  // stops here: at the drawing's EOF, or with a face ready.
  bool nextEntity();
  void endBlockFace();
  // Opens the definition of the BLOCK read last.
  void openBlockDefinition();
  void endPolyline();
  void takeSectionName();
  void takeRecordGroup(int code);
  void beginEntity();
  void takeGroup();
  void takeInsertGroup(int code);
  void takeBlockGroup(int code);
  bool pushInsert(const InsertGroups& insert, const Transform4& outer);
  bool expandOne(Face& face);
  void setFrameTransform(Frame& frame);
  // Whether `block` pushed with `levels` frames left to the nesting cut places any face;
  // memoised until a block is defined.
  bool placesFaces(Block& block, std::size_t levels);
  Block* blockNamed(const std::string& name) const;
  // Counts one placing; false once the limit is passed, the expansion then ended.
  bool place();

  CodeReader& groups_;
  CodeReader::Read got_ = CodeReader::kEnd;  // the reader's last result
  Section section_ = Section::kOther;
  Kind kind_ = Kind::kNone;
  EntityGroups entity_;
  FaceCorners corners_;  // of the face being read
  InsertGroups insert_;
  Point3 blockBase_;
  std::string blockName_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::unordered_map<std::string, std::size_t> blockIndex_;
  Block* openBlock_ = nullptr;
  bool inSection_ = false;   // between a SECTION and its ENDSEC
  bool endsecLast_ = false;  // the group read last is the 0 ENDSEC of a section
  bool eof_ = false;         // the drawing's EOF has been read
  std::int64_t endsEarlyAt_ = -1;
  bool haveFace_ = false;
  bool started_ = false;
  Face ready_;  // the model-space face read last, until next() gives it
  std::vector<Frame> stack_;
  bool keep_ = false;
  std::int64_t entityAt_ = 0;  // where the entity being read stands
  std::size_t blockFaces_ = 0;
  FaceGroups readyGroups_;
  FaceGroups given_;
  std::int64_t placedThreshold_;
  std::int64_t placed_ = 0;    // placings so far, of every INSERT
  std::int64_t entities_ = 0;  // entities read so far
  std::uint64_t blocksDefined_ = 0;
  PastLimit pastLimit_;
  std::vector<ReadingNote> notes_;
  bool keepNotes_ = false;
  std::int64_t notesNotKept_[ReadingNote::kKinds] = {};
  std::vector<LeftOut> leftOut_;
  // The handles of the block records of *Model_Space and *Paper_Space, and where they stand.
  struct Record {
    std::string handle;
    std::int64_t at = -1;
  };
  Record modelRecord_;
  Record paperRecord_;
  Record record_;  // of the BLOCK_RECORD being read
  std::string recordName_;
  bool tablesSeen_ = false;    // a TABLES section has begun
  bool readingAhead_ = false;  // this reading is another's read ahead: blocks and records only
  bool aheadTried_ = false;
  bool readAhead_ = false;         // the blocks that follow are known: those met again are not kept
  std::unique_ptr<Block> passed_;  // where blocks met again are read, one at a time
  std::unique_ptr<Deferred> deferred_;
  // The polyface mesh whose VERTEX entities are being read, and its POLYLINE's space.
  PolyfaceMesh polyface_;
  bool polyfaceOpen_ = false;
  int polylineFlags_ = 0;
  std::string polylineOwner_;
  bool polylinePaperByGroup_ = false;
  std::int64_t polylineAt_ = 0;
  SubdivisionMesh mesh_;
  std::vector<MeshFace> meshFaces_;  // of model space, given one by one from meshFaceAt_
  std::size_t meshFaceAt_ = 0;
  std::string leftOutType_;  // the type of the entity being read, of kind kLeftOut
};

}  // namespace tessmend
