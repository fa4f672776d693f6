// The faces a drawing's model space holds, read from its groups: what a DXF reader shows of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dxf/code_reader.h"
#include "geometry/face.h"

namespace tessmend {

// A row-vector transform, p' = p * m, with the translation in the last row: the layout of the
// matrices that DXF readers place block entities with.
struct Transform4 {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Point3 apply(const Point3& p) const;
  // This transform followed by `after`.
  Transform4 then(const Transform4& after) const;
};

// An INSERT (or MINSERT) as its groups give it; absent groups keep their DXF defaults.
struct InsertGroups {
  std::string block;  // the block's name, in capitals
  Point3 point;       // 10/20/30, in the INSERT's own coordinate system
  Point3 scale{1.0, 1.0, 1.0};
  double rotation = 0.0;  // degrees, about the extrusion
  Point3 extrusion{0.0, 0.0, 1.0};
  int columns = 1;
  int rows = 1;
  double columnSpacing = 0.0;
  double rowSpacing = 0.0;
};

// The transform that places the entities of a block whose base point is `base` where
// `insert` puts them, with the grid offset (`column`, `row`) of a MINSERT: the block's points
// less the base point, scaled, rotated about the extrusion, carried from the extrusion's
// coordinate system (the arbitrary-axis algorithm) into the world's, and moved to the
// insertion point.
Transform4 insertTransform(const InsertGroups& insert, const Point3& base, int column, int row);

// A corner value of a face that is not a whole finite number, kept for a check to report.
struct CornerFault {
  static constexpr std::size_t kTextMax = 40;
  int corner = 0;       // its index in kCornerCodes
  std::int64_t at = 0;  // where its group stands, as CodeReader::at tells
  bool number = false;  // a number too large for a double (or a binary NaN: false)
  std::string text;     // the value, blanks around it dropped, cut at kTextMax or a NUL
};

// What the groups of one face of model space gave, kept when ModelSpaceFaces is asked to.
struct FaceGroups {
  std::int64_t at = 0;         // where its "3DFACE" stands, as CodeReader::at tells
  std::int64_t insertAt = -1;  // a face a model-space INSERT places: where that INSERT stands
  std::size_t blockFace = 0;   // a placed face: its number among the faces of block definitions
  unsigned present = 0;        // bit k: the face has group kCornerCodes[k]
  std::vector<CornerFault> faults;  // of its corner groups, by corner
};

// The faces of model space in entity order: the 3DFACEs of the ENTITIES section outside paper
// space (group 67 absent or 0) and, at each INSERT there, the faces of its block (blocks and
// INSERTs nested in them included) where the INSERT places them. Faces of block definitions
// are not faces of model space by themselves. A corner code a face lacks reads as 0. Memory is
// bounded apart from the faces and INSERTs that block definitions hold.
class ModelSpaceFaces {
 public:
  // Blocks inserted deeper than this are left out, as is a block inserted inside itself: the
  // expansion keeps its own stack of this height, so no drawing can make it loop or recurse.
  static constexpr std::size_t kNestingMax = 32;

  explicit ModelSpaceFaces(CodeReader& groups);
  ~ModelSpaceFaces();

  // The next face of model space into `face`. Returns 1 then, 0 at the end of the drawing or
  // where it stops being DXF (the reader tells which).
  int next(Face& face);

  // From now on each face's groups are kept, and its values read as text first so that a value
  // that is not a number can be told; slower, for a check. A value longer than
  // CodeReader::kTextMax characters is read by its first kTextMax.
  void keepFaceGroups() { keep_ = true; }
  // The groups of the face next() gave last, when kept.
  const FaceGroups& faceGroups() const { return given_; }

 private:
  struct Item;
  struct Block;
  struct Frame;

  // Reads groups until an entity ends; fills the pending face or starts an expansion.
  bool readEntity();
  void endEntity();
  void beginEntity();
  void takeGroup();
  void takeKeptCorner(int index);
  bool pushInsert(const InsertGroups& insert, const Transform4& outer);
  bool expandOne(Face& face);
  void setFrameTransform(Frame& frame);

  CodeReader& groups_;
  int got_ = 0;  // the reader's last result
  enum class Section { kOther, kEntities, kBlocks } section_ = Section::kOther;
  enum class Kind { kNone, kSection, kFace, kInsert, kBlock, kOther } kind_ = Kind::kNone;
  bool paperSpace_ = false;
  bool inAppGroup_ = false;  // between a group 102 "{..." and its "}"
  Face face_;
  double corners_[12] = {};  // the face being read, as face_ will hold them
  InsertGroups insert_;
  Point3 blockBase_;
  std::string blockName_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::unordered_map<std::string, std::size_t> blockIndex_;
  Block* openBlock_ = nullptr;
  bool haveFace_ = false;
  bool started_ = false;
  Face ready_;  // the model-space face read last, until next() gives it
  std::vector<Frame> stack_;
  bool keep_ = false;
  std::int64_t entityAt_ = 0;  // where the entity being read stands
  std::size_t blockFaces_ = 0;
  FaceGroups kept_;  // of the face being read
  FaceGroups readyGroups_;
  FaceGroups given_;
};

}  // namespace tessmend
