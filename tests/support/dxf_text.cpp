/*
 * Builds DXF drawings for tests by joining strings, in text form and in the binary form with
 * one-byte codes. The text builders copy the words of a corner list unparsed, so a test decides
 * the exact spelling of each coordinate. Entity builders return bare fragments, which the section
 * and drawing builders wrap. Fragments are joined unchecked: each must end its own last line or
 * value, or the next group would run into it.
 */
#include "support/dxf_text.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "dxf/code_reader.h"

namespace tessmend_test {
namespace {

// Index i belongs to corner i / 3, in the order x, y, z: index 7, "22", is the y of the third
// corner.
constexpr const char* kCodes[12] = {"10", "20", "30", "11", "21", "31",
                                    "12", "22", "32", "13", "23", "33"};

std::vector<std::string> values(const std::string& corners) {
  std::vector<std::string> result;
  std::istringstream cornerList(corners);
  std::string corner;
  while (std::getline(cornerList, corner, ',')) {
    std::istringstream words(corner);
    std::string word;
    while (words >> word) result.push_back(word);
  }
  if (result.size() == 9) {
    // Nine values are three corners, and the last is doubled to make twelve. The copy comes first
    // because a vector must not insert a range of its own elements.
    const std::vector<std::string> third(result.end() - 3, result.end());
    result.insert(result.end(), third.begin(), third.end());
  }
  return result;
}

}  // namespace

std::string exportedFace(const std::string& corners) {
  const std::vector<std::string> v = values(corners);
  std::string text = "  0\n3DFACE\n  8\n0\n";
  // A shorter list gives a face that lacks its last groups, not an error: seven values end it at
  // code 12. Values past the twelfth are ignored.
  for (std::size_t i = 0; i < 12 && i < v.size(); ++i)
    text += std::string(" ") + kCodes[i] + "\n" + v[i] + "\n";
  return text;
}

std::string writtenQuad(const std::string& corners) {
  const std::vector<std::string> v = values(corners);
  std::string text = "0\r\n3DFACE\r\n";
  for (std::size_t i = 0; i < 12 && i < v.size(); ++i)
    text += std::string(kCodes[i]) + "\r\n" + v[i] + "\r\n";
  return text;
}

std::string writtenFile(const std::string& quads) {
  return "0\r\nSECTION\r\n2\r\nENTITIES\r\n" + quads + "0\r\nENDSEC\r\n0\r\nEOF";
}

std::string blocksSection(const std::string& name, const std::string& entities) {
  return "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\n" + name + "\n 10\n0\n 20\n0\n 30\n0\n" +
         entities + "  0\nENDBLK\n  0\nENDSEC\n";
}

std::string entitiesBeforeBlocks(const std::string& entities, const std::string& name,
                                 const std::string& blockEntities) {
  return "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n" +
         blocksSection(name, blockEntities) + "  0\nEOF\n";
}

std::string insertOf(const std::string& name, const std::string& x, const std::string& more) {
  return "  0\nINSERT\n  2\n" + name + "\n" + more + " 10\n" + x + "\n";
}

std::string layoutRecords() {
  return "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nBLOCK_RECORD\n"
         "  0\nBLOCK_RECORD\n  5\n1F\n  2\n*Model_Space\n"
         "  0\nBLOCK_RECORD\n  5\n1E\n  2\n*Paper_Space\n"
         "  0\nENDTAB\n  0\nENDSEC\n";
}

std::string withGroups(const std::string& entity, const std::string& groups) {
  // The inner find stops at the LF after the code line, the outer at the one after the type: in "
  // 0\n3DFACE\n" these are 3 and 10, so the groups go in at 11.
  const std::size_t typeEnd = entity.find('\n', entity.find('\n') + 1) + 1;
  return entity.substr(0, typeEnd) + groups + entity.substr(typeEnd);
}

std::string nestedDrawing(int depth, int padding) {
  std::string text = "  0\nSECTION\n  2\nBLOCKS\n";
  for (int i = 1; i <= depth; ++i) {
    text += "  0\nBLOCK\n  2\nB" + std::to_string(i) + "\n 10\n0\n 20\n0\n 30\n0\n";
    // Each level doubles the copies while the text grows by only one block: with depth 3, one B1
    // places two B2 and four B3, whose two faces each make 8.
    if (i < depth) {
      for (int k = 0; k < 2; ++k) {
        text += "  0\nINSERT\n  2\nB" + std::to_string(i + 1) + "\n 10\n" + std::to_string(k) +
                "\n 20\n0\n 30\n0\n";
      }
    } else {
      // The two triangles share the diagonal from (0, 0) to (1, 1) and together cover the unit
      // square; the fourth corner repeats the third.
      text +=
          "  0\n3DFACE\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n 31\n0\n 12\n1\n 22\n1\n"
          " 32\n0\n 13\n1\n 23\n1\n 33\n0\n"
          "  0\n3DFACE\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n1\n 31\n0\n 12\n0\n 22\n1\n"
          " 32\n0\n 13\n0\n 23\n1\n 33\n0\n";
    }
    text += "  0\nENDBLK\n";
  }
  text += "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
  for (int i = 0; i < padding; ++i) text += "  0\nPOINT\n";
  text += "  0\nINSERT\n  2\nB1\n  0\nENDSEC\n  0\nEOF\n";
  return text;
}

std::string binaryText(int code, const std::string& text) {
  // The NUL is added as a counted string, since appending the literal "\0" would add nothing. The
  // code must stay below 255, which opens a two-byte code.
  return std::string(1, static_cast<char>(code)) + text + std::string(1, '\0');
}

std::string binaryNumber(int code, double v) {
  char bytes[8];
  std::memcpy(bytes, &v, 8);  // the tests run on little-endian machines
  return std::string(1, static_cast<char>(code)) + std::string(bytes, 8);
}

std::string binaryFace(const std::vector<double>& v) {
  std::string out = binaryText(0, "3DFACE");
  for (std::size_t k = 0; k < 12; ++k) out += binaryNumber(std::stoi(kCodes[k]), v[k]);
  return out;
}

std::string binaryDrawing(const std::string& faces) {
  return std::string(tessmend::kBinarySentinel) + binaryText(0, "SECTION") +
         binaryText(2, "ENTITIES") + faces + binaryText(0, "ENDSEC") + binaryText(0, "EOF");
}

std::string binaryEntitiesBeforeBlocks(const std::string& entities, const std::string& name,
                                       const std::string& blockEntities) {
  return std::string(tessmend::kBinarySentinel) + binaryText(0, "SECTION") +
         binaryText(2, "ENTITIES") + entities + binaryText(0, "ENDSEC") + binaryText(0, "SECTION") +
         binaryText(2, "BLOCKS") + binaryText(0, "BLOCK") + binaryText(2, name) +
         binaryNumber(10, 0) + binaryNumber(20, 0) + binaryNumber(30, 0) + blockEntities +
         binaryText(0, "ENDBLK") + binaryText(0, "ENDSEC") + binaryText(0, "EOF");
}

std::string withCrLf(const std::string& text) {
  std::string result;
  for (char c : text) {
    // A CR already before the LF is kept, so "\r\n" would become "\r\r\n": pass text with bare
    // LFs.
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace tessmend_test
