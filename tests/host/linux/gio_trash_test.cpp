// The app's folder really goes to the user's trash, and where there is no trash
// it stays where it was. The user is a private one: HOME and XDG_DATA_HOME in
// the test's folder, so GIO's home trash is $XDG_DATA_HOME/Trash there.
#include "platform/linux/commands/gio_trash.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../scratch_folder.h"
#include "commands/project_trash.h"
#include "environment_guard.h"

namespace velarto::linux_backend {
namespace {

namespace fs = std::filesystem;
using velarto::testing::EnvironmentGuard;
using velarto::testing::read_file;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;

class GioTrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data());
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_DATA_HOME", data().c_str(), 1);
    // GLib reads these once per process; a run that read the user's own first
    // would send the test's folders to the user's real trash.
    if (fs::path(g_get_home_dir()) != home() || fs::path(g_get_user_data_dir()) != data())
      GTEST_SKIP() << "GLib read the user's folders first";
    write_file(app() / "index.html", "<p>loja</p>");
    write_file(app() / "src" / "page.tsx", "export default 1;");
  }

  fs::path home() const { return scratch / "casa"; }
  fs::path data() const { return home() / ".local" / "share"; }
  fs::path documents() const { return home() / "Documents"; }
  fs::path app() const { return documents() / "VelartoProjects" / "loja"; }

  ScratchFolder scratch;
  EnvironmentGuard home_variable{"HOME"}, data_home{"XDG_DATA_HOME"};
  GioTrash trash;
};

TEST_F(GioTrashTest, TheAppFolderLandsWholeInTheHomeTrash) {
  auto moved = move_project_to_trash(documents(), app().string(), trash);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_FALSE(fs::exists(app()));
  const fs::path trashed = data() / "Trash" / "files" / "loja";
  EXPECT_EQ(read_file(trashed / "index.html"), "<p>loja</p>");
  EXPECT_EQ(read_file(trashed / "src" / "page.tsx"), "export default 1;");
  // What the file manager's "Restaurar" reads.
  EXPECT_NE(read_file(data() / "Trash" / "info" / "loja.trashinfo").find("Path=" + app().string()), std::string::npos);
}

TEST_F(GioTrashTest, WhereNoTrashCanBeMadeTheFolderStaysWhereItWas) {
  write_file(data() / "Trash", "um arquivo onde a lixeira ficaria");
  auto moved = move_project_to_trash(documents(), app().string(), trash);
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().starts_with("Não consegui mandar a pasta " + app().string() + " para a lixeira ("))
      << moved.error();
  EXPECT_TRUE(moved.error().ends_with("); ela continua onde estava, e nada foi apagado.")) << moved.error();
  EXPECT_EQ(read_file(app() / "index.html"), "<p>loja</p>");
  EXPECT_EQ(read_file(app() / "src" / "page.tsx"), "export default 1;");
}

}  // namespace
}  // namespace velarto::linux_backend
