// The texts tessmend-check's findings share: corners as the output writes them, codes, lines,
// and the kinds of fault that the line summing up findings not shown names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "geometry/face.h"

namespace tessmend {

// Whether two corners (or faces) are written as one text: -0 and 0 are one.
bool sameText(const Point3& a, const Point3& b);
bool sameText(const Face& a, const Face& b);

// The first corner, from 0, in which `quad` is written otherwise than `meant`; 4 for none.
int firstDifferentCorner(const Face& quad, const Face& meant);

// The corner of `face` with number `n`, from 0: p0 to p3.
const Point3& cornerOf(const Face& face, int n);

// A corner as the output writes it, in brackets: "(1. 2. 3.)".
std::string cornerText(const Point3& p);

// Two corners that differ, as a finding shows them side by side: each coordinate with the fewest
// significant digits, 6 at least, that tell apart every coordinate whose texts differ, and with
// all 17 (cornerText) where fewer do not.
struct CornerTexts {
  std::string first;
  std::string second;
};
CornerTexts cornerTexts(const Point3& a, const Point3& b);

// The group code kCornerCodes[k] as the drawing writes it.
std::string codeText(std::size_t k);

std::string lineText(std::int64_t line);

// The finding's text of a "3DFACE" at `line` that is not an entity type.
std::string strayText(std::int64_t line);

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
constexpr const char* kKindBlockLater = "an INSERT before its block's definition";
constexpr const char* kKindBlockUndefined = "an INSERT of a block the drawing does not define";
constexpr const char* kKindPaperByOwner = "an entity in paper space by its owner";
constexpr const char* kKindModelByOwner = "an entity in model space by its owner";

}  // namespace tessmend
