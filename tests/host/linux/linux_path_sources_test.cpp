/*
 * Checks how a PATH is gathered from three places: a machine file, a folder of user `.conf` files
 * and the process environment. The first tests cover the text rules, which take the value from a
 * line and replace references to PATH inside it. The next ones read each source through
 * `LinuxPathSources`, with scratch files in place of the system's. The last ones merge the sources
 * with `refresh_path` and write the result to the real environment, so an `EnvironmentGuard` has
 * to be made before PATH is changed.
 */
#include "platform/linux/commands/linux_path_sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../scratch_folder.h"
#include "environment_guard.h"

namespace velarto::linux_backend {
namespace {

namespace fs = std::filesystem;
using velarto::testing::EnvironmentGuard;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;

TEST(LinuxPathSourcesTest, PathAssignmentsAreRecognised) {
  struct Case {
    std::string line;
    std::optional<std::string> value;
  };
  // Outer blanks, a carriage return and a matching pair of quotes are dropped, but an unclosed
  // quote stays in the value. `PATH=` gives an empty string, which differs from no assignment at
  // all.
  const std::vector<Case> cases{
      {"PATH=/usr/bin:/bin", "/usr/bin:/bin"},
      {"PATH=\"/usr/local/bin:/usr/bin\"", "/usr/local/bin:/usr/bin"},
      {"PATH='/opt/bin'", "/opt/bin"},
      {"  export PATH=/x  ", "/x"},
      {"PATH=/x\r", "/x"},
      {"PATH=", ""},
      {"PATH=\"/sem-fim", "\"/sem-fim"},
      {"# PATH=/comentado", std::nullopt},
      {"MANPATH=/usr/share/man", std::nullopt},
      {"PATHX=/x", std::nullopt},
      {"path=/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(path_assignment(c.line), c.value) << c.line;
}

TEST(LinuxPathSourcesTest, PathReferencesStandForTheValueSoFar) {
  struct Case {
    std::string value;
    std::string expanded;
  };
  // Only the exact forms `$PATH` and `${PATH}` are replaced. A longer name such as `$PATHS`,
  // another variable or a form with a default stays as written.
  const std::vector<Case> cases{
      {"/a:$PATH", "/a:/m"},
      {"${PATH}:/b", "/m:/b"},
      {"$PATH:$PATH", "/m:/m"},
      {"/a:$PATHS", "/a:$PATHS"},
      {"$HOME/bin", "$HOME/bin"},
      {"${PATH:-x}", "${PATH:-x}"},
      {"/sem/referencia", "/sem/referencia"},
      {"$PATH", "/m"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_path_reference(c.value, "/m"), c.expanded) << c.value;
}

TEST(LinuxPathSourcesTest, MachineValueIsTheLastPathLineOfItsFile) {
  ScratchFolder scratch;
  write_file(scratch / "environment",
             "# sistema\nLANG=pt_BR.UTF-8\nPATH=\"/velho\"\nPATH=\"/usr/local/bin:/usr/bin\"\n");
  EXPECT_EQ(LinuxPathSources(scratch / "environment", scratch / "nada").machine(), "/usr/local/bin:/usr/bin");
  EXPECT_EQ(LinuxPathSources(scratch / "nao-existe", scratch / "nada").machine(), "");
  // A lone E9 byte is not valid UTF-8, and such a value is read as empty.
  write_file(scratch / "ruim", "PATH=/caf\xE9\n");
  EXPECT_EQ(LinuxPathSources(scratch / "ruim", scratch / "nada").machine(), "");
}

TEST(LinuxPathSourcesTest, UserValueFollowsEnvironmentDirectoryRules) {
  ScratchFolder scratch;
  write_file(scratch / "environment", "PATH=/usr/bin\n");
  const fs::path conf = scratch / "environment.d";
  // Written before the 10- file, so creation order cannot produce the expected result. By name,
  // 10- turns `/usr/bin` into `/a:/usr/bin`, then 20- appends `/b`.
  write_file(conf / "20-depois.conf", "PATH=${PATH}:/b\n");
  write_file(conf / "10-antes.conf", "# primeiro pelo nome\nPATH=/a:$PATH\n");
  write_file(conf / "30-outro.conf", "EDITOR=vim\n");
  write_file(conf / "notas.txt", "PATH=/ignorado\n");
  // A folder whose name ends in `.conf` must be passed over, not read as a file.
  fs::create_directories(conf / "40-pasta.conf");
  LinuxPathSources sources(scratch / "environment", conf);
  EXPECT_EQ(sources.user(), "/a:/usr/bin:/b");

  LinuxPathSources without_folder(scratch / "environment", scratch / "nao-existe");
  EXPECT_EQ(without_folder.user(), "");
  // The same `sources` object is asked again after the removal, so its answer has to come from the
  // folder as it is now.
  fs::remove(conf / "10-antes.conf");
  fs::remove(conf / "20-depois.conf");
  EXPECT_EQ(sources.user(), "") << "a folder without PATH lines contributes nothing";
}

TEST(LinuxPathSourcesTest, ProcessValueAndVariablesComeFromTheEnvironment) {
  EnvironmentGuard path("PATH");
  EnvironmentGuard other("VELARTO_TESTE");
  LinuxPathSources sources("/nada", "/nada");
  setenv("PATH", "/x:/y", 1);
  setenv("VELARTO_TESTE", "valor", 1);
  EXPECT_EQ(sources.process(), "/x:/y");
  EXPECT_EQ(sources.variable("VELARTO_TESTE"), "valor");
  EXPECT_EQ(sources.variable("velarto_teste"), std::nullopt);
  setenv("PATH", "/caf\xE9", 1);
  EXPECT_EQ(sources.process(), "");
  unsetenv("PATH");
  EXPECT_EQ(sources.process(), "");
}

TEST(LinuxPathSourcesTest, RefreshRebuildsTheHostPath) {
  EnvironmentGuard path("PATH");
  ScratchFolder scratch;
  write_file(scratch / "environment", "PATH=\"/usr/local/bin:/usr/bin/\"\n");
  write_file(scratch / "environment.d" / "60-local.conf", "PATH=/home/ana/.local/bin:$PATH\n");
  // Machine entries come first, then the user's, then what the process had. Repeats are dropped
  // even when they differ by a final slash, and the first spelling stays: `/usr/bin/` is kept over
  // `/usr/bin`, and only `/opt/herdado` is added from here.
  setenv("PATH", "/usr/bin:/opt/herdado:/home/ana/.local/bin/", 1);
  LinuxPathSources sources(scratch / "environment", scratch / "environment.d");
  refresh_path(sources);
  EXPECT_STREQ(std::getenv("PATH"), "/usr/local/bin:/usr/bin/:/home/ana/.local/bin:/opt/herdado");
  // The second run starts from its own result and must neither grow nor reorder it.
  refresh_path(sources);
  EXPECT_STREQ(std::getenv("PATH"), "/usr/local/bin:/usr/bin/:/home/ana/.local/bin:/opt/herdado");
}

TEST(LinuxPathSourcesTest, APathTheSystemCannotHoldLeavesTheOldOne) {
  EnvironmentGuard path("PATH");
  setenv("PATH", "/antigo", 1);
  LinuxPathSources sources("/nada", "/nada");
  // The explicit length keeps the zero byte and the text after it; built from the literal alone,
  // the string would end at `/a`.
  EXPECT_FALSE(sources.set_process_path(std::string("/a\0/b", 5)));
  EXPECT_STREQ(std::getenv("PATH"), "/antigo");
  EXPECT_TRUE(sources.set_process_path("/novo"));
  EXPECT_STREQ(std::getenv("PATH"), "/novo");
}

}  // namespace
}  // namespace velarto::linux_backend
