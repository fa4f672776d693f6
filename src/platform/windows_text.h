// Text between the program and Windows. The program's strings are UTF-8: the command line, and
// batch lines, which may also be bytes in the ANSI code page, as Windows-1252 editors save
// them. The system's wide calls take UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessmend {

// Whether `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates (U+D800 to U+DFFF), nothing over U+10FFFF. The empty text is.
bool isUtf8(std::string_view text);

// The length of the well-formed UTF-8 character (as isUtf8 takes it) that starts the non-empty
// `text`, 1 to 4, or 0 when none does.
std::size_t utf8CharacterLength(std::string_view text);

// The rest is the Windows build's.

// `text` in UTF-16: from UTF-8 when it is well-formed UTF-8 (isUtf8), otherwise from the ANSI
// code page, byte for byte as the narrow calls read it. The one rule for every path the program
// opens and every line it shows on a console, applied to the whole text at once. A text over
// INT_MAX bytes, which no path or report line reaches, gives the empty text.
std::wstring wideText(std::string_view text);

// `text` in UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8Text(std::wstring_view text);

// The command line as wmain receives it, in UTF-8, as `argc`/`argv` that main would have had
// (values()[count()] is nullptr); the texts live as long as the object.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, const wchar_t* const argv[]);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int count() const { return static_cast<int>(texts_.size()); }
  const char* const* values() const { return values_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> values_;
};

}  // namespace tessmend
