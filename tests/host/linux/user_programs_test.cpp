/*
 * Checks how a user's program folder gets onto PATH: first the function that works out the new
 * text of the environment.d file, then LinuxUserPrograms acting on real folders. The fixture keeps
 * the home, the machine's environment file and environment.d inside one scratch folder, so the
 * user's own files are not touched. LinuxUserPrograms is handed a pointer to a LinuxPathSources
 * over the same files, so each test declares the sources first and they outlive it.
 */
#include "platform/linux/commands/user_programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../scratch_folder.h"

namespace velarto::linux_backend {
namespace {

namespace fs = std::filesystem;
using velarto::testing::read_file;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;

TEST(UserProgramsTest, OurPathFileAddsEachFolderOnce) {
  const std::string header = "# Pastas de programas do usuário acrescentadas pelo Velarto Hub.\n";
  struct Case {
    std::string existing;
    std::optional<std::string> written;
  };
  // An empty optional means the folder is already named and nothing needs writing; a trailing
  // slash still counts as the same folder. In the second case the folder already listed is kept
  // and ours goes after it.
  const std::vector<Case> cases{
      {"", header + "PATH=${PATH}:/home/ana/.local/bin\n"},
      {header + "PATH=${PATH}:/opt/outra/bin\n", header + "PATH=${PATH}:/opt/outra/bin:/home/ana/.local/bin\n"},
      {header + "PATH=${PATH}:/home/ana/.local/bin\n", std::nullopt},
      {"PATH=${PATH}:/home/ana/.local/bin/\n", std::nullopt},
      // A hand edit that no longer starts from the session's PATH is replaced by ours.
      {"PATH=/usr/bin\n", header + "PATH=${PATH}:/home/ana/.local/bin\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(user_path_file_with(c.existing, "/home/ana/.local/bin"), c.written) << c.existing;
}

class LinuxUserProgramsTest : public ::testing::Test {
 protected:
  fs::path home() const { return scratch / "casa"; }
  fs::path environment_d() const { return scratch / "config" / "environment.d"; }
  fs::path machine() const { return scratch / "environment"; }

  ScratchFolder scratch;
};

TEST_F(LinuxUserProgramsTest, ThePrefixIsLocalItsBinMadeAndNamedOnTheUserPathWhichTheRefreshReads) {
  write_file(machine(), "PATH=\"/usr/bin:/bin\"\n");
  LinuxPathSources sources(machine(), environment_d());
  LinuxUserPrograms programs(home(), environment_d(), &sources);

  auto prefix = programs.prepare_npm_prefix();
  ASSERT_TRUE(prefix) << prefix.error();
  EXPECT_EQ(*prefix, (home() / ".local").string());
  EXPECT_TRUE(fs::is_directory(home() / ".local" / "bin"));
  // The machine file gives /usr/bin:/bin, which takes the place of ${PATH} in the user's file, so
  // the new folder comes last. Reading it through `sources` shows that a refresh would find it
  // without a new login.
  EXPECT_EQ(sources.user(), "/usr/bin:/bin:" + (home() / ".local" / "bin").string());

  // Asked again, nothing changes.
  const std::string before = read_file(environment_d() / std::string(kUserPathFileName));
  ASSERT_TRUE(programs.prepare_npm_prefix());
  EXPECT_EQ(read_file(environment_d() / std::string(kUserPathFileName)), before);
}

TEST_F(LinuxUserProgramsTest, AFolderTheSessionAlreadyHasIsNotWrittenAgain) {
  // The machine's PATH already names the folder, so the prefix is still given but no file of ours
  // appears.
  write_file(machine(), "PATH=\"/usr/bin:" + (home() / ".local" / "bin").string() + "\"\n");
  LinuxPathSources sources(machine(), environment_d());
  LinuxUserPrograms programs(home(), environment_d(), &sources);

  ASSERT_TRUE(programs.prepare_npm_prefix());
  EXPECT_FALSE(fs::exists(environment_d() / std::string(kUserPathFileName)));
}

TEST_F(LinuxUserProgramsTest, AHomeThatCannotHoldTheFolderIsRefusedInWords) {
  // A regular file where the home should be makes creating the folder fail even for root, whom
  // missing permissions would not stop.
  write_file(home(), "um arquivo, não uma pasta");
  LinuxPathSources sources(machine(), environment_d());
  LinuxUserPrograms programs(home(), environment_d(), &sources);
  auto prefix = programs.prepare_npm_prefix();
  ASSERT_FALSE(prefix);
  EXPECT_NE(prefix.error().find("Não foi possível criar a pasta"), std::string::npos) << prefix.error();
  // The folder is made before PATH is touched, so a failure leaves no entry for a folder that does
  // not exist.
  EXPECT_FALSE(fs::exists(environment_d()));

  // An empty home is refused too, and not taken as a path relative to the working directory.
  LinuxUserPrograms without_home("", environment_d(), &sources);
  EXPECT_FALSE(without_home.prepare_npm_prefix());
}

}  // namespace
}  // namespace velarto::linux_backend
