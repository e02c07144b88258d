// The import never writes through a link: a cloned repository can hold links in
// `_legacy_reference`, in the ignore files or in tsconfig.json that point out of
// the project. Each case asserts what did not happen outside, not only the words.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/legacy_import.h"
#include "scratch_folder.h"
#include "test_platform.h"

namespace velarto {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_file;

// Every item below `folder` (links not followed) with a file's bytes or a marker.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Keyed by relative path in a sorted map, so two snapshots compare equal whatever order the
  // system lists entries in.
  std::map<std::string, std::string> out;
  std::error_code ec;
  // The error-code form ends the walk instead of throwing, so a folder that cannot be opened gives
  // an empty map.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto relative = fs::relative(it->path(), folder).generic_string();
    // Links are tested first because is_directory follows them and would record a link to a folder
    // as a plain folder.
    if (it->is_symlink())
      out[relative] = "link -> " + fs::read_symlink(it->path()).generic_string();
    else if (it->is_directory())
      out[relative] = "folder";
    else
      out[relative] = read_file(it->path());
  }
  return out;
}

class LegacyImportLinksTest : public ::testing::Test {
 protected:
  LegacyImportLinksTest()
      : documents(scratch / "Documents"),
        root(documents / "VelartoProjects"),
        project(root / "meu-projeto"),
        legacy(project / "_legacy_reference"),
        old(scratch / "antigo"),
        outside(scratch / "fora") {
    // Only the project exists below Documents; `legacy` is not created, so each test can put a
    // link in its place or below it.
    fs::create_directories(project);
    write_file(old / "meu-app" / "index.html", "<h1>oi</h1>");
    write_file(old / "meu-app" / "css" / "style.css", "h1{}");
    write_file(old / "meu-app" / "css" / "reset.css", "*{}");
    write_file(old / "script.js", "alert(1)");
    write_file(outside / "keep.txt", "não mexa");
    write_file(outside / "tsconfig.json", R"({"exclude": []})");
    write_file(outside / ".gitignore", "segredo\n");
  }

  void link(const fs::path& target, const fs::path& at) {
    fs::create_directories(at.parent_path());
    // GTEST_SKIP returns from this helper only. Callers therefore test IsSkipped() after making
    // their links, or the test body would go on without them.
    if (auto ec = testing::make_link(target, at)) GTEST_SKIP() << "this system cannot make links: " << ec.message();
  }

  Result<ImportSummary> import(const std::vector<std::string>& sources) {
    return import_legacy_files(documents, project.string(), sources, testing::native_file_identity());
  }

  // Declared before the paths because members are initialised in this order and the paths are
  // built from it; on destruction it goes last.
  ScratchFolder scratch;
  fs::path documents, root, project, legacy, old, outside;
};

TEST_F(LegacyImportLinksTest, ALinkedDestinationRefusesTheImportBeforeAnythingIsCopied) {
  link(outside, legacy);
  if (IsSkipped()) return;
  // Taken after the link is made and before the import, so any difference comes from the import.
  const auto before = snapshot(outside);
  auto result = import({(old / "meu-app").string(), (old / "script.js").string()});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), linked_destination_message());
  EXPECT_EQ(snapshot(outside), before) << "nothing lands outside the project";
  EXPECT_FALSE(fs::exists(project / ".gitignore"));
  EXPECT_FALSE(fs::exists(project / ".vercelignore"));
}

TEST_F(LegacyImportLinksTest, ADanglingLinkedDestinationIsRefusedAndItsTargetNotCreated) {
  // fs::exists follows links and reports this one as absent, so a plain existence check would not
  // notice that the destination is taken by a link.
  link(outside / "nova", legacy);
  if (IsSkipped()) return;
  auto result = import({(old / "script.js").string()});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), linked_destination_message());
  EXPECT_FALSE(fs::exists(outside / "nova"));
  EXPECT_FALSE(fs::exists(project / ".gitignore"));
}

