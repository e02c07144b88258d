// The Vercel command against a fake CLI: a shell script on PATH that records
// what it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../scratch_folder.h"
#include "commands/path_refresh.h"
#include "commands/vercel_env.h"
#include "environment_guard.h"
#include "platform/linux/commands/gio_cli_launcher.h"
#include "platform/linux/commands/linux_command_backends.h"
#include "platform/linux/commands/linux_path_sources.h"

namespace velarto::linux_backend {
namespace {

namespace fs = std::filesystem;
using velarto::testing::EnvironmentGuard;
using velarto::testing::read_file;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;

// Holds quotes, percent and dollar forms, backquotes, a line break and accents, so a pass through
// a shell or a change of encoding would alter it.
const std::string kValue = "valor com espaços, \"aspas\", 'simples', 100% %PATH% $HOME `x`\nsegunda linha ç";

// Puts a folder of fake commands first on PATH and gives each test a project to run in. What a
// fake was given ends up as files in `record`, which the tests read after the run.
class VercelCliTest : public ::testing::Test {
 protected:
  VercelCliTest() : bin(scratch / "bin"), record(scratch / "registro"), project(scratch / "projeto") {
    fs::create_directories(bin);
    fs::create_directories(record);
    fs::create_directories(project);
    // The system folders stay behind the fake one because the scripts themselves need cat, head
    // and tr.
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }

