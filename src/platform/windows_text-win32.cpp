#include <windows.h>

#include <climits>

#include "platform/windows_text.h"

namespace tessmend {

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

}  // namespace tessmend