TEST_F(LegacyImportLinksTest, ALinkedTargetFolderIsSkippedCountedOnceAndNotFollowed) {
  // The old app has two style sheets for css/, yet the link standing in for that folder counts as
  // one skip, and index.html beside it is still copied.
  link(outside, legacy / "meu-app" / "css");
  if (IsSkipped()) return;
  const auto before = snapshot(outside);
  auto result = import({(old / "meu-app").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->files, 1u) << "index.html only";
  EXPECT_EQ(result->bytes, std::string("<h1>oi</h1>").size());
  EXPECT_EQ(result->skipped, 1u) << "one link, whatever it would have received";
  EXPECT_EQ(read_file(legacy / "meu-app" / "index.html"), "<h1>oi</h1>");
  EXPECT_EQ(snapshot(outside), before);
  EXPECT_TRUE(fs::is_symlink(legacy / "meu-app" / "css")) << "the link itself stays";
}

TEST_F(LegacyImportLinksTest, AChosenFoldersOwnTargetBeingALinkIsSkipped) {
  link(outside, legacy / "meu-app");
  if (IsSkipped()) return;
  const auto before = snapshot(outside);
  // The second source shows that a skipped folder does not end the import: script.js still lands,
  // giving one file and one skip.
  auto result = import({(old / "meu-app").string(), (old / "script.js").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->files, 1u);
  EXPECT_EQ(result->skipped, 1u);
  EXPECT_EQ(read_file(legacy / "script.js"), "alert(1)");
  EXPECT_EQ(snapshot(outside), before);
}

TEST_F(LegacyImportLinksTest, ALinkedTargetFileIsNeverWrittenThroughDanglingOrNot) {
  // script.js meets a link to an existing file and index.html one to a missing file. A plain open
  // for writing would follow either: the first would overwrite keep.txt, the second create
  // criado.txt.
  link(outside / "keep.txt", legacy / "script.js");
  link(outside / "criado.txt", legacy / "meu-app" / "index.html");
  if (IsSkipped()) return;
  const auto before = snapshot(outside);
  auto result = import({(old / "script.js").string(), (old / "meu-app").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->files, 2u) << "the two style sheets";
  EXPECT_EQ(result->skipped, 2u);
  EXPECT_EQ(snapshot(outside), before);
  EXPECT_FALSE(fs::exists(outside / "criado.txt"));
  EXPECT_EQ(read_file(legacy / "meu-app" / "css" / "style.css"), "h1{}");
}

TEST_F(LegacyImportLinksTest, LinkedProjectFilesAreLeftUntouchedAndNamed) {
  link(outside / ".gitignore", project / ".gitignore");
  link(outside / "novo-vercelignore", project / ".vercelignore");  // dangling
  link(outside / "tsconfig.json", project / "tsconfig.json");
  if (IsSkipped()) return;
  const auto before = snapshot(outside);
  auto result = import({(old / "script.js").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->files, 1u);
  // The vector comparison fixes the order too: .gitignore, .vercelignore, tsconfig.json. The
  // import still succeeds, since these links cost only the edits, not the copy.
  EXPECT_EQ(result->untouched, (std::vector<std::string>{".gitignore", ".vercelignore", "tsconfig.json"}));
  EXPECT_EQ(snapshot(outside), before) << "no block, no exclusion, no new file outside";
  EXPECT_FALSE(fs::exists(outside / "novo-vercelignore"));
  EXPECT_TRUE(fs::is_symlink(project / ".gitignore"));
  EXPECT_EQ(to_json(*result)["untouched"], Json::array({".gitignore", ".vercelignore", "tsconfig.json"}));
}

TEST_F(LegacyImportLinksTest, PlainProjectFilesAreStillEditedAndNothingIsNamed) {
  // No link is made here, so this test needs no skip check and shows the edits that the linked
  // case must leave out.
  write_file(project / "tsconfig.json", R"({"exclude": []})");
  auto result = import({(old / "script.js").string()});
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->untouched.empty());
  EXPECT_EQ(read_file(project / "tsconfig.json"), R"({"exclude": ["_legacy_reference"]})");
  EXPECT_NE(read_file(project / ".gitignore").find("_legacy_reference/"), std::string::npos);
}

TEST_F(LegacyImportLinksTest, ALeftoverTemporaryLinkBesideTsconfigIsNotWrittenThrough) {
  write_file(project / "tsconfig.json", R"({"exclude": []})");
  link(outside / "keep.txt", project / "tsconfig.json.velarto-tmp");
  if (IsSkipped()) return;
  auto result = import({(old / "script.js").string()});
  ASSERT_TRUE(result) << result.error();
  // Two results count: the link's target keeps its text, and the leftover does not stop the
  // tsconfig edit.
  EXPECT_EQ(read_file(outside / "keep.txt"), "não mexa");
  EXPECT_EQ(read_file(project / "tsconfig.json"), R"({"exclude": ["_legacy_reference"]})");
}

}  // namespace
}  // namespace velarto
