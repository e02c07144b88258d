#include "commands/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velarto {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(UnicodeTextTest, LossyDecodingReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"plain ascii", "plain ascii"},
      {"ação ✓ 😀", "ação ✓ 😀"},
      {"a\xFF"
       "b",
       "a" + kReplacement + "b"},
      {"\xC3", kReplacement},  // truncated two-byte sequence
      {"\xE2\x9C"
       "x",
       kReplacement + "x"},                                          // truncated three-byte sequence counts once
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // a surrogate is never valid
      {"\xC0\xAF", kReplacement + kReplacement},                     // overlong form
      {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.input), c.expected) << c.input;
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
  }
}

TEST(UnicodeTextTest, TrimsUnicodeWhiteSpaceOnlyAtBothEnds) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"", ""},
      {" \t\r\n", ""},
      {"  a b  ", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},            // no-break space and ideographic space
      {"\xE2\x80\xA8line\xE2\x80\xA9", "line"},  // line and paragraph separators
      {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},        // zero-width space is not white space
      {"\xFF ", "\xFF"},                         // invalid bytes are kept, never trimmed
      {"é ", "é"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace velarto
