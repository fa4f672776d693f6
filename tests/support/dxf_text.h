// Compact builders for the DXF texts that tests feed in and expect back.
#pragma once

#include <string>
#include <vector>

namespace tessmend_test {

// A 3DFACE entity as exporters write it (LF line ends, group codes with leading blanks, a layer
// line): `corners` holds three or four corners separated by commas, each three value texts
// separated by blanks, e.g. "0 0 0, 1 0 0, 1 1 0"; a missing fourth corner repeats the third.
std::string exportedFace(const std::string& corners);

// What the writer produces for one quad: "0", "3DFACE", then each group code 10..33 with its
// value text from `corners` (four corners, as for exportedFace), CR LF after every line.
std::string writtenQuad(const std::string& corners);

// The output header and footer around `quads`.
std::string writtenFile(const std::string& quads);

// A BLOCKS section that defines block `name`, its base point at the origin, with `entities`:
// 14 lines before them, its "BLOCK" on the 6th; 4 after them.
std::string blocksSection(const std::string& name, const std::string& entities);

// An ENTITIES section with `entities`, from its 5th line, then blocksSection(name,
// blockEntities) and the EOF: the drawing a reader must read ahead of its INSERTs.
std::string entitiesBeforeBlocks(const std::string& entities, const std::string& name,
                                 const std::string& blockEntities);

// An INSERT of block `name` at x = `x`, with `more` groups after its name: 6 lines and those of
// `more`, its "INSERT" on the 2nd.
std::string insertOf(const std::string& name, const std::string& x, const std::string& more = "");

// A TABLES section with the block records of the two layouts, as R2000 and later write them: 24
// lines, *Model_Space's BLOCK_RECORD (handle 1F) on line 10 and *Paper_Space's (handle 1E) on
// line 16.
std::string layoutRecords();

// `entity` (an exportedFace or insertOf) with the groups `groups` just after its type line.
std::string withGroups(const std::string& entity, const std::string& groups);

// Blocks B1 to B`depth`, each inserting the next twice and the last holding one pair of
// triangles, then `padding` points, then one INSERT of B1 in model space after the blocks and
// points: depth 16 places 2^16 faces and 2^16 - 2 nested blocks.
std::string nestedDrawing(int depth, int padding = 0);

// Binary DXF with one-byte codes, as R12 writes it: a group of a text value, its code byte, the
// text and a NUL; one of a number, its code byte and the double's eight bytes.
std::string binaryText(int code, const std::string& text);
std::string binaryNumber(int code, double v);
// A face of twelve coordinates, p0.x first, 8 + 12 * 9 bytes long.
std::string binaryFace(const std::vector<double>& v);
// An ENTITIES section with `faces` and the EOF: the first face's group 0 at byte 41.
std::string binaryDrawing(const std::string& faces);
// An ENTITIES section with `entities`, from byte 41, then a BLOCKS section that defines block
// `name` with `blockEntities`, and the EOF.
std::string binaryEntitiesBeforeBlocks(const std::string& entities, const std::string& name,
                                       const std::string& blockEntities);

// `text` with its first `from` replaced by `to`; unchanged when it holds no `from`.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// `text` with every LF turned into CR LF.
std::string withCrLf(const std::string& text);

}  // namespace tessmend_test