  // A fake CLI named `name` that records its arguments (NUL-separated), its
  // folder, its input and NO_COLOR, then runs `body`.
  void install(const std::string& name, const std::string& body, bool reads_input = true) {
    install_in(bin, name, body, reads_input);
  }
  void install_in(const fs::path& folder, const std::string& name, const std::string& body, bool reads_input = true) {
    // The script sets these paths between single quotes, so the scratch path must not contain one.
    // When it reads its input, cat returns at the end of the stream, so `body` runs after the
    // sender has closed the pipe.
    const std::string rec = record.string();
    write_file(folder / name,
               "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                   rec +
                   "/argv'\n"
                   "pwd -P > '" +
                   rec + "/cwd'\n" + (reads_input ? "cat > '" + rec + "/stdin'\n" : std::string()) +
                   "printf '%s' \"${NO_COLOR-unset}\" > '" + rec +
                   "/no_color'\n"
                   "printf '%s' \"$0\" > '" +
                   rec + "/program'\n" + body + "\n");
    // The file is started as a program by its name on PATH, so it needs the execute bit.
    fs::permissions(folder / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  Result<std::string> run(std::string value = kValue) {
    return run_vercel_env_add(
        launcher, vercel_cli_candidates(),
        VercelEnvRequest{project.string(), "NEXT_PUBLIC_PROJECT_KEY", std::move(value), "production"});
  }

  EnvironmentGuard path_guard{"PATH"};
  // Declared before the paths, which the constructor builds from it.
  ScratchFolder scratch;
  fs::path bin, record, project;
  GioCliLauncher launcher;
};

TEST_F(VercelCliTest, ValueReachesStdinUnchangedAndNeverTheCommandLine) {
  install("vercel.cmd", "echo 'Added Environment Variable NEXT_PUBLIC_PROJECT_KEY'");
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  // The line break that echo adds is trimmed from the answer.
  EXPECT_EQ(*result, "Added Environment Variable NEXT_PUBLIC_PROJECT_KEY");
  EXPECT_EQ(read_file(record / "stdin"), kValue);
  const std::string argv = read_file(record / "argv");
  // Each argument ends in a NUL, as the script writes them, so an argument split in two or joined
  // to the next would not compare equal.
  std::string expected;
  for (const char* arg : {"env", "add", "NEXT_PUBLIC_PROJECT_KEY", "production", "--force", "--no-sensitive", "--yes"})
    expected += std::string(arg) + '\0';
  EXPECT_EQ(argv, expected);
  // A process's arguments can be read by others on the system, so the value must travel through
  // stdin alone.
  EXPECT_EQ(argv.find("valor"), std::string::npos);
  EXPECT_EQ(read_file(record / "cwd"), project.string() + "\n");
  EXPECT_EQ(read_file(record / "no_color"), "1");
  EXPECT_EQ(read_file(record / "program"), (bin / "vercel.cmd").string());
}

// With no vercel.cmd on PATH, the first candidate is passed over and the next one is run.
TEST_F(VercelCliTest, OnlyTheSecondCandidatePresentStillWorks) {
  install("vercel", "echo pronto");
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "pronto");
  EXPECT_EQ(read_file(record / "program"), (bin / "vercel").string());
}

TEST_F(VercelCliTest, NoCandidateOnPathNamesTheLastOne) {
  auto result = run();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Falha ao iniciar vercel: programa não encontrado no PATH");
}

TEST_F(VercelCliTest, OutputsAreChosenByTheExitCode) {
  struct Case {
    const char* label;
    std::string body;
    bool success;
    std::string text;
  };
  // Success can take its text from stderr when stdout is empty; failure takes stderr first and
  // falls back to stdout. Death by a signal counts as failure. The byte \377 is not valid UTF-8
  // and comes back as U+FFFD, the bytes EF BF BD.
  const std::vector<Case> cases{
      {"confirmation only on stderr", "printf '\\n  ✅ Added [98ms]\\n' >&2", true, "✅ Added [98ms]"},
      {"failure with no output", "exit 1", false, ""},
      {"failure prefers stderr", "echo 'Vercel CLI 37'; echo 'Error: Project not linked' >&2; exit 1", false,
       "Error: Project not linked"},
      {"failure falls back to stdout", "echo 'Error: on stdout'; exit 3", false, "Error: on stdout"},
      {"killed by a signal", "echo morto >&2; kill -9 $$", false, "morto"},
      {"invalid bytes replaced", "printf 'ok\\377'", true, "ok\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    install("vercel.cmd", c.body);
    auto result = run();
    // Fatal, because the next line reads the value or the error according to what the case
    // expects.
    ASSERT_EQ(bool(result), c.success) << c.label << ": " << (result ? *result : result.error());
    EXPECT_EQ(c.success ? *result : result.error(), c.text) << c.label;
  }
}

TEST_F(VercelCliTest, BothStreamsAreDrainedTogether) {
  // 1 MiB on stderr before anything on stdout: reading one pipe at a time would
  // leave the child blocked on a full stderr pipe for ever.
  install("vercel.cmd", "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o");
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  // Exactly the 1048576 bytes of stdout: nothing lost, and none of the e's from stderr mixed in.
  EXPECT_EQ(result->size(), 1048576u);
  EXPECT_EQ(result->find_first_not_of('o'), std::string::npos);
}

TEST_F(VercelCliTest, AChildThatNeverReadsItsInputFailsTheWriteWithoutEndingTheHost) {
  install("vercel.cmd", "exit 0", /*reads_input=*/false);
  // Writing to a pipe whose reader has gone raises SIGPIPE, which by default ends the process;
  // reaching the assertions shows the host lived through it. The run fails although the script
  // exits with 0, since the value was not fully delivered.
  auto result = run(std::string(4 * 1048576, 'v'));  // larger than any pipe buffer
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Falha ao enviar valor para a Vercel: ")) << result.error();
  // The error text must not repeat the value.
  EXPECT_EQ(result.error().find("vvvv"), std::string::npos);
}

// The script's cat waits for the end of input, so if an empty value left the pipe open the run
// would hang.
TEST_F(VercelCliTest, AnEmptyValueClosesTheInputAtOnce) {
  install("vercel.cmd", "echo feito");
  auto result = run("");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(record / "stdin"), "");
}

TEST_F(VercelCliTest, ACliInstalledAfterStartIsFoundOnceThePathIsRefreshed) {
  // The host started without the folder; an installer then added it to the
  // user's environment.d, and a refresh brings it into the host's PATH.
  const fs::path npm = scratch / "npm-global";
  install_in(npm, "vercel", "echo depois");
  // Takes the fixture's own folder off PATH again, so the first run has nothing to find.
  setenv("PATH", "/usr/bin:/bin", 1);
  ASSERT_FALSE(run());

  write_file(scratch / "etc-environment", "PATH=\"/usr/bin:/bin\"\n");
  write_file(scratch / "environment.d" / "50-npm.conf", "PATH=" + npm.string() + ":$PATH\n");
  LinuxPathSources sources(scratch / "etc-environment", scratch / "environment.d");
  refresh_path(sources);
  // The file puts the new folder before $PATH, yet the host's PATH gets it last: folders already
  // there keep their place and a new one is added at the end.
  EXPECT_EQ(std::string(std::getenv("PATH")), "/usr/bin:/bin:" + npm.string());
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "depois");
}

// Two calls must give the same objects, compared by address, so a pointer kept from one call stays
// good after its CommandBackends is gone.
TEST(LinuxCommandBackendsTest, BackendsAreCompleteAndLiveForTheProcess) {
  CommandBackends first = make_linux_command_backends(nullptr, nullptr);
  CommandBackends second = make_linux_command_backends(nullptr, nullptr);
  ASSERT_NE(first.cli, nullptr);
  ASSERT_NE(first.path_sources, nullptr);
  EXPECT_EQ(first.cli, second.cli);
  EXPECT_EQ(first.path_sources, second.path_sources);
  EXPECT_EQ(first.path_sources->style(), PathStyle::Posix);
  EXPECT_EQ(first.vercel_candidates, (std::vector<std::string>{"vercel.cmd", "vercel"}));
}

}  // namespace
}  // namespace velarto::linux_backend
