// Text and paths between the program and Windows: the one rule for a line (UTF-8 when it is
// UTF-8, the ANSI code page when not), the command line in UTF-8, the \\?\ form past MAX_PATH
// and the manifest of the programs. The console is shown through WriteConsoleW, which a test
// with redirected output never reaches; what it shows is wideText's text, tested here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/windows_path.h"
#include "platform/windows_text.h"

namespace tessmend_test {
namespace {

TEST(WindowsText, Utf8IsToldFromOtherBytes) {
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain.dxf", true},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       true},
      {"\xE5\x9B\xB3\xE9\x9D\xA2", true},
      {"\xF0\x9F\x98\x80", true},  // U+1F600, four bytes
      {"\xED\x9F\xBF", true},      // U+D7FF, the last before the surrogates
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last of all
      {"Gr\xF6\xDF"
       "e",
       false},                      // Windows-1252
      {"\xC3\xA4\xE9", false},      // UTF-8, then a lead byte alone
      {"\xC3", false},              // cut at the end
      {"\x80", false},              // a continuation byte alone
      {"\xC0\xAF", false},          // an overlong '/'
      {"\xE0\x80\xAF", false},      // the same in three bytes
      {"\xED\xA0\x80", false},      // U+D800, a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},  // a lead byte no character has
      {"\xE5\x9B"
       "a",
       false},  // a continuation missing
  };
  for (const auto& c : cases) EXPECT_EQ(tessmend::isUtf8(c.text), c.utf8) << c.text;
}

#ifdef _WIN32

bool ansiIs1252() {
  return GetACP() == 1252;
}

#endif

TEST(WindowsText, LinesBecomeUtf16ByTheOneRule) {
#ifndef _WIN32
  GTEST_SKIP() << "UTF-16 text for the system's wide calls is the Windows build's";
#else
  if (!ansiIs1252()) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  const struct {
    std::string line;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"Batch Processing of 2 Files Complete.", L"Batch Processing of 2 Files Complete."},
      {"Writing quads to Gr\xC3\xB6\xC3\x9F"
       "e/quads.dxf",
       L"Writing quads to Gr\u00F6\u00DFe/quads.dxf"},
      {"\xE5\x9B\xB3\xE9\x9D\xA2.dxf", L"\u56F3\u9762.dxf"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      // Not UTF-8: the whole line is read in Windows-1252, the part that looked like UTF-8 too.
      {"Gr\xF6\xDF"
       "e.dxf",
       L"Gr\u00F6\u00DFe.dxf"},
      {"\xC3\xA4\xE9 \x80", L"\u00C3\u00A4\u00E9 \u20AC"},
  };
  for (const auto& c : cases) EXPECT_EQ(tessmend::wideText(c.line), c.wide) << c.line;
#endif
}

TEST(WindowsText, CommandLineBecomesUtf8) {
#ifndef _WIN32
  GTEST_SKIP() << "wmain's UTF-16 command line is the Windows build's";
#else
  const wchar_t* argv[] = {L"tessmend.exe", L"-a",          L"\u56F3\u9762dir\\Gr\u00F6\u00DFe.txt",
                           L"\xD83D\xDE00", L"lone \xD800", nullptr};
  const tessmend::Utf8Arguments arguments(5, argv);
  ASSERT_EQ(arguments.count(), 5);
  const std::vector<std::string> values(arguments.values(), arguments.values() + 5);
  EXPECT_EQ(values, (std::vector<std::string>{"tessmend.exe", "-a",
                                              "\xE5\x9B\xB3\xE9\x9D\xA2"
                                              "dir\\Gr\xC3\xB6\xC3\x9F"
                                              "e.txt",
                                              "\xF0\x9F\x98\x80", "lone \xEF\xBF\xBD"}));
  EXPECT_EQ(arguments.values()[5], nullptr);
#endif
}

TEST(WindowsPath, PathsPastMaxPathTakeTheVerbatimForm) {
#ifndef _WIN32
  GTEST_SKIP() << "the \\\\?\\ form of a path is the Windows build's";
#else
  wchar_t current[MAX_PATH];
  const DWORD size = GetCurrentDirectoryW(MAX_PATH, current);
  ASSERT_GT(size, 0u);
  ASSERT_LT(size, 100u) << "the test's own folder leaves too little room below MAX_PATH";
  std::wstring here(current, size);
  if (here.back() != L'\\') here += L'\\';
  const std::string name300(300, 'n');
  const std::wstring wide300(300, L'n');
  // A relative name whose full form is exactly MAX_PATH - 1 characters, and one a character
  // longer.
  const std::size_t fits = MAX_PATH - 1 - here.size();
  const struct {
    const char* what;
    std::string path;
    std::wstring system;
  } cases[] = {
      {"short relative", "a/./b.dxf", L"a/./b.dxf"},
      {"short absolute", "C:/x/../y.dxf", L"C:/x/../y.dxf"},
      {"short, not UTF-8",
       "Gr\xF6\xDF"
       "e.dxf",
       L"Gr\u00F6\u00DFe.dxf"},
      {"relative, full form fits", std::string(fits, 'r'), std::wstring(fits, L'r')},
      {"relative, full form one past", std::string(fits + 1, 'r'),
       L"\\\\?\\" + here + std::wstring(fits + 1, L'r')},
      {"long absolute", "C:/x/" + name300 + "/./y/../z.dxf",
       L"\\\\?\\C:\\x\\" + wide300 + L"\\z.dxf"},
      {"long absolute, backslashes", "C:\\x\\" + name300, L"\\\\?\\C:\\x\\" + wide300},
      {"long UNC", "\\\\server\\share/" + name300, L"\\\\?\\UNC\\server\\share\\" + wide300},
      {"long relative with ..", "a/../" + name300 + "/\xE5\x9B\xB3.dxf",
       L"\\\\?\\" + here + wide300 + L"\\\u56F3.dxf"},
      {"long, not UTF-8",
       "C:/" + name300 +
           "/Gr\xF6\xDF"
           "e.dxf",
       L"\\\\?\\C:\\" + wide300 + L"\\Gr\u00F6\u00DFe.dxf"},
      {"already verbatim", "\\\\?\\C:\\" + name300 + "/.", L"\\\\?\\C:\\" + wide300 + L"/."},
      {"a device", "\\\\.\\NUL", L"\\\\.\\NUL"},
  };
  for (const auto& c : cases) {
    if (!ansiIs1252() && !tessmend::isUtf8(c.path)) continue;
    EXPECT_EQ(tessmend::systemPath(c.path), c.system) << c.what;
  }
#endif
}

#ifdef _WIN32

// The manifest text resource 1 of RT_MANIFEST (24) holds in `program`, or "" when there is none.
std::string manifestOf(const char* program) {
  const std::wstring path(program, program + std::char_traits<char>::length(program));
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return "";
  std::string text;
  if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    const HGLOBAL loaded = LoadResource(module, resource);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    if (bytes != nullptr) text.assign(bytes, SizeofResource(module, resource));
  }
  FreeLibrary(module);
  return text;
}

#endif

TEST(WindowsProgram, EveryProgramAsksForLongPathsAndNoElevation) {
#ifndef _WIN32
  GTEST_SKIP() << "application manifests are the Windows build's";
#else
  const std::vector<std::string> wanted = {
      "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
      "true</longPathAware>",
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
      "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // 7
      "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",  // 8
      "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",  // 8.1
      "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // 10 and 11
  };
  for (const char* program : {TESSMEND_EXE, TESSMEND_CHECK_EXE}) {
    const std::string manifest = manifestOf(program);
    ASSERT_NE(manifest, "") << program;
    for (const std::string& part : wanted) {
      EXPECT_NE(manifest.find(part), std::string::npos) << program << " lacks " << part;
    }
  }
#endif
}

}  // namespace
}  // namespace tessmend_test
