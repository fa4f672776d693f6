// The faces of the two entities that hold a mesh by vertex index, as DXF readers index them: a
// polyface mesh (a POLYLINE with flag 64, its VERTEX entities and its SEQEND) and a MESH.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dxf/code_reader.h"
#include "geometry/face.h"

namespace tessmend {

// A face of a mesh, in the order of its mesh's faces.
struct MeshFace {
  Face face;            // its corners in order; a triangle's fourth corner repeats its third
  int corners = 0;      // the vertices it names: 3 or 4 for a face that converts
  bool named = true;    // false where it names a vertex its mesh lacks, which then reads as 0
  std::int64_t at = 0;  // where its face record (VERTEX), or its MESH, stands
};

// Whether a mesh face is a face tessmend converts: a triangle or a four-corner face whose every
// vertex its mesh has.
inline bool convertsAsFace(const MeshFace& face) {
  return face.named && (face.corners == 3 || face.corners == 4);
}

// The VERTEX entities of one polyface mesh, taken one by one as their groups come.
class PolyfaceMesh {
 public:
  // Starts a mesh with no vertices, keeping the storage of the one before.
  void clear();

  // Starts a VERTEX that stands at `at`, as CodeReader::at tells.
  void beginVertex(std::int64_t at);
  // Takes the group `codes` read last, `code` its code, of the VERTEX begun last: its flags (70),
  // its location (10, 20, 30) and its vertex indices (71 to 74); any other group tells nothing.
  void takeVertexGroup(int code, CodeReader& codes);
  // Ends the VERTEX begun last.
  void endVertex();

  // Appends its faces to `out` in the order of its face records. The vertices whose flags hold
  // both 64 and 128 are its corners, numbered from 1 in their order; every other VERTEX is a
  // face record, whose indices that are not 0 (a negative one marking an invisible edge) name
  // its corners in turn.
  void faces(std::vector<MeshFace>& out) const;

 private:
  struct Vertex {
    Point3 location;
    int flags = 0;
    int index[4] = {0, 0, 0, 0};
    std::int64_t at = 0;
  };
  Vertex vertex_;
  std::vector<Point3> corners_;
  std::vector<Vertex> records_;
};

// The groups of one MESH, taken one by one as they come, from its group 0 on.
class SubdivisionMesh {
 public:
  // Starts a MESH that stands at `at`, keeping the storage of the one before.
  void begin(std::int64_t at);
  // Takes the group `codes` read last, `code` its code, one of the MESH's own. After its subclass
  // marker AcDbSubDMesh, the vertices are the points (10, 20, 30) that follow its first group 92
  // one after another, and the face list the groups 90 that follow its first group 93 one after
  // another: each face a count and that many indices from 0.
  void take(int code, CodeReader& codes);

  // Appends its faces to `out` in the order of its face list.
  void faces(std::vector<MeshFace>& out) const;

 private:
  enum class Run : unsigned char { kNone, kVertices, kFaceList };
  std::int64_t at_ = 0;
  bool ownGroups_ = false;  // after its AcDbSubDMesh marker
  bool verticesSeen_ = false;
  bool faceListSeen_ = false;
  Run run_ = Run::kNone;
  int nextCoordinate_ = 0;  // in a run of vertices, the code that goes on its last point, or 0
  std::vector<Point3> vertices_;
  std::vector<std::int64_t> faceList_;
};

}  // namespace tessmend
