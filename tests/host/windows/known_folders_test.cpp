/*
 * Checks the Documents and local application data folders against what the running system reports,
 * so the results depend on the account that runs the tests.
 */
#include "platform/windows/known_folders.h"

#include <gtest/gtest.h>

#include "../scratch_folder.h"

namespace velarto::windows {
namespace {

TEST(ShellKnownFoldersTest, DocumentsIsAnAbsoluteExistingFolder) {
  ShellKnownFolders folders;
  auto documents = folders.documents();
  // Must stop the test on failure, because the checks below dereference the result.
  ASSERT_TRUE(documents) << documents.error();
  EXPECT_TRUE(documents->is_absolute()) << *documents;
  EXPECT_TRUE(std::filesystem::is_directory(*documents)) << *documents;
}

TEST(LocalAppDataFolderTest, IsTheWebViewProfileFolderAndMakesFilesDurable) {
  LocalAppDataFolder folder;
  auto base = local_app_data();
  ASSERT_TRUE(base) << base.error();
  EXPECT_EQ(folder.path().value(), *base / L"com.velarto.hub");

  const velarto::testing::ScratchFolder scratch;
  velarto::testing::write_file(scratch / "projects.json.novo", "[]");
  EXPECT_TRUE(folder.sync_file(scratch / "projects.json.novo"));
  // Nothing was written under this name: a missing file has to come back as a failure, not as
  // synced.
  EXPECT_FALSE(folder.sync_file(scratch / "nada"));
}

}  // namespace
}  // namespace velarto::windows
