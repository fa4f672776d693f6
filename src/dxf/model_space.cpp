/*
 * Gives a drawing's model-space faces one at a time, reading groups only as far as a call needs.
 * next first drains what earlier reading left: the stack of INSERT frames, one ready face, then
 * the faces of one mesh; when these are empty, readEntity reads on through beginEntity, takeGroup
 * and endEntity. Block definitions are kept as lists of items, which pushInsert and expandOne walk
 * with a transform for each nesting level. An INSERT or face that depends on a block or layout
 * record not read yet is deferred while readAhead scans the rest of the input and comes back.
 * These steps share the state of the current entity, which the next group 0 overwrites, so their
 * order matters.
 */
#include "dxf/model_space.h"

#include <cassert>
#include <cmath>
#include <string_view>
#include <utility>

namespace tessmend {
namespace {

// The surfaces that the reading does not convert, which a check tells: bodies, solids, regions,
// surfaces and proxies.
bool isSurfaceLeftOut(std::string_view type) {
  // Compared whole and case for case with the trimmed type, so only these exact names are counted
  // as left out.
  static constexpr std::string_view kTypes[] = {
      "3DSOLID",         "BODY",          "REGION",           "SURFACE",
      "EXTRUDEDSURFACE", "LOFTEDSURFACE", "NURBSURFACE",      "PLANESURFACE",
      "REVOLVEDSURFACE", "SWEPTSURFACE",  "ACAD_PROXY_ENTITY"};
  for (const std::string_view t : kTypes) {
    if (type == t) return true;
  }
  return false;
}
}  // namespace

// One entry of a block, face or nested INSERT, in the order the block lists them, which is the
// order expandOne gives them in.
struct ModelSpaceFaces::Item {
  Face face;
  std::ptrdiff_t insert = -1;  // an index into the block's inserts, or -1 for a face
  std::size_t groups = 0;      // a face's index into the block's groups, when they are kept
};

// A block definition as read, untransformed. Blocks are held through unique_ptr, so a pointer to
// one stays good while blocks_ grows or a block moves over from a reading ahead.
struct ModelSpaceFaces::Block {
  Point3 base;
  std::int64_t at = -1;  // where its BLOCK stands
  // Of placesFaces for each count of levels left, bit levels - 1, valid while `memoOf`
  // equals the count of blocks defined.
  std::uint64_t known = 0;
  // The answers for the bits set in `known`. With three levels left the bit is 1 << 2: set in
  // `known` and clear here, it means that no face is reached within three levels.
  std::uint64_t places = 0;
  std::uint64_t memoOf = 0;
  bool hasFace = false;
  std::vector<Item> items;
  std::vector<InsertGroups> inserts;
  std::vector<FaceGroups> groups;
  std::vector<LayerAndColour> layers;  // of each item, when layers are kept
};

// One INSERT being walked: `item` is the next entry of the block to give, at the place of `column`
// and `row`. `outer` is the transform of the frame that holds the INSERT, and `current` joins it
// with this place; setFrameTransform must renew `current` whenever column or row changes.
struct ModelSpaceFaces::Frame {
  const Block* block = nullptr;
  InsertGroups insert;
  Transform4 outer;
  Transform4 current;
  std::size_t item = 0;
  int column = 0;
  int row = 0;
  int columns = 1;
  int rows = 1;
  std::int64_t insertAt = -1;  // where the INSERT stands, for a frame of model space's own
};

// A face or INSERT of ENTITIES whose end waits for the drawing to be read ahead.
struct ModelSpaceFaces::Deferred {
  // Either kFace or kInsert, which tells whether `face`, `groups` and `layer` or `insert` count.
  Kind kind = Kind::kNone;
  Face face;
  FaceGroups groups;
  LayerAndColour layer;
  InsertGroups insert;
  std::int64_t at = 0;
  // A copy, as the entity state it comes from is begun anew before the deferred entity is settled.
  std::string owner;
  bool paperByGroup = false;
};

// A threshold of 0 or less stands for the default, kPlacedThreshold.
ModelSpaceFaces::ModelSpaceFaces(CodeReader& groups, std::int64_t placedThreshold)
    : groups_(groups), placedThreshold_(placedThreshold > 0 ? placedThreshold : kPlacedThreshold) {}
// Defined here, where the nested types are complete, as deleting them through unique_ptr needs.
ModelSpaceFaces::~ModelSpaceFaces() = default;

void ModelSpaceFaces::setFrameTransform(Frame& frame) {
  assert(frame.block != nullptr);
  frame.current =
      insertTransform(frame.insert, frame.block->base, frame.column, frame.row).then(frame.outer);
}

ModelSpaceFaces::Block* ModelSpaceFaces::blockNamed(const std::string& name) const {
  const auto found = blockIndex_.find(name);
  return found == blockIndex_.end() ? nullptr : blocks_[found->second].get();
}

// Tells whether walking the block with `levels` frames left, its own included, can reach a face.
// pushInsert asks this first, so that large arrays of blocks without faces are never walked.
// Answers are kept for each level count, so blocks that insert one another many times over are not
// searched again for each path.
bool ModelSpaceFaces::placesFaces(Block& block, std::size_t levels) {
  assert(levels >= 1 && levels <= kNestingMax);
  // Levels strictly fall, so a block inserted in itself ends the recursion at the cut; the
  // answer may be yes where the walk then refuses a block already on its stack, never no
  // where it places a face.
  if (block.hasFace) return true;
  // A new definition can turn a no into a yes, so answers from before it are dropped. A face in
  // the block itself needs no memo, as hasFace is tested first.
  if (block.memoOf != blocksDefined_) {
    block.known = 0;
    block.memoOf = blocksDefined_;
  }
  const std::uint64_t bit = std::uint64_t{1} << (levels - 1);
  if ((block.known & bit) == 0) {
    bool places = false;
    // With one level left the loop does not run: a nested INSERT would need one more frame, and
    // the block's own faces were ruled out above.
    for (std::size_t i = 0; levels > 1 && !places && i < block.inserts.size(); ++i) {
      Block* nested = blockNamed(block.inserts[i].block);
      places = nested != nullptr && placesFaces(*nested, levels - 1);
    }
    // Set after the recursion. A block nested in itself has by then recorded answers for fewer
    // levels in the same words, and these lines touch only their own bit.
    block.known |= bit;
    block.places = places ? block.places | bit : block.places & ~bit;
  }
  return (block.places & bit) != 0;
}

// Counts one placed face or nested INSERT, and ends the whole reading once the count passes the
// limit. A false return means that the stack has been emptied, so the caller must not touch a
// frame again. It needs a frame on the stack, whose first one names the INSERT to blame.
bool ModelSpaceFaces::place() {
  // The threshold is never above the limit, and most drawings stay below it.
  if (++placed_ <= placedThreshold_) return true;
  // The limit is the larger of the threshold and the entities read so far times the factor. With a
  // threshold of 1000 and a factor of 10, 250 entities give 2500, while 100 entities give 0 here
  // and leave the limit at 1000.
  const std::int64_t byFactor =
      entities_ > placedThreshold_ / kPlacedFactor ? entities_ * kPlacedFactor : 0;
  const std::int64_t limit = byFactor > placedThreshold_ ? byFactor : placedThreshold_;
  if (placed_ <= limit) return true;
  pastLimit_.at = stack_.front().insertAt;
  pastLimit_.limit = limit;
  stack_.clear();
  return false;
}

// Puts a frame for the INSERT on the stack, or returns false where nothing is to be placed:
// nesting too deep, block undefined or without faces, block already being walked, or an array with
// no places.
bool ModelSpaceFaces::pushInsert(const InsertGroups& insert, const Transform4& outer) {
  if (stack_.size() >= kNestingMax) return false;
  Block* block = blockNamed(insert.block);
  if (block == nullptr || !placesFaces(*block, kNestingMax - stack_.size())) return false;
  // A block already on the stack would insert itself again inside itself, so that INSERT is
  // skipped and the rest of the walk goes on.
  for (const Frame& f : stack_) {
    if (f.block == block) return false;
  }
  Frame frame;
  frame.block = block;
  frame.insert = insert;
  frame.outer = outer;
  // A product of 1 or less leaves the single place of a new frame: 0 columns by 5 rows place the
  // block once. Counts of -2 and -3 multiply to 6, are both cut to 0 and place nothing. The
  // product is taken in 64 bits so that it cannot overflow.
  if (static_cast<std::int64_t>(insert.columns) * insert.rows > 1) {
    // Only distinct places: a spacing of 0 puts every column (or row) on the first.
    frame.columns = insert.columns < 0 ? 0 : insert.columns;
    frame.rows = insert.rows < 0 ? 0 : insert.rows;
    // For example, 5 columns with spacing 0 and 3 rows with spacing 2 become 1 by 3, not fifteen
    // places of which most coincide.
    if (insert.columnSpacing == 0.0 && frame.columns > 1) frame.columns = 1;
    if (insert.rowSpacing == 0.0 && frame.rows > 1) frame.rows = 1;
    if (frame.columns == 0 || frame.rows == 0) return false;
  }
  // The outermost INSERT is not counted: place reads the first frame, and there is none yet.
  if (!stack_.empty() && !place()) return false;
  setFrameTransform(frame);
  stack_.push_back(std::move(frame));
  return true;
}

// Takes one step of the walk and returns true only when that step gave a face. False asks the
// caller to look again: a place was finished, a nested INSERT was entered or skipped, or the limit
// was passed.
bool ModelSpaceFaces::expandOne(Face& face) {
  assert(!stack_.empty());
  Frame& frame = stack_.back();
  // The block is done at this place, so the walk goes to the next one, columns first: 2 by 2 runs
  // (0,0), (1,0), (0,1), (1,1) as column and row. After the last row the frame goes, and the one
  // below resumes at its next item.
  if (frame.item == frame.block->items.size()) {
    frame.item = 0;
    if (++frame.column == frame.columns) {
      frame.column = 0;
      ++frame.row;
    }
    if (frame.row == frame.rows) {
      stack_.pop_back();
    } else {
      setFrameTransform(frame);
    }
    return false;
  }
  const Item& item = frame.block->items[frame.item++];
  if (item.insert < 0) {
    // When place refuses, it has cleared the stack, and `frame` refers to nothing; hence the
    // return at once.
    if (!place()) return false;
    face.p0 = frame.current.apply(item.face.p0);
    face.p1 = frame.current.apply(item.face.p1);
    face.p2 = frame.current.apply(item.face.p2);
    face.p3 = frame.current.apply(item.face.p3);
    if (keep_) {
      given_ = frame.block->groups[item.groups];
      // The position of the outermost INSERT, the one in model space itself, however deep the face
      // is nested.
      given_.insertAt = stack_.front().insertAt;
    }
    if (keepLayers_) {
      assert(frame.block->layers.size() == frame.block->items.size());
      // `item` has already moved on, so the entry of this face is one back.
      givenLayer_ = frame.block->layers[frame.item - 1];
    }
    return true;
  }
  // Copied first: pushing may move the frame.
  const Transform4 outer = frame.current;
  // This reference points into the block, not into the stack, so it outlives a move of the frames.
  const InsertGroups& nested = frame.block->inserts[static_cast<std::size_t>(item.insert)];
  // The result is not needed: a refused INSERT has been stepped over already, and an accepted one
  // is on top of the stack for the next call.
  pushInsert(nested, outer);
  return false;
}

// Sets up the state for the entity whose group 0 was just read. An open polyface mesh is closed
// before the type is acted on, so its faces still go to the block it stands in, even when ENDBLK
// is what ends it.
void ModelSpaceFaces::beginEntity() {
  const std::string_view type = trimmedValue(groups_.text());
  entityAt_ = groups_.at();
  ++entities_;
  entity_.begin();
  kind_ = Kind::kOther;
  endsecLast_ = false;
  // A polyface mesh's VERTEX entities run to its SEQEND, or to any other entity.
  if (polyfaceOpen_ && type != "VERTEX") endPolyface();
  if (keepLayers_) layer_ = LayerAndColour{};
  if (type == "SECTION") {
    kind_ = Kind::kSection;
    inSection_ = true;
  } else if (type == "ENDSEC") {
    section_ = Section::kOther;
    openBlock_ = nullptr;
    // An ENDSEC counts as a proper end only if it closes a section; readEntity uses this to tell
    // whether the input stopped early.
    endsecLast_ = inSection_;
    inSection_ = false;
  } else if (type == "EOF" && !inSection_) {
    eof_ = true;
  } else if (section_ == Section::kTables) {
    if (type == "BLOCK_RECORD") {
      kind_ = Kind::kRecord;
      record_ = Record{std::string(), entityAt_};
      recordName_.clear();
    }
  } else if (section_ == Section::kEntities || openBlock_ != nullptr) {
    if (type == "3DFACE") {
      kind_ = Kind::kFace;
      corners_.begin(entityAt_);
    } else if (type == "INSERT") {
      kind_ = Kind::kInsert;
      insert_ = InsertGroups{};
    } else if (type == "POLYLINE") {
      kind_ = Kind::kPolyline;
      polylineFlags_ = 0;
    } else if (type == "VERTEX" && polyfaceOpen_) {
      kind_ = Kind::kVertex;
      polyface_.beginVertex(entityAt_);
    } else if (type == "MESH") {
      kind_ = Kind::kMesh;
      mesh_.begin(entityAt_);
    } else if (type == "ENDBLK") {
      openBlock_ = nullptr;
    } else if (keep_ && openBlock_ == nullptr && isSurfaceLeftOut(type)) {
      kind_ = Kind::kLeftOut;
      leftOutType_.assign(type);
    }
  }
  if (section_ == Section::kBlocks && openBlock_ == nullptr && type == "BLOCK") {
    kind_ = Kind::kBlock;
    blockName_.clear();
    blockBase_ = Point3{};
  }
}

void ModelSpaceFaces::takeGroup() {
  if (kind_ == Kind::kOther || kind_ == Kind::kNone) return;
  // entity_ sees the group first, as it follows the entity's owner, space and application data;
  // only a group it calls the entity's own goes further.
  if (entity_.take(groups_) != EntityGroup::kOwn) return;
  const int code = groups_.code();
  switch (kind_) {
    case Kind::kSection:
      if (code == 2) takeSectionName();
      return;
    case Kind::kFace: {
      const int index = cornerIndexOfCode(code);
      if (index >= 0) {
        corners_.take(groups_, static_cast<std::size_t>(index));
      } else if (keepLayers_) {
        takeLayerGroup(groups_, layer_);
      }
      return;
    }
    case Kind::kInsert:
      takeInsertGroup(code);
      return;
    case Kind::kBlock:
      takeBlockGroup(code);
      return;
    case Kind::kPolyline:
      if (code == 70) polylineFlags_ = int16Value(groups_.number(), 0);
      if (keepLayers_) takeLayerGroup(groups_, layer_);
      return;
    case Kind::kVertex:
      polyface_.takeVertexGroup(code, groups_);
      return;
    case Kind::kMesh:
      mesh_.take(code, groups_);
      if (keepLayers_) takeLayerGroup(groups_, layer_);
      return;
    case Kind::kRecord:
      takeRecordGroup(code);
      return;
    default:
      return;
  }
}

void ModelSpaceFaces::takeSectionName() {
  const std::string_view name = trimmedValue(groups_.text());
  section_ = name == "ENTITIES" ? Section::kEntities
             : name == "BLOCKS" ? Section::kBlocks
             : name == "TABLES" ? Section::kTables
                                : Section::kOther;
  if (section_ == Section::kTables) tablesSeen_ = true;
  // The first group 2 settles the section: with the kind changed, takeGroup ignores the SECTION's
  // later groups.
  kind_ = Kind::kOther;
}

void ModelSpaceFaces::takeRecordGroup(int code) {
  if (code == 5) record_.handle.assign(trimmedValue(groups_.text()));
  if (code == 2) recordName_ = blockKey(trimmedValue(groups_.text()));
}

void ModelSpaceFaces::takeInsertGroup(int code) {
  InsertGroups& g = insert_;
  auto count = [&] { return int16Value(groups_.number(), 1); };
  switch (code) {
    case 2:
      g.block = blockKey(groups_.text());
      break;
    case 10:
      g.point.x = groups_.number();
      break;
    case 20:
      g.point.y = groups_.number();
      break;
    case 30:
      g.point.z = groups_.number();
      break;
    case 41:
      g.scale.x = groups_.number();
      break;
    case 42:
      g.scale.y = groups_.number();
      break;
    case 43:
      g.scale.z = groups_.number();
      break;
    case 50:
      g.rotation = groups_.number();
      break;
    case 70:
      g.columns = count();
      break;
    case 71:
      g.rows = count();
      break;
    case 44:
      g.columnSpacing = groups_.number();
      break;
    case 45:
      g.rowSpacing = groups_.number();
      break;
    case 210:
      g.extrusion.x = groups_.number();
      break;
    case 220:
      g.extrusion.y = groups_.number();
      break;
    case 230:
      g.extrusion.z = groups_.number();
      break;
    default:
      break;
  }
}

void ModelSpaceFaces::takeBlockGroup(int code) {
  // Of a name given twice, the last counts, as of any group.
  if (code == 2) blockName_ = blockKey(groups_.text());
  if (code == 10) blockBase_.x = groups_.number();
  if (code == 20) blockBase_.y = groups_.number();
  if (code == 30) blockBase_.z = groups_.number();
}

// Acts on the finished entity by its kind. Inside a block its content is stored for later INSERTs;
// in ENTITIES it is given, placed or deferred; elsewhere faces and INSERTs are dropped.
void ModelSpaceFaces::endEntity() {
  switch (kind_) {
    case Kind::kFace:
      if (openBlock_ != nullptr) {
        endBlockFace();
      } else if (section_ == Section::kEntities && entity_.owner().empty() && !readingAhead_) {
        // The usual face of model space: no owner, so group 67 alone tells its space, and
        // nothing needs reading ahead.
        if (!entity_.paperSpace()) giveFace(corners_.face(), corners_.groups(), layer_);
      } else if (section_ == Section::kEntities) {
        endModelSpaceEntity();
      }
      break;
    case Kind::kInsert:
      if (openBlock_ != nullptr) {
        openBlock_->inserts.push_back(insert_);
        openBlock_->items.push_back(
            Item{Face{}, static_cast<std::ptrdiff_t>(openBlock_->inserts.size() - 1), 0});
        // An INSERT gets an empty layer entry, so that `layers` keeps the same indices as `items`.
        keepBlockItemLayer(LayerAndColour{});
      } else if (section_ == Section::kEntities) {
        endModelSpaceEntity();
      }
      break;
    case Kind::kBlock:
      openBlockDefinition();
      break;
    case Kind::kLeftOut:
      if (leftInModelSpace()) countLeftOut(leftOutType_, LeftOut::kEntity, entityAt_);
      break;
    case Kind::kPolyline:
      endPolyline();
      break;
    case Kind::kVertex:
      polyface_.endVertex();
      break;
    case Kind::kMesh:
      if (openBlock_ != nullptr || section_ == Section::kEntities) {
        meshFaces_.clear();
        meshFaceAt_ = 0;
        mesh_.faces(meshFaces_);
        if (keepLayers_) meshLayer_ = layer_;
        giveMeshFaces("MESH", entity_.owner(), entity_.paperSpace(), entityAt_);
      }
      break;
    case Kind::kRecord:
      // Of two records of one layout, the last counts.
      if (recordName_ == "*MODEL_SPACE") modelRecord_ = std::move(record_);
      if (recordName_ == "*PAPER_SPACE") paperRecord_ = std::move(record_);
      break;
    default:
      break;
  }
  // An entity ends once: until beginEntity sets a kind, takeGroup and a second endEntity do
  // nothing.
  kind_ = Kind::kNone;
}

void ModelSpaceFaces::endBlockFace() {
  // The index is the size before the push below, so it names the groups stored there; when groups
  // are not kept, nothing reads it.
  openBlock_->items.push_back(Item{corners_.face(), -1, openBlock_->groups.size()});
  openBlock_->hasFace = true;
  keepBlockItemLayer(layer_);
  if (keep_) {
    corners_.groups().blockFace = blockFaces_++;
    openBlock_->groups.push_back(std::move(corners_.groups()));
  }
}

void ModelSpaceFaces::keepBlockItemLayer(const LayerAndColour& layer) {
  if (!keepLayers_) return;
  openBlock_->layers.push_back(layer);
  assert(openBlock_->layers.size() == openBlock_->items.size());
}

void ModelSpaceFaces::openBlockDefinition() {
  if (readAhead_) {
    // Read ahead already, and kept then: this reading passes over it.
    if (passed_ == nullptr) passed_ = std::make_unique<Block>();
    *passed_ = Block{};
    // The content still needs an open block to go to, as otherwise its entities would not be taken
    // as a block's. One scratch block, emptied each time, serves for all of them.
    openBlock_ = passed_.get();
    return;
  }
  // A later definition of a name takes its place, for the INSERTs that follow.
  blocks_.push_back(std::make_unique<Block>());
  blocks_.back()->base = blockBase_;
  blocks_.back()->at = entityAt_;
  blockIndex_[blockName_] = blocks_.size() - 1;
  openBlock_ = blocks_.back().get();
  ++blocksDefined_;
}

// Other flags are masked off: 17 (16 and 1) is a polygon mesh and is counted as left out, while 64
// and 80 (64 and 16) open a polyface mesh. A polyline with neither flag gives nothing.
void ModelSpaceFaces::endPolyline() {
  // Flag 16 alone: a polygon mesh, which the reading does not convert.
  if ((polylineFlags_ & (16 | 64)) == 16 && keep_ && leftInModelSpace()) {
    countLeftOut("POLYLINE", LeftOut::kEntity, entityAt_);
  }
  // Flag 64: a polyface mesh, whose VERTEX entities follow.
  if ((polylineFlags_ & 64) == 0 || (openBlock_ == nullptr && section_ != Section::kEntities)) {
    return;
  }
  polyface_.clear();
  polyfaceOpen_ = true;
  // Kept apart, because the VERTEX entities that follow overwrite entity_, layer_ and entityAt_
  // before endPolyface needs them.
  polylineOwner_.assign(entity_.owner());
  polylinePaperByGroup_ = entity_.paperSpace();
  polylineAt_ = entityAt_;
  if (keepLayers_) polylineLayer_ = layer_;
}

void ModelSpaceFaces::endPolyface() {
  polyfaceOpen_ = false;
  meshFaces_.clear();
  meshFaceAt_ = 0;
  polyface_.faces(meshFaces_);
  if (keepLayers_) meshLayer_ = polylineLayer_;
  giveMeshFaces("POLYLINE", polylineOwner_, polylinePaperByGroup_, polylineAt_);
}

// Whether an entity that is not converted should be counted. It asks for the space without a note,
// since notes on space are for what is placed.
bool ModelSpaceFaces::leftInModelSpace() {
  return !readingAhead_ && section_ == Section::kEntities && openBlock_ == nullptr &&
         !inPaperSpace(entity_.owner(), entity_.paperSpace(), entityAt_, false);
}

// Sends the faces in meshFaces_ where they belong. In a block they become its items and the list
// is emptied; in model space the list is reduced to the faces that convert, which next then gives
// one by one. In paper space, or outside blocks while reading ahead, they are dropped.
void ModelSpaceFaces::giveMeshFaces(std::string_view type, std::string_view owner,
                                    bool paperByGroup, std::int64_t at) {
  const bool inBlock = openBlock_ != nullptr;
  if (readingAhead_ && !inBlock) {
    meshFaces_.clear();
    return;
  }
  if (!inBlock && inPaperSpace(owner, paperByGroup, at)) {
    meshFaces_.clear();
    return;
  }
  std::size_t kept = 0;
  for (const MeshFace& f : meshFaces_) {
    if (!convertsAsFace(f)) {
      // Only a mesh standing in ENTITIES is counted; faces that do not convert inside a block are
      // skipped silently.
      if (keep_ && !inBlock) {
        countLeftOut(type, f.named ? f.corners : LeftOut::kLacksVertex, f.at);
      }
      continue;
    }
    if (!inBlock) {
      // Packs the list in place. `kept` never passes the face being read, so nothing unread is
      // overwritten: of faces 0, 1, 2 with 1 unusable, 2 moves to slot 1.
      meshFaces_[kept++] = f;
      continue;
    }
    openBlock_->items.push_back(Item{f.face, -1, openBlock_->groups.size()});
    openBlock_->hasFace = true;
    keepBlockItemLayer(meshLayer_);
    if (keep_) {
      FaceGroups groups;
      groups.at = f.at;
      // Sets the lowest kCornerCodeCount bits, marking all corner codes as given; a count of 4
      // would make 15. A mesh face has no corner groups of its own that could be absent.
      groups.present = (1u << kCornerCodeCount) - 1;
      groups.blockFace = blockFaces_++;
      openBlock_->groups.push_back(std::move(groups));
    }
  }
  meshFaces_.resize(inBlock ? 0 : kept);
}

// Gives a face or places an INSERT of ENTITIES, unless something it depends on may still stand
// further on.
void ModelSpaceFaces::endModelSpaceEntity() {
  // A reading ahead stops here, so it never defers and never starts another reading ahead.
  if (readingAhead_) return;
  const bool blockUnknown = kind_ == Kind::kInsert && blockNamed(insert_.block) == nullptr;
  // Once a TABLES section or either record has been seen, the owner is judged by what is known,
  // without reading ahead.
  const bool spaceUnknown =
      !entity_.owner().empty() && !tablesSeen_ && modelRecord_.at < 0 && paperRecord_.at < 0;
  if (!aheadTried_ && (blockUnknown || spaceUnknown)) {
    // At most one entity waits at a time: nextEntity settles it as soon as the next entity has
    // begun.
    deferred_ = std::make_unique<Deferred>();
    Deferred& d = *deferred_;
    d.kind = kind_;
    d.face = corners_.face();
    if (keep_) d.groups = std::move(corners_.groups());
    if (keepLayers_) d.layer = std::move(layer_);
    d.insert = insert_;
    d.at = entityAt_;
    d.owner.assign(entity_.owner());
    d.paperByGroup = entity_.paperSpace();
    return;
  }
  if (inPaperSpace(entity_.owner(), entity_.paperSpace(), entityAt_)) return;
  if (kind_ == Kind::kFace) {
    giveFace(corners_.face(), corners_.groups(), layer_);
  } else {
    placeInsert(insert_, entityAt_);
  }
}

void ModelSpaceFaces::placeInsert(const InsertGroups& insert, std::int64_t at) {
  if (keep_) {
    const Block* block = blockNamed(insert.block);
    if (block == nullptr) {
      note(ReadingNote{ReadingNote::Kind::kBlockUndefined, at, -1, insert.block});
    } else if (block->at > at) {
      // The block is known only because it was read ahead, so the note gives both positions.
      note(ReadingNote{ReadingNote::Kind::kBlockDefinedLater, at, block->at, insert.block});
    }
  }
  // insertAt must be set before the walk starts: place copies it to pastLimit_.at, and next takes
  // a value of 0 or more there as the sign to stop.
  if (pushInsert(insert, Transform4{})) stack_.back().insertAt = at;
}

// Keeps one entry for each pair of type and corner count, with the position of the first case;
// later ones only raise its count.
void ModelSpaceFaces::countLeftOut(std::string_view type, int corners, std::int64_t at) {
  for (LeftOut& kind : leftOut_) {
    if (kind.type == type && kind.corners == corners) {
      ++kind.count;
      return;
    }
  }
  leftOut_.push_back(LeftOut{std::string(type), corners, 1, at});
}

void ModelSpaceFaces::note(ReadingNote note) {
  if (!keepNotes_) return;
  // Past the bound only counted, so that a drawing of many such entities between two faces keeps
  // memory bounded.
  if (notes_.size() >= kNotesKept) {
    ++notesNotKept_[static_cast<std::size_t>(note.kind)];
    return;
  }
  notes_.push_back(std::move(note));
}

// The owner decides if its handle is that of the model or paper space record; with no owner, or
// one that matches neither, the entity's own group does. Where the two disagree the record wins,
// and a note says so if wanted.
bool ModelSpaceFaces::inPaperSpace(std::string_view owner, bool paperByGroup, std::int64_t at,
                                   bool noted) {
  if (owner.empty()) return paperByGroup;
  const Record* record = modelRecord_.at >= 0 && owner == modelRecord_.handle   ? &modelRecord_
                         : paperRecord_.at >= 0 && owner == paperRecord_.handle ? &paperRecord_
                                                                                : nullptr;
  if (record == nullptr) return paperByGroup;
  const bool paper = record == &paperRecord_;
  if (keep_ && noted && paper != paperByGroup) {
    note(ReadingNote{
        paper ? ReadingNote::Kind::kPaperSpaceByOwner : ReadingNote::Kind::kModelSpaceByOwner, at,
        record->at, std::string(owner)});
  }
  return paper;
}

// Finishes the deferred entity with whatever is known now. If its block is still undefined,
// pushInsert places nothing; if its owner is still unknown, its own group tells the space.
void ModelSpaceFaces::settleDeferred(bool ahead) {
  assert(deferred_ != nullptr);
  if (ahead && !aheadTried_) readAhead();
  // Moved out, so that deferred_ is null again and the entity is not settled twice.
  const std::unique_ptr<Deferred> d = std::move(deferred_);
  if (inPaperSpace(d->owner, d->paperByGroup, d->at)) return;
  if (d->kind == Kind::kFace) {
    giveFace(d->face, d->groups, d->layer);
  } else {
    placeInsert(d->insert, d->at);
  }
}

// Reads the rest of the input once for its block definitions and layout records, then returns the
// shared reader to where it stood.
void ModelSpaceFaces::readAhead() {
  // Set even if the input cannot be gone back in; from then on nothing is deferred, and readAhead_
  // stays false so that later BLOCKs are still defined as they come.
  aheadTried_ = true;
  const CodeReader::Place back = groups_.place();
  if (back.input < 0) return;
  // The reading ahead starts in this one's state, the entity begun last included, and keeps
  // only what block definitions and block records give.
  ModelSpaceFaces ahead(groups_, placedThreshold_);
  ahead.readingAhead_ = true;
  ahead.keep_ = keep_;
  ahead.keepLayers_ = keepLayers_;
  ahead.layer_ = layer_;
  ahead.started_ = true;
  ahead.got_ = got_;
  ahead.section_ = section_;
  ahead.kind_ = kind_;
  ahead.entity_ = entity_;
  ahead.corners_ = corners_;
  ahead.insert_ = insert_;
  ahead.inSection_ = inSection_;
  ahead.endsecLast_ = endsecLast_;
  ahead.entityAt_ = entityAt_;
  // Goes on from the count so far, so that faces read ahead share no number with block faces
  // already kept.
  ahead.blockFaces_ = blockFaces_;
  ahead.tablesSeen_ = tablesSeen_;
  while (ahead.readEntity()) {
  }
  // Names already defined here keep their block. Only new ones are taken over, by moving the
  // pointer, and get an index into this object's own list.
  for (const auto& named : ahead.blockIndex_) {
    if (blockIndex_.count(named.first) != 0) continue;
    blocks_.push_back(std::move(ahead.blocks_[named.second]));
    blockIndex_[named.first] = blocks_.size() - 1;
  }
  // Makes placesFaces drop its kept answers, which did not know the blocks just added.
  ++blocksDefined_;
  if (modelRecord_.at < 0) modelRecord_ = std::move(ahead.modelRecord_);
  if (paperRecord_.at < 0) paperRecord_ = std::move(ahead.paperRecord_);
  readAhead_ = true;
  groups_.readFrom(back);
}

CodeReader::Read ModelSpaceFaces::readFaceNumbers() {
  // A face's groups, most of a mesh, read in a loop of their own; a group 0, 102 or 1001 is left
  // to the caller.
  CodeReader::Read got = CodeReader::kEnd;
  while ((got = groups_.nextTakingNumbers(kCornerSlots, corners_.numbers())) ==
         CodeReader::kGroup) {
    const int code = groups_.code();
    // On a break the group is still the current one, so readEntity can end the face at a 0 or hand
    // a 102 or 1001 to takeGroup.
    if (code == 0 || code == 102 || code == 1001) break;
    // The entity's space and owner; the rest of its own groups tell nothing of its corners.
    if (code == 67 || code == 100 || code == 330) {
      entity_.takeOwn(groups_);
    } else if (keepLayers_) {
      takeLayerGroup(groups_, layer_);
    }
  }
  return got;
}

// Handles a group 0: the old entity ends before the new one overwrites its state, and a deferred
// one is settled only after the new one has begun, since readAhead copies that state and goes on
// from there. Returns true when reading should pause, for a face or at the EOF.
bool ModelSpaceFaces::nextEntity() {
  endEntity();
  beginEntity();
  // After an EOF nothing is left to read ahead, so the entity is settled with what is known.
  if (deferred_ != nullptr) settleDeferred(!eof_);
  // What stands after the EOF is no part of the drawing, and is not read.
  if (eof_) got_ = CodeReader::kEnd;
  return eof_ || faceReady();
}

bool ModelSpaceFaces::readEntity() {
  for (;;) {
    // Inside application data, or when a face's groups are kept, each group must pass through
    // takeGroup, so the quick loop is not used.
    const bool meshRoute = kind_ == Kind::kFace && !entity_.inApplication() && !keep_;
    got_ = meshRoute ? readFaceNumbers() : groups_.next();
    if (got_ != CodeReader::kGroup) {
      if (got_ == CodeReader::kEnd && !endsecLast_) endsEarlyAt_ = groups_.endedAt();
      // The end of the input closes whatever is open, as a group 0 would: the last entity, a
      // deferred one, then a polyface mesh without its SEQEND.
      endEntity();
      if (deferred_ != nullptr) settleDeferred(false);
      if (polyfaceOpen_) endPolyface();
      return faceReady();
    }
    if (groups_.code() == 0) {
      if (nextEntity()) return faceReady();
      continue;
    }
    endsecLast_ = false;
    takeGroup();
  }
}

// Faces already in hand go out before more is read, so meshFaces_, ready_ and the stack are never
// overwritten while something in them waits.
NextFace ModelSpaceFaces::next(Face& face) {
  for (;;) {
    // Tested on each turn, since expandOne can pass the limit and empty the stack without giving a
    // face.
    if (pastLimit_.at >= 0) return NextFace::kEnd;
    if (!stack_.empty()) {
      if (expandOne(face)) return NextFace::kFace;
      continue;
    }
    if (haveFace_) {
      face = ready_;
      if (keep_) given_ = std::move(readyGroups_);
      giveLayer(readyLayer_);
      haveFace_ = false;
      return NextFace::kFace;
    }
    if (meshFaceAt_ < meshFaces_.size()) {
      const MeshFace& f = meshFaces_[meshFaceAt_++];
      face = f.face;
      giveLayer(meshLayer_);
      if (keep_) {
        given_ = FaceGroups{};
        given_.at = f.at;
        given_.present = (1u << kCornerCodeCount) - 1;
      }
      return NextFace::kFace;
    }
    // Stands after the sources above, so faces of the last entity still go out once the input has
    // ended. A kEnd counts only after reading has started.
    if (got_ == CodeReader::kNotDxf || (got_ == CodeReader::kEnd && started_)) {
      return NextFace::kEnd;
    }
    started_ = true;
    // False means that the input or the drawing ended with nothing left to give.
    if (!readEntity()) return NextFace::kEnd;
  }
}

}  // namespace tessmend
