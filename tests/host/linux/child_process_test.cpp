// The Linux child starter: its PATH rule, and the terminal command line it is
// given for Claude Code.
#include "platform/linux/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../scratch_folder.h"
#include "environment_guard.h"
#include "platform/linux/console_command.h"
#include "platform/linux/web_process_settings.h"

namespace velarto::linux_backend {
namespace {

namespace fs = std::filesystem;
using velarto::testing::EnvironmentGuard;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;

// Gives each test a private folder of fake programs. The tests change the PATH of the test process
// itself, because that is the one `start_child` searches.
class ChildProcessTest : public ::testing::Test {
 protected:
  ChildProcessTest() : bin(scratch / "bin") { fs::create_directories(bin); }

  // A script needs both the `#!/bin/sh` line and the execute permission to be started by name, so
  // it is written first and then marked executable.
  void install(const std::string& name, const std::string& body) {
    write_file(bin / name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(bin / name, fs::perms::owner_all);
  }

  // Runs the request to its end; the child's standard output.
  std::string output_of(ChildRequest request) {
    // Replaces whatever flags the request carried: without a stdout pipe the communicate call
    // below would have no output to return.
    request.flags = G_SUBPROCESS_FLAGS_STDOUT_PIPE;
    auto child = start_child(request);
    if (!child) {
      ADD_FAILURE() << child.error().reason;
      return {};
    }
    gchar* out = nullptr;
    GError* error = nullptr;
    // Blocks until the child closes its output and ends. The exit status is not looked at, so a
    // script that fails shows only through its text.
    EXPECT_TRUE(g_subprocess_communicate_utf8(*child, nullptr, nullptr, &out, nullptr, &error));
    if (error) g_error_free(error);
    std::string text = out ? out : "";
    g_free(out);
    g_object_unref(*child);
    return text;
  }

  // Declaration order matters: `bin` is built from `scratch`. Destruction runs backwards, so PATH
  // is restored before the folder it points to goes away.
  ScratchFolder scratch;
  fs::path bin;
  EnvironmentGuard path_guard{"PATH"};
};

TEST_F(ChildProcessTest, LooksTheProgramUpInTheCurrentPathAndGivesTheChildThatPath) {
  install("mostra-path", "printf '%s' \"$PATH\"");
  const std::string refreshed = bin.string() + ":/usr/bin:/bin";
  setenv("PATH", refreshed.c_str(), 1);  // what a refresh does
  EXPECT_EQ(output_of({{"mostra-path"}, std::nullopt, {}}), refreshed);
  // A PATH among the extra variables cannot make the child's PATH differ from the one searched.
  EXPECT_EQ(output_of({{"mostra-path"}, std::nullopt, {{"PATH", "/outro"}}}), refreshed);
}

TEST_F(ChildProcessTest, GivesTheExtraVariablesAndTheFolder) {
  install("mostra", "printf '%s|%s' \"$NO_COLOR\" \"$(pwd)\"");
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(output_of({{"mostra"}, scratch.path().string(), {{"NO_COLOR", "1"}}}), "1|" + scratch.path().string());
}

TEST_F(ChildProcessTest, TheToolsRunWithoutTheSettingsMeantForWebKitsProcessesButWithTheUsersOwn) {
  // `${NAME-unset}` prints "unset" only for a missing variable. One that is present but empty
  // would print nothing, so the two cases stay distinct.
  install("mostra-web",
          "printf '%s|%s|%s' \"${WEBKIT_SKIA_ENABLE_CPU_RENDERING-unset}\" \"${JSC_useJIT-unset}\" "
          "\"${GLIBC_TUNABLES-unset}\"");
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  EnvironmentGuard skia("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), jit("JSC_useJIT"), tunables("GLIBC_TUNABLES");
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  unsetenv("GLIBC_TUNABLES");
  // Set before `apply_web_process_settings`, which must keep this value. The child then sees 1
  // here, while the two variables the call added are taken out: "unset|1|unset".
  setenv("JSC_useJIT", "1", 1);  // the user's own choice

  apply_web_process_settings();
  EXPECT_STREQ(g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
  EXPECT_STREQ(g_getenv("JSC_useJIT"), "1");
  EXPECT_NE(g_getenv("GLIBC_TUNABLES"), nullptr);
  EXPECT_EQ(output_of({{"mostra-web"}, std::nullopt, {}}), "unset|1|unset");

  // Second round with no value from the user. JSC_useJIT now comes from the call as well, so it
  // must disappear from the child too, despite having been kept a moment ago.
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  unsetenv("JSC_useJIT");
  unsetenv("GLIBC_TUNABLES");
  apply_web_process_settings();
  EXPECT_EQ(output_of({{"mostra-web"}, std::nullopt, {}}), "unset|unset|unset");
}

TEST_F(ChildProcessTest, SaysWhenTheProgramIsNotInPath) {
  setenv("PATH", bin.string().c_str(), 1);
  auto child = start_child({{"nao-existe"}, std::nullopt, {}});
  // Stops the test here on an unexpected start, since `error()` is only meaningful on a failed
  // result.
  ASSERT_FALSE(child);
  EXPECT_TRUE(child.error().not_found);
  EXPECT_EQ(child.error().reason, "programa não encontrado no PATH");
  EXPECT_FALSE(on_path("nao-existe"));
}

TEST(ConsoleCommandTest, OpensTheTerminalAlternativeRunningClaudeInAShellThatStaysOpen) {
  // With `sh -c`, the word after the script becomes `$0`. "claude-code" fills that place, so
  // `"$@"` holds just the prompt, or expands to no argument at all when there is none.
  const std::vector<std::string> without_prompt{
      "x-terminal-emulator", "-T", "Claude Code", "-e", "sh", "-c", "claude \"$@\"; exec \"${SHELL:-/bin/sh}\"",
      "claude-code"};
  EXPECT_EQ(console_command({"/projetos/app", std::nullopt}), without_prompt);
  std::vector<std::string> with_prompt = without_prompt;
  with_prompt.push_back("Migre; $(rm -rf /) `x` \"aspas\"");
  EXPECT_EQ(console_command({"/projetos/app", "Migre; $(rm -rf /) `x` \"aspas\""}), with_prompt);
}

TEST_F(ChildProcessTest, TheConsoleShellHandsThePromptToClaudeAsOneArgumentNeverAsShellText) {
  // The part after -e, run as the terminal would, with a claude that prints its arguments.
  install("claude", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
  setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  EnvironmentGuard shell_guard("SHELL");
  setenv("SHELL", "/bin/true", 1);  // the shell kept open for the user ends at once here
  const std::string prompt = "Migre; $(touch invadido) `touch invadido` \"aspas\" $HOME";
  std::vector<std::string> argv = console_command({scratch.path().string(), prompt});
  argv.erase(argv.begin(), argv.begin() + 4);  // x-terminal-emulator -T "Claude Code" -e
  // Runs in the scratch folder, so a `touch` executed from the prompt would leave its file exactly
  // where the next check looks.
  EXPECT_EQ(output_of({argv, scratch.path().string(), {}}), "[" + prompt + "]");
  EXPECT_FALSE(fs::exists(scratch / "invadido"));
}

}  // namespace
}  // namespace velarto::linux_backend
