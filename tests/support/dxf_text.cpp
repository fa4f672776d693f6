/*
 * Builds DXF drawings as strings from a compact corner list, so that tests can state input and
 * expected output side by side. Both face builders split the list the same way and pair value i
 * with group code i, copying each value text unchanged. Input faces use LF and indented codes,
 * while expected output uses CR LF and bare codes.
 */
#include "support/dxf_text.h"

#include <sstream>
#include <vector>

namespace tessmend_test {
namespace {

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
  // Exactly nine values mean three corners: "2 3 4, 5 6 7, 8 9 1" gains a second 8 9 1, which
  // lands under 13, 23 and 33.
  if (result.size() == 9) {
    const std::vector<std::string> third(result.end() - 3, result.end());
    result.insert(result.end(), third.begin(), third.end());
  }
  return result;
}

}  // namespace

std::string exportedFace(const std::string& corners) {
  const std::vector<std::string> v = values(corners);
  std::string text = "  0\n3DFACE\n  8\n0\n";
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

// The closing EOF has no line end, and comparisons are byte for byte.
std::string writtenFile(const std::string& quads) {
  return "0\r\nSECTION\r\n2\r\nENTITIES\r\n" + quads + "0\r\nENDSEC\r\n0\r\nEOF";
}

std::string withCrLf(const std::string& text) {
  std::string result;
  for (char c : text) {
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
