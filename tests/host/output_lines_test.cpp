/*
 * Feeds an OutputLines scripted reads and compares the text pieces it emits with an expected list.
 * Reads go through add in order, then finish flushes what is still held, so the expected pieces
 * include that tail.
 */
#include "commands/output_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velarto {
namespace {

// One chunk for add; paused says the output stopped after these bytes, which lets an unfinished
// line out.
struct Read {
  std::string bytes;
  bool paused;
};

TEST(OutputLinesTest, CutsReadsIntoThePiecesThePageReceives) {
  struct Case {
    const char* label;
    std::vector<Read> reads;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"lines with either line end", {{"um\r\ndois\ntres\n", true}}, {"um", "dois", "tres"}},
      {"a line across reads", {{"meta", false}, {"de\n", true}}, {"metade"}},
      {"a prompt goes out on a pause", {{"Continuar? [s/N] ", true}}, {"Continuar? [s/N] "}},
      {"no partial line without a pause", {{"sem fim", false}}, {"sem fim"}},  // the end flushes it
      {"blank lines carry nothing", {{"a\n\n\r\nb\n", true}}, {"a", "b"}},
      {"a character split between reads", {{"a\xC3", true}, {"\xA7\xC3\xA3o\n", true}}, {"a", "ção"}},
      {"invalid bytes are replaced", {{"x\xFFy\n", true}}, {"x\xEF\xBF\xBDy"}},
      {"a four-byte character held back whole",
       {{"ok \xF0\x9F\x98", true}, {"\x80\n", true}},
       {"ok ", "\xF0\x9F\x98\x80"}},
      {"an end inside a character", {{"fim\xE2\x9C", true}}, {"fim", "\xEF\xBF\xBD"}},
  };
  for (const Case& c : cases) {
    OutputLines lines;
    std::vector<std::string> pieces;
    auto emit = [&](const std::string& text) { pieces.push_back(text); };
    for (const Read& read : c.reads) lines.add(read.bytes, read.paused, emit);
    // With "fim\xE2\x9C" the pause has released "fim" and held two bytes; finish turns them into a
    // single U+FFFD.
    lines.finish(emit);
    EXPECT_EQ(pieces, c.pieces) << c.label;
  }
}

}  // namespace
}  // namespace velarto
