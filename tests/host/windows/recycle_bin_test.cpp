// The app's folder really goes to the Recycle Bin. Under Wine, whose shell has
// no IFileOperation, this is the SHFileOperationW road into Wine's own trash
// (the XDG trash of the Unix user); on Windows it is IFileOperation's.
#include "platform/windows/recycle_bin.h"

#include <gtest/gtest.h>

// clang-format off
#include "platform/windows/win32.h"
#include <shellapi.h>
// clang-format on

#include "../scratch_folder.h"
#include "commands/project_trash.h"
#include "core/utf8_path.h"
#include "platform/windows/file_identity.h"

namespace velarto::windows {
namespace {

namespace fs = std::filesystem;
using velarto::testing::read_file;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;

long long items_in_recycle_bin() {
  SHQUERYRBINFO bin{};
  bin.cbSize = sizeof bin;
  if (FAILED(SHQueryRecycleBinW(nullptr, &bin))) return -1;
  return bin.i64NumItems;
}

TEST(ShellRecycleBinTest, TheAppFolderLeavesItsPlaceForTheRecycleBin) {
  ScratchFolder scratch;
  const fs::path documents = scratch / "Documents";
  const fs::path app = documents / "VelartoProjects" / "loja";
  write_file(app / "index.html", "<p>loja</p>");
  write_file(app / "src" / "page.tsx", "export default 1;");
  const long long before = items_in_recycle_bin();

  ShellRecycleBin bin;
  Win32FileIdentity files;
  auto moved = move_project_to_trash(documents, utf8_text(app), bin, files);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_FALSE(fs::exists(app));
  EXPECT_TRUE(fs::is_directory(documents / "VelartoProjects"));
  ASSERT_GE(before, 0) << "the Recycle Bin answers";
  EXPECT_EQ(items_in_recycle_bin(), before + 1) << "in the bin, not destroyed";
}

TEST(ShellRecycleBinTest, AFolderOutsideTheProjectsFolderNeverReachesTheBin) {
  ScratchFolder scratch;
  write_file(scratch / "fora" / "guardar.txt", "não mexa");
  fs::create_directories(scratch / "Documents" / "VelartoProjects");
  const long long before = items_in_recycle_bin();
  ShellRecycleBin bin;
  Win32FileIdentity files;
  EXPECT_FALSE(move_project_to_trash(scratch / "Documents", utf8_text(scratch / "fora"), bin, files));
  EXPECT_EQ(read_file(scratch / "fora" / "guardar.txt"), "não mexa");
  EXPECT_EQ(items_in_recycle_bin(), before);
}

}  // namespace
}  // namespace velarto::windows
