#include "check/batch_output_form.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "dxf/corner_codes.h"
#include "dxf/format_coordinate.h"

namespace tessmend {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 16;
constexpr std::string_view kHeaderLines[] = {"0", "SECTION", "2", "ENTITIES"};
constexpr std::size_t kHeaderLineCount = sizeof kHeaderLines / sizeof kHeaderLines[0];
// No line tessmend writes is longer than a coordinate's text.
constexpr std::size_t kLongestLine = kCoordinateTextMax;

// A coordinate as formatCoordinate writes it, finite or not: no blank, no control character.
bool isValueLine(const std::string& line) {
  if (line.empty()) return false;
  for (const char c : line) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// The lines of an output, one after the other, against the form tessmend writes.
class OutputLines {
 public:
  // Takes the next line ended by CR LF; false once the file cannot be an output.
  bool next(const std::string& line) {
    switch (stage_) {
      case Stage::kHeader:
        if (line != kHeaderLines[index_]) return false;
        if (++index_ == kHeaderLineCount) stage_ = Stage::kEntity;
        return true;
      case Stage::kEntity:
        if (line != "0") return false;
        stage_ = Stage::kEntityName;
        return true;
      case Stage::kEntityName:
        if (line == "3DFACE") {
          stage_ = Stage::kCode;
          index_ = 0;
        } else if (line == "ENDSEC") {
          stage_ = Stage::kEndCode;
        } else {
          return false;
        }
        return true;
      case Stage::kCode:
        if (line != kCornerCodes[index_].code) return false;
        stage_ = Stage::kValue;
        return true;
      case Stage::kValue:
        if (!isValueLine(line)) return false;
        stage_ = ++index_ == kCornerCodeCount ? Stage::kEntity : Stage::kCode;
        return true;
      case Stage::kEndCode:
        if (line != "0") return false;
        stage_ = Stage::kEnd;
        return true;
      case Stage::kEnd:
        return false;  // EOF has no line end after it
    }
    return false;
  }

  // Whether `rest`, the text after the last line end, ends an output.
  bool ends(const std::string& rest) const { return stage_ == Stage::kEnd && rest == "EOF"; }

 private:
  enum class Stage { kHeader, kEntity, kEntityName, kCode, kValue, kEndCode, kEnd };
  Stage stage_ = Stage::kHeader;
  std::size_t index_ = 0;
};

}  // namespace

bool hasOutputForm(std::FILE* file) {
  std::unique_ptr<char[]> block(new char[kBlockSize]);
  OutputLines lines;
  std::string line;
  bool afterCr = false;
  for (;;) {
    const std::size_t got = std::fread(block.get(), 1, kBlockSize, file);
    for (std::size_t i = 0; i < got; ++i) {
      const char c = block[i];
      if (afterCr) {
        if (c != '\n' || !lines.next(line)) return false;
        line.clear();
        afterCr = false;
      } else if (c == '\r') {
        afterCr = true;
      } else if (c == '\n' || line.size() == kLongestLine) {
        return false;
      } else {
        line.push_back(c);
      }
    }
    if (got < kBlockSize) break;
  }
  return !std::ferror(file) && !afterCr && lines.ends(line);
}

}  // namespace tessmend
