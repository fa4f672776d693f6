// Where an INSERT puts its block's entities: the transform of the INSERT's groups, as DXF
// readers place a block.
#pragma once

#include <string>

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
  std::string block;  // the block's name as blockKey gives it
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

}  // namespace tessmend
