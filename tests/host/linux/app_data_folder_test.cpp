/*
 * Compares the folder's path with GLib's user data directory plus the application identifier, then
 * syncs one file that exists and one that does not.
 */
#include "platform/linux/commands/app_data_folder.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "../scratch_folder.h"

namespace velarto::linux_backend {
namespace {

namespace fs = std::filesystem;

TEST(XdgAppDataFolderTest, IsTheWebViewProfileFolderAndMakesFilesDurable) {
  XdgAppDataFolder folder;
  EXPECT_EQ(folder.path().value(), fs::path(g_get_user_data_dir()) / "com.velarto.hub");

  const velarto::testing::ScratchFolder scratch;
  velarto::testing::write_file(scratch / "projects.json.novo", "[]");
  EXPECT_TRUE(folder.sync_file(scratch / "projects.json.novo"));
  // Nothing wrote this name into the scratch folder, so a missing file must come back as a
  // failure.
  EXPECT_FALSE(folder.sync_file(scratch / "nada"));
}

}  // namespace
}  // namespace velarto::linux_backend
