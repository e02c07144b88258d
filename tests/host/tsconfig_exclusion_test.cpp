/*
 * Tests adding a folder name to the exclude list of a tsconfig.json. The first test covers the
 * pure text edit, tsconfig_with_exclusion; the others run exclude_from_tsconfig on real files in a
 * scratch folder and compare the bytes afterwards. Together they hold it to a small insertion that
 * keeps the rest of the text, or to no change at all.
 */
#include "commands/tsconfig_exclusion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "test_platform.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

constexpr std::string_view kFolder = "_legacy_reference";

TEST(TsconfigExclusionTest, NameBecomesTheFirstElementOfTheExcludeList) {
  struct Case {
    const char* label;
    std::string text;
    std::optional<std::string> edited;
  };
  // The name goes in before the first non-blank character after the bracket. If that is "]" no
  // comma follows, otherwise ", " does, even when the text ends there. The blanks before it stay,
  // and a no-break space counts as one. An empty optional means no edit; the quoted name found
  // anywhere in the text, even under "include", is enough for that.
  const std::vector<Case> cases{
      {"empty list", R"({"exclude": []})", R"({"exclude": ["_legacy_reference"]})"},
      {"empty list with blanks", R"({"exclude": [ ]})", R"({"exclude": [ "_legacy_reference"]})"},
      {"one element", R"({"exclude": ["node_modules"]})", R"({"exclude": ["_legacy_reference", "node_modules"]})"},
      {"list over several lines", "{\n  \"exclude\": [\n    \"node_modules\",\n    \"dist\"\n  ]\n}\n",
       "{\n  \"exclude\": [\n    \"_legacy_reference\", \"node_modules\",\n    \"dist\"\n  ]\n}\n"},
      {"no-break space after the bracket", "{\"exclude\": [\xC2\xA0\"a\"]}",
       "{\"exclude\": [\xC2\xA0\"_legacy_reference\", \"a\"]}"},
      {"only blanks up to the end", "{\"exclude\": [  \n", "{\"exclude\": [  \n\"_legacy_reference\", "},
      {"first exclude wins", R"({"exclude": ["a"], "x": {"exclude": []}})",
       R"({"exclude": ["_legacy_reference", "a"], "x": {"exclude": []}})"},
      {"already excluded", R"({"exclude": ["node_modules", "_legacy_reference"]})", std::nullopt},
      {"named elsewhere", R"({"include": ["_legacy_reference"], "exclude": []})", std::nullopt},
      {"no exclude list", R"({"compilerOptions": {"strict": true}})", std::nullopt},
      {"exclude without a bracket", R"({"exclude": "node_modules"})", std::nullopt},
      {"unquoted key", R"({exclude: []})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tsconfig_with_exclusion(c.text, kFolder), c.edited) << c.label;
}

TEST(TsconfigExclusionTest, FileIsEditedInPlaceOrLeftAlone) {
  ScratchFolder scratch;
  // Comments and \r\n line ends would be lost if the file were parsed and written out again, so
  // the expected text differs by the inserted name alone.
  const std::string with_comments =
      "{\r\n  // Next.js\r\n  \"compilerOptions\": {},\r\n  \"exclude\": [\"node_modules\"] /* fim */\r\n}";
  write_file(scratch / "tsconfig.json", with_comments);
  exclude_from_tsconfig(scratch.path(), kFolder);
  EXPECT_EQ(read_file(scratch / "tsconfig.json"),
            "{\r\n  // Next.js\r\n  \"compilerOptions\": {},\r\n  \"exclude\": [\"_legacy_reference\", "
            "\"node_modules\"] /* fim */\r\n}");
  // No temporary file may stay behind beside the edited one.
  EXPECT_FALSE(fs::exists(scratch / "tsconfig.json.velarto-tmp"));

  // A second run finds the name and changes nothing.
  const std::string once = read_file(scratch / "tsconfig.json");
  exclude_from_tsconfig(scratch.path(), kFolder);
  EXPECT_EQ(read_file(scratch / "tsconfig.json"), once);
}

TEST(TsconfigExclusionTest, MissingOrUnusableFilesStayAsTheyAre) {
  ScratchFolder scratch;
  exclude_from_tsconfig(scratch.path(), kFolder);
  EXPECT_FALSE(fs::exists(scratch / "tsconfig.json"));

  // \xE9 followed by a quote is not valid UTF-8. The file has an exclude list that could take the
  // name, so the encoding is what stops the edit.
  const std::string not_utf8 = "{\"exclude\": [\"caf\xE9\"]}";
  write_file(scratch / "tsconfig.json", not_utf8);
  exclude_from_tsconfig(scratch.path(), kFolder);
  EXPECT_EQ(read_file(scratch / "tsconfig.json"), not_utf8);
}

TEST(TsconfigExclusionTest, ALinkedTsconfigIsNeverWrittenThrough) {
  ScratchFolder scratch;
  // This text would be edited in a regular file, so finding it unchanged below shows that the link
  // made the difference.
  write_file(scratch / "shared" / "tsconfig.base.json", R"({"exclude": []})");
  fs::create_directories(scratch / "project");
  if (auto ec = testing::make_link(scratch / "shared" / "tsconfig.base.json", scratch / "project" / "tsconfig.json"))
    GTEST_SKIP() << "this system cannot make links: " << ec.message();
  EXPECT_EQ(exclude_from_tsconfig(scratch / "project", kFolder, testing::native_file_identity()), FileEdit::LeftLink);
  // Checking the target alone is not enough: putting a new file in the link's place would leave
  // the target intact but lose the link.
  auto link = testing::native_file_identity().is_link(scratch / "project" / "tsconfig.json");
  ASSERT_TRUE(link) << link.error();
  EXPECT_TRUE(*link);
  EXPECT_EQ(read_file(scratch / "shared" / "tsconfig.base.json"), R"({"exclude": []})");
  EXPECT_FALSE(fs::exists(scratch / "project" / "tsconfig.json.velarto-tmp"));
}

}  // namespace
}  // namespace velarto
