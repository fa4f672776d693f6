#include "dxf/mesh_faces.h"

#include <cmath>
#include <cstdlib>

#include "dxf/face_groups.h"

namespace tessmend {
namespace {

// Both flags of a polyface mesh's vertex that is a corner, not a face record.
constexpr int kCornerVertexFlags = 64 | 128;

// An index group's value as an integer; a value beyond any mesh's vertices reads as such.
std::int64_t indexValue(CodeReader& codes) {
  const double v = codes.number();
  if (!(std::fabs(v) < 9.0e15)) return v < 0 ? -(std::int64_t{1} << 53) : std::int64_t{1} << 53;
  return static_cast<std::int64_t>(v);
}

// `face` with the corners that `indices` name among `vertices`, counted from `first`.
template <typename Index>
MeshFace meshFace(const std::vector<Point3>& vertices, const Index* indices, std::size_t count,
                  std::int64_t first, std::int64_t at) {
  MeshFace out;
  out.at = at;
  out.corners = static_cast<int>(count);
  Point3 corners[4];
  for (std::size_t k = 0; k < count && k < 4; ++k) {
    const std::int64_t index = indices[k] - first;
    if (index < 0 || index >= static_cast<std::int64_t>(vertices.size())) {
      out.named = false;
      continue;
    }
    corners[k] = vertices[static_cast<std::size_t>(index)];
  }
  out.face = Face{corners[0], corners[1], corners[2], count == 3 ? corners[2] : corners[3]};
  return out;
}

}  // namespace

void PolyfaceMesh::clear() {
  corners_.clear();
  records_.clear();
}

void PolyfaceMesh::beginVertex(std::int64_t at) {
  vertex_ = Vertex{};
  vertex_.at = at;
}

void PolyfaceMesh::takeVertexGroup(int code, CodeReader& codes) {
  switch (code) {
    case 70:
      vertex_.flags = int16Value(codes.number(), 0);
      break;
    case 10:
      vertex_.location.x = codes.number();
      break;
    case 20:
      vertex_.location.y = codes.number();
      break;
    case 30:
      vertex_.location.z = codes.number();
      break;
    case 71:
    case 72:
    case 73:
    case 74: {
      const std::int64_t v = indexValue(codes);
      vertex_.index[code - 71] = static_cast<int>(v < -(1 << 30)  ? -(1 << 30)
                                                  : v > (1 << 30) ? 1 << 30
                                                                  : v);
      break;
    }
    default:
      break;
  }
}

void PolyfaceMesh::endVertex() {
  if ((vertex_.flags & kCornerVertexFlags) == kCornerVertexFlags) {
    corners_.push_back(vertex_.location);
  } else {
    records_.push_back(vertex_);
  }
}

void PolyfaceMesh::faces(std::vector<MeshFace>& out) const {
  for (const Vertex& record : records_) {
    int named[4];
    std::size_t count = 0;
    for (const int index : record.index) {
      if (index != 0) named[count++] = std::abs(index);
    }
    out.push_back(meshFace(corners_, named, count, 1, record.at));
  }
}

void SubdivisionMesh::begin(std::int64_t at) {
  at_ = at;
  ownGroups_ = false;
  verticesSeen_ = false;
  faceListSeen_ = false;
  run_ = Run::kNone;
  vertices_.clear();
  faceList_.clear();
}

void SubdivisionMesh::take(int code, CodeReader& codes) {
  if (code == 100) {
    run_ = Run::kNone;
    ownGroups_ = trimmedValue(codes.text()) == "AcDbSubDMesh";
    return;
  }
  if (!ownGroups_) return;
  // A run of vertices or of the face list goes on while its own codes follow one another.
  // A point is a 10, then a 20, then a 30, the later ones optional; a 20 or 30 out of that
  // order is no point's, and ends the run.
  if (run_ == Run::kVertices && (code == 10 || code == nextCoordinate_)) {
    if (code == 10) vertices_.push_back(Point3{});
    const double v = codes.number();
    Point3& p = vertices_.back();
    (code == 10 ? p.x : code == 20 ? p.y : p.z) = v;
    nextCoordinate_ = code == 30 ? 0 : code + 10;
    return;
  }
  if (run_ == Run::kFaceList && code == 90) {
    faceList_.push_back(indexValue(codes));
    return;
  }
  run_ = Run::kNone;
  if (code == 92 && !verticesSeen_) {
    verticesSeen_ = true;
    run_ = Run::kVertices;
    nextCoordinate_ = 0;
  } else if (code == 93 && !faceListSeen_) {
    faceListSeen_ = true;
    run_ = Run::kFaceList;
  }
}

void SubdivisionMesh::faces(std::vector<MeshFace>& out) const {
  // Each count opens a face of that many indices; where a count of 0 stands, the next value is
  // the count, as DXF readers read the list.
  std::vector<std::int64_t> face;
  std::int64_t left = 0;
  auto give = [&] {
    if (!face.empty()) out.push_back(meshFace(vertices_, face.data(), face.size(), 0, at_));
    face.clear();
  };
  for (const std::int64_t value : faceList_) {
    if (left == 0) {
      left = value;
      give();
    } else {
      --left;
      face.push_back(value);
    }
  }
  give();
}

}  // namespace tessmend
