// The one reading of an entity's groups as DXF readers take them: a 3DFACE's corners, its
// faults, its space, application groups and block names. The conversion by group codes and both
// readings of tessmend-check read a drawing through it, so that they cannot read it otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/code_reader.h"
#include "dxf/corner_codes.h"
#include "geometry/face.h"

namespace tessmend {

// `text` with the blanks around it (isValueLineSpace) dropped: how DXF readers take an entity
// type, a section's name and a value's text.
std::string_view trimmedValue(std::string_view text);

// The value of a group that holds a 16-bit integer (a flag, a count), as DXF readers take it:
// `value` without its fraction, or `otherwise` where no 16-bit integer holds it.
inline int int16Value(double value, int otherwise) {
  return value >= -32768.0 && value <= 32767.0 ? static_cast<int>(value) : otherwise;
}

// The key a block is found by: DXF readers match a block's name and an INSERT's without regard
// to case, and take both as their lines give them, blanks and all.
std::string blockKey(std::string_view name);

// The slot of each corner code for CodeReader::nextTakingNumbers and nextSlotNumber: its index
// in kCornerCodes, which is its place among a face's twelve coordinates.
struct CornerSlotTable {
  CodeReader::NumberSlots slots;
};
constexpr CornerSlotTable makeCornerSlots() {
  CornerSlotTable table{};
  for (int code = 0; code < CodeReader::kSlotCodes; ++code) {
    table.slots[code] = static_cast<signed char>(cornerIndexOfCode(code));
  }
  return table;
}
inline constexpr CornerSlotTable kCornerSlotTable = makeCornerSlots();
inline constexpr const CodeReader::NumberSlots& kCornerSlots = kCornerSlotTable.slots;

// A corner value of a face that is not a whole finite number, kept for a check to report.
struct CornerFault {
  static constexpr std::size_t kTextMax = 40;
  int corner = 0;       // its index in kCornerCodes
  std::int64_t at = 0;  // where its group stands, as CodeReader::at tells
  bool number = false;  // a number too large for a double (or a binary NaN: false)
  std::string text;     // the value, blanks around it dropped, cut at kTextMax or a NUL
};

// What the groups of one face gave of its corners.
struct FaceGroups {
  std::int64_t at = 0;         // where its "3DFACE" stands, as CodeReader::at tells
  std::int64_t insertAt = -1;  // a face a model-space INSERT places: where that INSERT stands
  std::size_t blockFace = 0;   // a placed face: its number among the faces of block definitions
  unsigned present = 0;        // bit k: the face has group kCornerCodes[k]
  std::vector<CornerFault> faults;  // of its corner groups, one a corner at most

  // Whether the face has group kCornerCodes[k].
  bool has(std::size_t k) const { return (present >> k & 1u) != 0; }
  // The fault of corner `k`, or null when its value is a whole finite number or absent.
  const CornerFault* faultOf(std::size_t k) const;
};

// Whether a reading of faces gave one.
enum class NextFace : unsigned char {
  kFace,  // a face, stored
  kEnd,   // none: the reading has ended
};

// How EntityGroups took a group.
enum class EntityGroup : unsigned char {
  kOwn,          // one of the entity's own groups
  kApplication,  // a group 102, or one between a group 102 "{..." and its "}": an application's
  kExtended,     // a group from the first 1001 to the entity's end: extended data
  kSpace,        // group 67, the entity's space, which paperSpace() tells from then on
};

// The groups of one entity in turn, as DXF readers take them: what an application keeps in
// its group 102 brackets, or in its extended data from the first group 1001 on, tells nothing of
// the entity; a group 67 that is not 0 puts it in paper space (the last one counts); and its
// owner is the handle in a group 330 before its first subclass marker (100), the last such one.
class EntityGroups {
 public:
  // Starts an entity: in model space, outside any application's groups, with no owner.
  void begin() {
    inApplication_ = false;
    extended_ = false;
    paperSpace_ = false;
    subclass_ = false;
    ownerSize_ = 0;
  }

  // Takes the group `codes` read last, one of the entity begun last other than its group 0.
  EntityGroup take(CodeReader& codes);

  // Takes the group `codes` read last, one of the entity's own: outside an application's groups
  // and its extended data. The rule of take() for such a group, for a caller that knows it.
  void takeOwn(CodeReader& codes) {
    const int code = codes.code();
    if (code == 100) {
      subclass_ = true;
    } else if (code == 330) {
      if (!subclass_) takeOwner(codes.text());
    } else if (code == 67) {
      paperSpace_ = codes.number() != 0.0;
    }
  }

  // Whether the groups that follow are an application's: inside its group 102 brackets or its
  // extended data.
  bool inApplication() const { return inApplication_ || extended_; }
  // Whether its group 67 puts it in paper space.
  bool paperSpace() const { return paperSpace_; }
  // Its owner's handle, blanks around it dropped; empty where it has none. A handle has at most
  // 16 hex digits: a longer value is kept to kOwnerMax characters, and matches no handle.
  static constexpr std::size_t kOwnerMax = 24;
  std::string_view owner() const { return std::string_view(owner_, ownerSize_); }

 private:
  void takeOwner(std::string_view text);

  bool inApplication_ = false;
  bool extended_ = false;
  bool paperSpace_ = false;
  bool subclass_ = false;  // a group 100 has been read
  unsigned char ownerSize_ = 0;
  char owner_[kOwnerMax] = {};
};

// The corners of one 3DFACE as its groups give them: each value read exactly whatever its
// length, of a code given more than once the last, a code the face lacks 0; a value that is
// not a whole finite number is kept as a fault.
class FaceCorners {
 public:
  // Starts the face whose "3DFACE" stands at `at` (as CodeReader::at tells), keeping the
  // storage of the face before.
  void begin(std::int64_t at);

  // Takes the corner group `codes` read last, whose code is kCornerCodes[k]; returns whether
  // its value is a whole finite number.
  bool take(CodeReader& codes, std::size_t k);

  // Takes corner `k` as `value`, a whole finite number a route of the reader's own read.
  void takeNumber(std::size_t k, double value);

  // The twelve coordinates in kCornerCodes order, where nextTakingNumbers may store them; a
  // corner stored there is not noted among the groups.
  double* numbers() { return corners_; }

  Face face() const;
  const FaceGroups& groups() const { return groups_; }
  FaceGroups& groups() { return groups_; }

 private:
  // Drops the fault of corner `k`, which a later group of its code replaces.
  void replace(std::size_t k);

  double corners_[kCornerCodeCount] = {};
  FaceGroups groups_;
};

}  // namespace tessmend
