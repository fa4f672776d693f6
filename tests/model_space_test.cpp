// The faces of model space read from a drawing's groups: which faces count, and where an INSERT
// puts its block's faces, against what a DXF reader (ezdxf) computes for the same drawings.
#include "dxf/model_space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dxf/code_reader.h"
#include "dxf/input_stream.h"
#include "support/plain_reader.h"

namespace tessmend {
namespace {

using Corners = std::vector<std::vector<double>>;  // a face's twelve coordinates, p0.x first

// The faces of model space, read with each face's groups kept when `keep`, as a check reads them.
std::vector<Face> facesOf(const std::string& drawing, std::size_t capacity, bool keep = false) {
  // The capacity sets how many bytes the stream holds at a time, so a small one splits codes,
  // values and line ends between blocks. The group reader is built on the stream, and the face
  // reader on the group reader.
  InputStream in(drawing.data(), drawing.size(), capacity);
  CodeReader groups(in);
  ModelSpaceFaces faces(groups);
  // Keeping is switched on before the first call of next, so that it holds from the first face on.
  if (keep) faces.keepFaceGroups();
  std::vector<Face> out;
  // One Face is filled again by each call of next; push_back stores a copy, so the faces already
  // collected do not change.
  Face face;
  while (faces.next(face) == NextFace::kFace) out.push_back(face);
  return out;
}

// Flattens a face into three numbers per corner, in the order that Corners uses: index k is corner
// k / 3 and axis k % 3, so index 4 is p1.y.
std::vector<double> coordinates(const Face& f) {
  return {f.p0.x, f.p0.y, f.p0.z, f.p1.x, f.p1.y, f.p1.z,
          f.p2.x, f.p2.y, f.p2.z, f.p3.x, f.p3.y, f.p3.z};
}

// Ends the drawing with its EOF, so it has to come last. A case that needs a section after the
// entities builds them with section("ENTITIES", ...) and writes the EOF itself.
std::string entities(const std::string& groups) {
  return "  0\nSECTION\n  2\nENTITIES\n" + groups + "  0\nENDSEC\n  0\nEOF\n";
}

// Leaves out the EOF, so that entities() or another section can follow.
std::string blocks(const std::string& groups) {
  return "  0\nSECTION\n  2\nBLOCKS\n" + groups + "  0\nENDSEC\n";
}

// A section of its own, with no EOF after it.
std::string section(const std::string& name, const std::string& groups) {
  return "  0\nSECTION\n  2\n" + name + "\n" + groups + "  0\nENDSEC\n";
}

// The block records of the two layouts, *Model_Space's handle 1F and *Paper_Space's 1B.
std::string layoutRecords() {
  return section("TABLES",
                 "  0\nTABLE\n  2\nBLOCK_RECORD\n  0\nBLOCK_RECORD\n  5\n1F\n330\n1\n100\n"
                 "AcDbSymbolTableRecord\n  2\n*Model_Space\n  0\nBLOCK_RECORD\n  5\n1B\n  2\n"
                 "*PAPER_SPACE\n  0\nENDTAB\n");
}

// The base point is 0, 0, 0, so an INSERT without scale or rotation just adds its own point: x = 1
// placed at 100 gives 101.
std::string block(const std::string& name, const std::string& groups) {
  return "  0\nBLOCK\n  2\n" + name + "\n 10\n0\n 20\n0\n 30\n0\n" + groups + "  0\nENDBLK\n";
}

// A triangle whose corners are given by x alone, y and z 0.
std::string face(double a, double b, double c, const std::string& before = "") {
  // std::to_string writes six decimals, 1 as 1.000000. The corners used are small whole numbers,
  // which read back exactly, so results can be compared with ==.
  auto n = [](double v) { return std::to_string(v); };
  // The groups in `before` go between the type name and the corners, where an owner, a layer or a
  // 67 belongs. No 13 is written, so the fourth corner is left to the reader's default.
  return "  0\n3DFACE\n" + before + " 10\n" + n(a) + "\n 11\n" + n(b) + "\n 12\n" + n(c) + "\n";
}

// A polyface mesh: a POLYLINE with flag 64, corner vertices at x = 10, 20, 30 and 40 (y = the
// vertex's number), then a face record for each list of indices (0 for an index not given).
std::string polyface(const std::vector<std::vector<int>>& records, const std::string& before = "") {
  // The groups in `before` stand ahead of the flags, inside the POLYLINE itself, so a 67 given
  // there puts the whole mesh in paper space.
  std::string out = "  0\nPOLYLINE\n" + before + " 66\n1\n 70\n64\n 71\n4\n";
  for (int k = 1; k <= 4; ++k) {
    // Flag 192 is 128 + 64, a corner vertex of the mesh; the face records below carry 128 without
    // the 64, which is what tells the two kinds of VERTEX apart.
    out += "  0\nVERTEX\n 70\n192\n 10\n" + std::to_string(10 * k) + "\n 20\n" + std::to_string(k) +
           "\n 30\n0\n";
  }
  for (const std::vector<int>& record : records) {
    out += "  0\nVERTEX\n 70\n128\n 10\n0\n 20\n0\n 30\n0\n";
    for (std::size_t i = 0; i < record.size(); ++i) {
      // An index of 0 writes no group but keeps its place: {0, 2, 3, 4} gives codes 72, 73 and 74
      // without a 71. Indices count from 1, and a negative one, which hides an edge, still names
      // its vertex: -3 is the vertex at x = 30.
      if (record[i] != 0)
        out += " 7" + std::to_string(i + 1) + "\n" + std::to_string(record[i]) + "\n";
    }
  }
  // No SEQEND is written. Callers add it, and one case leaves it out to show that the next entity
  // ends the mesh too.
  return out;
}

// A MESH with the same four vertices and the face list given, counts and indices from 0.
std::string mesh(const std::vector<int>& faceList, const std::string& before = "") {
  // The groups in `before` come ahead of the AcDbSubDMesh marker, so a case can put list codes
  // there that must not be taken for the mesh's own.
  std::string out = "  0\nMESH\n" + before +
                    "100\nAcDbEntity\n  8\n0\n100\nAcDbSubDMesh\n 71\n2\n 72\n0\n 91\n0\n 92\n4\n";
  for (int k = 1; k <= 4; ++k) {
    out += " 10\n" + std::to_string(10 * k) + "\n 20\n" + std::to_string(k) + "\n 30\n0\n";
  }
  // The 93 gives the length of the list in numbers, not in faces: {3, 0, 1, 2} is one face but a
  // length of 4. Each face is its vertex count followed by that many indices.
  out += " 93\n" + std::to_string(faceList.size()) + "\n";
  for (const int v : faceList) out += " 90\n" + std::to_string(v) + "\n";
  // The last 90 stands after the 94 and 95, outside the face list, and must not be read as one
  // more entry of it.
  return out + " 94\n0\n 95\n0\n 90\n0\n";
}

struct FaceCase {
  const char* what;
  std::string drawing;
  // Comparing the flat list also checks how many faces came and in what order. The y, z and fourth
  // corner are not compared: a quad through x = 10, 30, 40 and 20 shows up as 10, 30, 40.
  std::vector<double> xs;  // each face's p0.x, p1.x, p2.x in turn
};

TEST(ModelSpace, WhichFacesCount) {
  // The name is in lower case while the blocks are defined as "B", so these cases also need names
  // to match whatever their case. The INSERT moves a block's faces by 100 along x.
  const std::string insertB = "  0\nINSERT\n  2\nb\n 10\n100\n";
  // Some results take several steps. A block B that inserts A at 5 and is itself placed at 100
  // turns x = 1 into 1 + 5 + 100 = 106. Where A and B insert each other, A gives 1, 2, 3, then B
  // gives 4, 5, 6, and the A inside B is stopped. In the MESH list 3, 0, 1, 2, 4, 0, 1, 2, 3, 3,
  // 3, 2, 1 the counts are 3, 4 and 3, so the last face is 40, 30, 20. A rejected MESH face must
  // still be passed over by its full count, or the counts after it would be misread.
  const FaceCase cases[] = {
      {"faces in entity order", entities(face(1, 2, 3) + face(4, 5, 6)), {1, 2, 3, 4, 5, 6}},
      {"a subclass marker and handles holding codes",
       entities(
           face(1, 2, 3, "  5\n10\n100\nAcDbEntity\n  8\nTERRAIN_2010\n 62\n10\n100\nAcDbFace\n")),
       {1, 2, 3}},
      {"paper space left out",
       entities(face(1, 2, 3, " 67\n1\n") + face(4, 5, 6, " 67\n0\n")),
       {4, 5, 6}},
      {"a type name with blanks around it", entities("  0\n 3DFACE \r\n 10\n7\n"), {7, 0, 0}},
      {"an application group's codes are not corners",
       entities(face(1, 2, 3, "102\n{ACAD_REACTORS\n 10\n99\n102\n}\n")),
       {1, 2, 3}},
      {"a corner code given twice takes the last",
       entities("  0\n3DFACE\n 10\n1\n 11\n2\n 10\n7\n"),
       {7, 2, 0}},
      {"a corner of any length read exactly",
       entities("  0\n3DFACE\n 10\n" + std::string(5000, '0') + "2\n 11\n3\n 12\n4\n"),
       {2, 3, 4}},
      {"XDATA points are not corners", entities(face(1, 2, 3) + "1001\nAPP\n1010\n9\n"), {1, 2, 3}},
      {"faces outside ENTITIES and blocks left out",
       "  0\nSECTION\n  2\nOBJECTS\n" + face(9, 9, 9) + "  0\nENDSEC\n" + entities(face(1, 2, 3)),
       {1, 2, 3}},
      {"a block's faces only where it is inserted",
       blocks(block("B", face(1, 2, 3))) + entities(face(4, 5, 6) + insertB),
       {4, 5, 6, 101, 102, 103}},
      {"a block's name given twice takes the last",
       blocks("  0\nBLOCK\n  2\nA\n  2\nB\n" + face(1, 2, 3) + "  0\nENDBLK\n") + entities(insertB),
       {101, 102, 103}},
      {"an INSERT of no block places nothing",
       entities("  0\nINSERT\n  2\nNONE\n" + face(1, 2, 3)),
       {1, 2, 3}},
      {"an INSERT in paper space places nothing",
       blocks(block("B", face(1, 2, 3))) + entities("  0\nINSERT\n  2\nB\n 67\n1\n"),
       {}},
      {"a block inserting itself stops",
       blocks(block("B", face(1, 2, 3) + "  0\nINSERT\n  2\nB\n 10\n10\n")) + entities(insertB),
       {101, 102, 103}},
      {"two blocks inserting each other stop",
       blocks(block("A", face(1, 2, 3) + "  0\nINSERT\n  2\nB\n") +
              block("B", face(4, 5, 6) + "  0\nINSERT\n  2\nA\n")) +
           entities("  0\nINSERT\n  2\nA\n"),
       {1, 2, 3, 4, 5, 6}},
      {"a MINSERT with no spacing places once",
       blocks(block("B", face(1, 2, 3))) + entities(insertB + " 70\n3\n 71\n2\n"),
       {101, 102, 103}},
      {"a block defined after its INSERT, placed at the INSERT's place",
       section("ENTITIES", face(4, 5, 6) + insertB + face(7, 8, 9)) +
           blocks(block("B", face(1, 2, 3))) + "  0\nEOF\n",
       {4, 5, 6, 101, 102, 103, 7, 8, 9}},
      {"blocks defined later, inserted twice and inserting one defined before",
       blocks(block("A", face(1, 2, 3))) +
           section("ENTITIES", insertB + insertB + "  0\nINSERT\n  2\nA\n") +
           blocks(block("B", "  0\nINSERT\n  2\nA\n 10\n5\n")) + "  0\nEOF\n",
       {106, 107, 108, 106, 107, 108, 1, 2, 3}},
      {"a block defined later than its INSERT but after the EOF is no block",
       section("ENTITIES", insertB) + "  0\nEOF\n" + blocks(block("B", face(1, 2, 3))),
       {}},
      {"faces by their owner: *Paper_Space's without 67 out, *Model_Space's with 67 in",
       layoutRecords() + entities(face(1, 2, 3, "330\n1B\n") + face(4, 5, 6, "330\n1F\n 67\n1\n") +
                                  face(7, 8, 9, "330\n 1F \n100\nAcDbEntity\n")),
       {4, 5, 6, 7, 8, 9}},
      {"an owner that is no layout's leaves the space to 67",
       layoutRecords() + entities(face(1, 2, 3, "330\n2A\n 67\n1\n") + face(4, 5, 6, "330\n2A\n")),
       {4, 5, 6}},
      {"a 330 of an application or after the subclass marker is no owner",
       layoutRecords() + entities(face(1, 2, 3, "102\n{ACAD_REACTORS\n330\n1B\n102\n}\n") +
                                  face(4, 5, 6, "100\nAcDbEntity\n330\n1B\n")),
       {1, 2, 3, 4, 5, 6}},
      {"block records after ENTITIES decide as well",
       section("ENTITIES", face(1, 2, 3, "330\n1B\n") + face(4, 5, 6, "330\n1F\n")) +
           layoutRecords() + "  0\nEOF\n",
       {4, 5, 6}},
      {"an INSERT owned by *Paper_Space places nothing",
       layoutRecords() + blocks(block("B", face(1, 2, 3))) + entities(insertB + "330\n1B\n"),
       {}},
      {"a polyface mesh's triangles and quads in its own order, at its place",
       entities(polyface({{1, 2, -3}, {1, 3, 4, 2}}) + "  0\nSEQEND\n" + face(1, 2, 3)),
       {10, 20, 30, 10, 30, 40, 1, 2, 3}},
      {"a polyface record of two vertices, or naming one the mesh lacks, gives no face",
       entities(polyface({{1, 2}, {1, 2, 9}, {0, 2, 3, 4}}) + "  0\nSEQEND\n"),
       {20, 30, 40}},
      {"a polyface mesh without its SEQEND ends at the next entity",
       entities(polyface({{4, 3, 2}}) + face(1, 2, 3)),
       {40, 30, 20, 1, 2, 3}},
      {"vertices of a polyline that is no polyface mesh give nothing",
       entities("  0\nPOLYLINE\n 70\n8\n  0\nVERTEX\n 70\n128\n 71\n1\n 72\n1\n 73\n1\n"
                "  0\nSEQEND\n"),
       {}},
      {"a polyface mesh in a block, placed by its INSERT; one in paper space left out",
       blocks(block("B", polyface({{1, 2, 3}}) + "  0\nSEQEND\n")) +
           entities(insertB + polyface({{1, 2, 3}}, " 67\n1\n") + "  0\nSEQEND\n"),
       {110, 120, 130}},
      {"a MESH's faces from its vertex and face lists",
       entities(mesh({3, 0, 1, 2, 4, 0, 1, 2, 3, 3, 3, 2, 1})),
       {10, 20, 30, 10, 20, 30, 40, 30, 20}},
      {"a MESH face of five vertices or naming one the mesh lacks gives no face",
       entities(mesh({5, 0, 1, 2, 3, 0, 3, 0, 1, 7, 3, 1, 2, 3})),
       {20, 30, 40}},
      {"a count of 0 in a MESH's face list is passed over",
       entities(mesh({0, 3, 0, 1, 2})),
       {10, 20, 30}},
      {"a MESH's groups before its subclass marker are not its lists",
       entities(mesh({3, 0, 1, 2}, " 92\n1\n 10\n99\n 93\n2\n 90\n1\n 90\n0\n")),
       {10, 20, 30}},
      {"a MESH's 20 or 30 out of a point's order ends its vertices",
       entities("  0\nMESH\n100\nAcDbSubDMesh\n 92\n2\n 20\n5\n 10\n1\n 93\n4\n 90\n3\n 90\n0\n"
                " 90\n0\n 90\n0\n" +
                mesh({3, 0, 1, 2}, "")),
       {10, 20, 30}},
      {"a MESH in a block, placed by its INSERT",
       blocks(block("B", mesh({3, 1, 2, 3}))) + entities(insertB),
       {120, 130, 140}},
      {"a MINSERT of columns",
       blocks(block("B", face(1, 2, 3))) + entities(insertB + " 70\n2\n 44\n10\n"),
       {101, 102, 103, 111, 112, 113}},
  };
  // A check keeps each face's groups and reads each value group by group: it reads the same.
  for (const FaceCase& c : cases) {
    for (const bool keep : {false, true}) {
      // Blocks of 1 and 7 bytes make group codes, values, type names and CR LF pairs straddle
      // block ends; the default capacity is the ordinary reading. With and without kept groups, a
      // case is read six times and must give the same faces.
      for (const std::size_t capacity :
           {std::size_t{1}, std::size_t{7}, InputStream::kDefaultCapacity}) {
        std::vector<double> xs;
        for (const Face& f : facesOf(c.drawing, capacity, keep)) {
          xs.insert(xs.end(), {f.p0.x, f.p1.x, f.p2.x});
        }
        EXPECT_EQ(xs, c.xs) << c.what << ", blocks of " << capacity << (keep ? ", kept" : "");
      }
    }
  }
}

// A check's notes of a drawing, as "kind at other name" lines.
std::vector<std::string> notesOf(const std::string& drawing) {
  // A block of 5 bytes is shorter than most type names here, so the line numbers in the notes must
  // stay right across block ends.
  InputStream in(drawing.data(), drawing.size(), 5);
  CodeReader groups(in);
  ModelSpaceFaces faces(groups);
  faces.keepFaceGroups();
  faces.keepNotes();
  std::vector<std::string> out;
  std::vector<ReadingNote> notes;
  Face face;
  // Notes are taken after the call that returns kEnd as well, because an INSERT behind the last
  // face may be noted in that call; leaving the loop first would lose it.
  for (;;) {
    const NextFace got = faces.next(face);
    // The same vector is passed each time, so takeNotes has to replace its contents; if it
    // appended, earlier notes would be listed again.
    faces.takeNotes(notes);
    for (const ReadingNote& n : notes) {
      // The kind is written as its number, so the expected lines depend on the order of the
      // enumerators in ReadingNote::Kind.
      out.push_back(std::to_string(static_cast<int>(n.kind)) + " " + std::to_string(n.at) + " " +
                    std::to_string(n.other) + " " + n.name);
    }
    if (got == NextFace::kEnd) return out;
  }
}

// The first face has no 67 but is owned by paper space, the second has 67 set but is owned by
// model space, and the third is owned by model space without a 67. Owner and 67 agree on the
// third, so it gets no note.
TEST(ModelSpace, NotesTellWhatASinglePassOr67AloneWouldReadOtherwise) {
  // Kinds: 0 defined later, 1 undefined, 2 paper space by owner, 3 model space by owner.
  const std::string drawing =
      layoutRecords() +
      section("ENTITIES", "  0\nINSERT\n  2\nb\n" + face(1, 2, 3, "330\n1B\n") +
                              face(4, 5, 6, "330\n1F\n 67\n1\n") + face(7, 8, 9, "330\n1F\n") +
                              "  0\nINSERT\n  2\nNone\n") +
      blocks(block("B", face(1, 2, 3))) + "  0\nEOF\n";
  // Numbers are lines counted from 1, at the type name. After 28 lines of records and 4 of section
  // head, the first INSERT is at 34, and its BLOCK follows at 80. The faces at 38 and 48 point to
  // their owners' records at 20 and 10. An undefined block has no second line, hence -1. Names
  // come out in capitals: b as B, None as NONE.
  EXPECT_EQ(notesOf(drawing),
            (std::vector<std::string>{"0 34 80 B", "2 38 20 1B", "3 48 10 1F", "1 70 -1 NONE"}));
}

TEST(ModelSpace, NotesPastTheBoundAreCountedNotKept) {
  std::string inserts;
  // The count has to stay above kNotesKept; if that bound is raised to 1500 or more, this test
  // needs more INSERTs.
  for (int i = 0; i < 1500; ++i) inserts += "  0\nINSERT\n  2\nNONE\n";
  const std::string drawing = entities(inserts + face(1, 2, 3));
  InputStream in(drawing.data(), drawing.size());
  CodeReader groups(in);
  ModelSpaceFaces faces(groups);
  faces.keepFaceGroups();
  faces.keepNotes();
  Face face;
  // The INSERTs all come before the one face, so this single call passes over the 1500 of them and
  // the bound is met before any notes are taken.
  ASSERT_EQ(faces.next(face), NextFace::kFace);
  std::vector<ReadingNote> notes;
  faces.takeNotes(notes);
  EXPECT_EQ(notes.size(), ModelSpaceFaces::kNotesKept);
  // Kept and uncounted notes must not overlap or leave a gap: the two numbers add up to the 1500
  // INSERTs, though they all name the same block.
  EXPECT_EQ(faces.notesNotKept(ReadingNote::Kind::kBlockUndefined),
            static_cast<std::int64_t>(1500 - ModelSpaceFaces::kNotesKept));
  // Without keepNotes none are kept.
  InputStream again(drawing.data(), drawing.size());
  // The first stream has already been read from, so the second reading starts from a stream of its
  // own over the same bytes.
  CodeReader groupsAgain(again);
  ModelSpaceFaces quiet(groupsAgain);
  quiet.keepFaceGroups();
  ASSERT_EQ(quiet.next(face), NextFace::kFace);
  // The vector still holds the notes of the first reading, so finding it empty also shows that
  // takeNotes clears what was there.
  quiet.takeNotes(notes);
  EXPECT_TRUE(notes.empty());
}

// What a check reads of the surfaces left out, as "type corners count first" lines.
std::vector<std::string> leftOutOf(const std::string& drawing) {
  InputStream in(drawing.data(), drawing.size(), 5);
  CodeReader groups(in);
  ModelSpaceFaces faces(groups);
  faces.keepFaceGroups();
  Face face;
  // The faces themselves are dropped. The loop is there to read the drawing to its end, since the
  // counts are complete only then.
  while (faces.next(face) == NextFace::kFace) {
  }
  std::vector<std::string> out;
  for (const LeftOut& l : faces.leftOut()) {
    // Negative corner numbers are not counts: -1 stands for a face naming a vertex the mesh lacks,
    // -2 for a whole entity left out.
    out.push_back(l.type + " " + std::to_string(l.corners) + " " + std::to_string(l.count) + " " +
                  std::to_string(l.firstAt));
  }
  return out;
}

TEST(ModelSpace, WhatIsLeftOutOfModelSpaceIsCountedByKind) {
  // Mesh faces that are no triangle or quad, by the vertices they name (-1: one the mesh lacks),
  // and whole entities (-2): bodies, solids, regions, surfaces, proxies and polygon meshes, of
  // model space only.
  const std::string drawing =
      blocks(block("B", "  0\nBODY\n" + mesh({5, 0, 1, 2, 3, 0}))) +
      entities(polyface({{1, 2}, {1, 2, 3}, {1, 2, 5}, {3, 4}}) + "  0\nSEQEND\n" +
               mesh({5, 0, 1, 2, 3, 0, 6, 0, 1, 2, 3, 0, 1}) +
               "  0\n3DSOLID\n  1\nACIS\n  0\nPOLYLINE\n 70\n16\n  0\nSEQEND\n  0\n3DSOLID\n 67\n"
               "1\n  0\nACAD_PROXY_ENTITY\n  0\nPOLYLINE\n 70\n8\n  0\n3DSOLID\n");
  // Entries are grouped by type and corner number, in order of first appearance. The records {1,
  // 2} and {3, 4} make "POLYLINE 2 2 134", where 134 is the line of the first one's VERTEX; MESH
  // faces give the line of the MESH itself, 196 for both kinds. Of three 3DSOLIDs the one with 67
  // set is not counted, nor is the POLYLINE with flag 8, which is no mesh. Block B is never
  // inserted, so its BODY and five-cornered face do not appear.
  EXPECT_EQ(leftOutOf(drawing),
            (std::vector<std::string>{"POLYLINE 2 2 134", "POLYLINE -1 1 164", "MESH 5 1 196",
                                      "MESH 6 1 196", "3DSOLID -2 2 270", "POLYLINE -2 1 274",
                                      "ACAD_PROXY_ENTITY -2 1 284"}));
}

TEST(ModelSpace, MissingCornersAreZero) {
  const std::vector<Face> faces = facesOf(entities("  0\n3DFACE\n 21\n5\n"), 3);
  ASSERT_EQ(faces.size(), 1u);
  // The lone group 21 is p1.y, the fifth number; a corner without groups still gives a point at 0,
  // 0, 0.
  EXPECT_EQ(coordinates(faces[0]), (std::vector<double>{0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ModelSpace, NestingDeeperThanTheBoundStops) {
  // Block Bk inserts B(k+1), each with a face of its own: the faces of the blocks past the
  // bound are left out.
  std::string defs;
  // Five blocks more than the bound, so the chain is cut by the bound and not by running out of
  // blocks.
  const int depth = static_cast<int>(ModelSpaceFaces::kNestingMax) + 5;
  for (int k = 0; k < depth; ++k) {
    // The last block inserts a name that is not defined, which would place nothing even if it were
    // reached.
    defs += block("B" + std::to_string(k),
                  face(k, k, k) + "  0\nINSERT\n  2\nB" + std::to_string(k + 1) + "\n");
  }
  const std::vector<Face> faces = facesOf(blocks(defs) + entities("  0\nINSERT\n  2\nB0\n"), 4096);
  // The INSERT in ENTITIES already counts as the first level: B0 to B(kNestingMax - 1) give one
  // face each, and the next block is not entered.
  EXPECT_EQ(faces.size(), ModelSpaceFaces::kNestingMax);
}

struct PlacedCase {
  const char* what;
  std::string drawing;
  Corners faces;  // as ezdxf 0.18's Insert.virtual_entities() and multi_insert() give them
};

// Within a few units in the last place of the drawing's extent.
bool near(double got, double want, double extent) {
  // The step from `extent` to the next double is its unit in the last place: for 128 that is
  // 2^-45, so the tolerance is 2^-43, about 1.1e-13. It follows the extent and not the value,
  // because a coordinate near 0 can be the difference of much larger ones. `extent` must be above
  // 0, and a NaN fails the comparison.
  return std::fabs(got - want) <= 4 * (std::nextafter(extent, 2 * extent) - extent);
}

TEST(ModelSpace, InsertsPlaceAsADxfReaderDoes) {
  // In "rotated scaled" the base point's z is 0.1, so z = 0 becomes (0 - 0.1) * 0.7 + 30 = 29.93.
  // The direction in "extruded" is not of length 1 and must be normalised, or the face would
  // change size. In "minsert" the spacing turns with the 15 degrees but is not scaled: the second
  // column lies 10 * cos 15 = 9.659 further along x, not twice that, and columns run before rows.
  // In "nested" the inner block's face comes first, as its INSERT stands before the outer block's
  // own face.
  const PlacedCase cases[] = {
      {"rotated scaled",
       "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n70\n0\n10\n0.5\n20\n0.25\n30\n0."
       "1\n3\nB\n0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n2\n21\n0\n31\n0\n12\n2\n22\n2\n32\n1\n0\nENDBL"
       "K\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB\n10\n10\n20\n20\n30\n30\n41\n1."
       "5\n42\n-2\n43\n0.7\n50\n33.3\n0\nENDSEC\n0\nEOF\n",
       {{9.098633069974731, 20.006136567185536, 29.93, 11.606055154079542, 21.65320502117993, 29.93,
         13.802146426072069, 18.30997557570685, 30.63, 9.098633069974731, 20.006136567185536,
         29.93}}},
      {"extruded",
       "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n70\n0\n10\n0.5\n20\n0.25\n30\n0."
       "1\n3\nB\n0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n2\n21\n0\n31\n0\n12\n2\n22\n2\n32\n1\n0\nENDBL"
       "K\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB\n10\n10\n20\n20\n30\n30\n50\n12\n210"
       "\n0.3\n220\n-0.4\n230\n0.8\n0\nENDSEC\n0\nEOF\n",
       {{7.159837387798245, 6.391723686831568, 35.770427304052994, 8.513303035536786,
         7.847594825626199, 35.99081325554835, 7.503282686443582, 8.501249655024605,
         37.87564594266458, 7.159837387798245, 6.391723686831568, 35.770427304052994}}},
      {"near pole",
       "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n3\nB\n0\n3DFACE\n10\n0\n"
       "20\n0\n30\n0\n11\n2\n21\n0\n31\n0\n12\n2\n22\n2\n32\n1\n0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2"
       "\nENTITIES\n0\nINSERT\n2\nB\n10\n1\n20\n2\n30\n3\n210\n0.001\n220\n0."
       "002\n230\n1\n0\nENDSEC\n0\nEOF\n",
       {{1.002995492512403, 2.0059959850160562, 2.9949925125280807, 3.0029944925131526,
         2.0059959850160562, 2.99299251352808, 3.0039904900251617, 4.007991980032076,
         3.9889900255374107, 1.002995492512403, 2.0059959850160562, 2.9949925125280807}}},
      {"minsert",
       "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n70\n0\n10\n1\n20\n0\n30\n0\n3\nB\n0\n3DFACE\n10\n0\n"
       "20\n0\n30\n0\n11\n2\n21\n0\n31\n0\n12\n2\n22\n2\n32\n1\n0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2"
       "\nENTITIES\n0\nINSERT\n2\nB\n10\n100\n20\n0\n30\n0\n41\n2\n50\n15\n70\n2\n71\n2\n44\n10\n45"
       "\n7\n0\nENDSEC\n0\nEOF\n",
       {{98.06814834742187, -0.5176380902050415, 0.0, 101.93185165257815, 0.5176380902050415, 0.0,
         101.4142135623731, 2.449489742783178, 1.0, 98.06814834742187, -0.5176380902050415, 0.0},
        {107.72740661031256, 2.070552360820166, 0.0, 111.59110991546883, 3.105828541230249, 0.0,
         111.0734718252638, 5.037680193808385, 1.0, 107.72740661031256, 2.070552360820166, 0.0},
        {96.25641503170422, 6.243842693818436, 0.0, 100.1201183368605, 7.279118874228519, 0.0,
         99.60248024665546, 9.210970526806655, 1.0, 96.25641503170422, 6.243842693818436, 0.0},
        {105.91567329459491, 8.832033144843644, 0.0, 109.77937659975119, 9.867309325253727, 0.0,
         109.26173850954615, 11.799160977831864, 1.0, 105.91567329459491, 8.832033144843644, 0.0}}},
      {"nested",
       "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nT\n70\n0\n10\n0.5\n20\n0.25\n30\n0."
       "1\n3\nT\n0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n2\n21\n0\n31\n0\n12\n2\n22\n2\n32\n1\n0\nENDBL"
       "K\n0\nBLOCK\n2\nN\n70\n0\n10\n1\n20\n2\n30\n3\n3\nN\n0\nINSERT\n2\nt\n10\n3\n20\n4\n30\n5\n"
       "41\n2\n42\n0."
       "5\n43\n3\n50\n30\n0\n3DFACE\n10\n9\n20\n9\n30\n9\n11\n8\n21\n8\n31\n8\n12\n7\n22\n7\n32\n9"
       "\n0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nN\n10\n-"
       "5\n20\n6\n30\n7\n50\n-70\n210\n1\n220\n1\n230\n1\n0\nENDSEC\n0\nEOF\n",
       {{5.159538719520053, 0.5167217455437614, 9.392581560785425, 4.042505608984775,
         3.7330903983661, 7.2932460184983645, 5.007300604558944, 5.606924349284357,
         9.650769494712574, 5.159538719520053, 0.5167217455437614, 9.392581560785425},
        {4.097217666970635, 10.198148398914213, 8.221294432510561, 4.182176417637215,
         8.470491575507493, 8.131941697681823, 5.421835706683047, 7.897535290480024,
         9.197289501232339, 4.861846422969853, -5.350763011746274, 7.417119819051929}}},
  };
  for (const PlacedCase& c : cases) {
    const std::vector<Face> faces = facesOf(c.drawing, InputStream::kDefaultCapacity);
    // The sizes must agree before the loop indexes both lists, so a mismatch ends the test here
    // instead of reading past the end.
    ASSERT_EQ(faces.size(), c.faces.size()) << c.what;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      const std::vector<double> got = coordinates(faces[i]);
      for (std::size_t k = 0; k < 12; ++k) {
        // The expected coordinates all stay below 128, the extent that sets the tolerance.
        // EXPECT_PRED3 prints the arguments when it fails, so the two values are seen along with
        // the case, face and index.
        EXPECT_PRED3(near, got[k], c.faces[i][k], 128.0) << c.what << ", face " << i << ", " << k;
      }
    }
  }
}

}  // namespace
}  // namespace tessmend
