#include "platform/windows_text.h"

#include <climits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tessmend {

bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The range of the first continuation byte is what rules out overlong forms, surrogates
    // and values past U+10FFFF; the later ones are any continuation byte.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if (next < low || next > high) return false;
      low = 0x80;
      high = 0xBF;
    }
    i += length;
  }
  return true;
}

#ifdef _WIN32

std::wstring wideText(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  // A batch saved in Windows-1252 is rarely valid UTF-8 (an accented letter is one byte there,
  // a lead byte without its continuation here), so the two encodings are told apart line by
  // line, and lines that read the same in both (ASCII) need no telling.
  const UINT codePage = isUtf8(text) ? CP_UTF8 : CP_ACP;
  const int size = static_cast<int>(text.size());
  const int wideSize = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (wideSize <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), wideSize);
  return wide;
}

std::string utf8Text(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::string();
  const int size = static_cast<int>(text.size());
  const int narrowSize =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (narrowSize <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(narrowSize), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), narrowSize, nullptr, nullptr);
  return narrow;
}

Utf8Arguments::Utf8Arguments(int argc, const wchar_t* const argv[]) {
  for (int i = 0; i < argc; ++i) texts_.push_back(utf8Text(argv[i]));
  for (const std::string& text : texts_) values_.push_back(text.c_str());
  values_.push_back(nullptr);
}

#endif

}  // namespace tessmend
