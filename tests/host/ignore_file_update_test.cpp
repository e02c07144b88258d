/*
 * Tests the ignore-file update from the inside out: first whether a text already lists the line,
 * then which bytes would have to be appended, then the effect on a real file. The first two take
 * plain strings and need no disk. The file tests work in a scratch folder, and where an update
 * succeeds they compare whole contents, so a lost byte shows as well as a missing block.
 */
#include "commands/ignore_file_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

constexpr std::string_view kLine = "_legacy_reference/";
constexpr std::string_view kComment = "Arquivos de referência do app antigo (não são publicados)";
// The functions get the bare comment and the bare line, so the "# " mark and both line feeds here
// have to come from them.
const std::string kBlock = "# Arquivos de referência do app antigo (não são publicados)\n_legacy_reference/\n";

TEST(IgnoreFileUpdateTest, RecognisesTheLineInEveryEquivalentSpelling) {
  struct Case {
    std::string text;
    bool present;
  };
  const std::vector<Case> cases{
      {"_legacy_reference", true},
      {"/_legacy_reference", true},
      {"_legacy_reference/", true},
      {"/_legacy_reference/", true},
      {"node_modules\n  _legacy_reference/  \n.env", true},
      {"node_modules\r\n\t/_legacy_reference\r\n", true},
      {"//_legacy_reference//", true},
      {"\xC2\xA0_legacy_reference\xC2\xA0", true},  // Unicode white space is trimmed too
      {"", false},
      {"_legacy_reference/**", false},
      {"_LEGACY_REFERENCE", false},
      {"# _legacy_reference/", false},
      {"meu_legacy_reference", false},
      {"_legacy_reference_old/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ignore_line_present(c.text, kLine), c.present) << c.text;
}

TEST(IgnoreFileUpdateTest, BlockIsSeparatedByOneBlankLine) {
  struct Case {
    std::string text;
    std::string suffix;
  };
  // Text that ends in a line feed needs one more to leave a blank line. Text that stops mid-line,
  // like "node_modules", needs two: the first ends that line, the second is the blank one. Empty
  // text gets none, and a listed line gives an empty suffix even without its final slash.
  const std::vector<Case> cases{
      {"", kBlock},
      {"node_modules\n", "\n" + kBlock},
      {"node_modules", "\n\n" + kBlock},
      {"node_modules\r\n", "\n" + kBlock},
      {"\n", "\n" + kBlock},
      {"node_modules\n_legacy_reference\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ignore_block_suffix(c.text, kComment, kLine), c.suffix) << c.text;
}

TEST(IgnoreFileUpdateTest, FileGainsTheBlockOnceAndKeepsWhatItHeld) {
  ScratchFolder scratch;
  struct Case {
    const char* label;
    std::optional<std::string> before;  // nothing: the file does not exist
    std::string after;
  };
  const std::vector<Case> cases{
      {"missing", std::nullopt, kBlock},
      {"empty", "", kBlock},
      {"without final line feed", ".env.local", ".env.local\n\n" + kBlock},
      {"not UTF-8", "coment\xE1rio\n", "coment\xE1rio\n\n" + kBlock},
      {"already listed", "/_legacy_reference\n", "/_legacy_reference\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path file = scratch / ("ignore-" + std::to_string(++n));
    if (c.before) write_file(file, *c.before);
    // Round 1 runs on the file that round 0 left, so it must find the line there and change
    // nothing.
    for (int round = 0; round < 2; ++round) {
      auto updated = update_ignore_file(file, kComment, kLine);
      ASSERT_TRUE(updated) << c.label << ": " << updated.error();
      EXPECT_EQ(read_file(file), c.after) << c.label << ", round " << round;
    }
  }
}

TEST(IgnoreFileUpdateTest, AFileThatCannotBeReadOrWrittenIsReportedAndLeftAlone) {
  ScratchFolder scratch;
  // A folder under the file's name makes the update fail without relying on permissions, which
  // would not stop a root user.
  fs::create_directories(scratch / ".gitignore");
  auto result = update_ignore_file(scratch / ".gitignore", kComment, kLine);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Não consegui atualizar " + (scratch / ".gitignore").string() + ": "))
      << result.error();
  EXPECT_TRUE(fs::is_directory(scratch / ".gitignore"));

  auto missing_folder = update_ignore_file(scratch / "nao-existe" / ".gitignore", kComment, kLine);
  ASSERT_FALSE(missing_folder);
  EXPECT_TRUE(missing_folder.error().starts_with("Não consegui atualizar ")) << missing_folder.error();
}

}  // namespace
}  // namespace velarto
