/*
 * Checks the conversions between UTF-16 and UTF-8, where broken input turns into U+FFFD instead of
 * failing, and the system error texts built on Windows codes.
 */
#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

namespace velarto::windows {
namespace {

TEST(WideTextTest, Utf16DecodesWithReplacementForUnpairedSurrogates) {
  struct Case {
    const char* label;
    std::wstring utf16;
    std::string utf8;
    bool valid;
  };
  // In "two highs" the first 0xD800 has no low half after it and becomes one replacement; the
  // second pairs with 0xDC00 into U+10000, bytes F0 90 80 80.
  const Case cases[] = {
      {"ascii", L"C:\\Windows", "C:\\Windows", true},
      {"accents", L"Documentos\\Cora\u00e7\u00e3o", "Documentos\\Cora\xc3\xa7\xc3\xa3o", true},
      {"pair", std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", true},
      {"lone high at end", std::wstring{L'a', 0xD800}, "a\xEF\xBF\xBD", false},
      {"lone low", std::wstring{0xDC00, L'b'},
       "\xEF\xBF\xBD"
       "b",
       false},
      {"two highs", std::wstring{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80", false},
      {"embedded nul", std::wstring(L"a\0b", 3), std::string("a\0b", 3), true},
      {"empty", L"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_utf8(c.utf16), c.utf8) << c.label;
    EXPECT_EQ(is_valid_utf16(c.utf16), c.valid) << c.label;
  }
}

TEST(WideTextTest, Utf8EncodesAndInvalidBytesBecomeReplacements) {
  EXPECT_EQ(to_wide("Cora\xc3\xa7\xc3\xa3o \xF0\x9F\x98\x80"),
            (std::wstring{L'C', L'o', L'r', L'a', 0xE7, 0xE3, L'o', L' ', 0xD83D, 0xDE00}));
  // The literal is split because "\xFFb" would be read as one hexadecimal escape.
  EXPECT_EQ(to_wide("a\xFF"
                    "b"),
            (std::wstring{L'a', 0xFFFD, L'b'}));
  for (const std::string text : {"", "x", "ação", "\xF0\x9F\x98\x80 fim"}) EXPECT_EQ(to_utf8(to_wide(text)), text);
}

TEST(WideTextTest, SystemErrorTextsAreTheSystemsWithoutLineEnds) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED}) {
    const std::string text = system_error_text(code);
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    // Windows usually ends these messages with a full stop and a line break; both must be gone.
    EXPECT_NE(text.back(), '.') << text;
  }
  // The HRESULT wraps Win32 code 2 as 0x80070002 and must lead to the same text.
  EXPECT_EQ(hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), system_error_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace velarto::windows
