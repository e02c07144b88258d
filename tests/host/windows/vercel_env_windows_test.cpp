// The Vercel variable command with the real Windows launcher: `vercel.cmd`
// first, then `vercel.exe`, the value on standard input only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../command_fakes.h"
#include "../scratch_folder.h"
#include "commands/application_commands.h"
#include "commands/vercel_env.h"
#include "platform/windows/cli_launcher.h"
#include "platform/windows/command_backends.h"
#include "windows_test_support.h"

namespace velarto::windows {
namespace {

namespace fs = std::filesystem;
using velarto::testing::read_file;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;
using velarto::windows::testing::split_nul;

// Quotes, percent, ampersand, pipe, caret, angle brackets and a line break all mean something to
// cmd.exe, so the value would hardly survive a trip through a batch file's command line. The word
// "exemplo" serves as the marker searched for in arguments and replies.
const std::string kValue = "https://api.exemplo.com/v1?x=\"1\" 100% & | ^ <a>\nsegunda linha";

// PATH holds nothing but the scratch tools folder, which keeps a Vercel CLI installed on the
// machine from being found there. Each test decides which candidates exist by what it puts in that
// folder.
class VercelEnvWindowsTest : public ::testing::Test {
 protected:
  fs::path tools() const { return scratch / "npm-global"; }
  fs::path record() const { return scratch / "registro"; }
  // The space in the name makes the working folder a harder case than a plain path.
  fs::path project() const { return scratch / "Meu Projeto"; }

  void SetUp() override {
    fs::create_directories(tools());
    fs::create_directories(record());
    fs::create_directories(project());
  }

  VercelEnvRequest request() const {
    return VercelEnvRequest{project().string(), "NEXT_PUBLIC_PROJECT_KEY", kValue, "production"};
  }

  // The value may be anywhere but standard input: never in the arguments.
  void expect_value_on_stdin_only(const std::string& exe) const {
    // The records are named after the program that wrote them, so reading them also proves which
    // executable ran.
    const auto args = split_nul(read_file(record() / (exe + ".args")));
    EXPECT_EQ(args, vercel_env_arguments("NEXT_PUBLIC_PROJECT_KEY", "production"));
    // The expected list above comes from the code under test; this search would catch the value
    // even if that list contained it.
    for (const std::string& arg : args) EXPECT_EQ(arg.find("exemplo"), std::string::npos) << arg;
    EXPECT_EQ(read_file(record() / (exe + ".stdin")), kValue);
    EXPECT_EQ(read_file(record() / (exe + ".no_color")), "1");
    // Compared as paths, so slash and backslash count as the same separator.
    EXPECT_EQ(fs::path(read_file(record() / (exe + ".cwd"))), project());
  }

  // Must stay the first member: the initialisers of path and record_to build their folders from
  // it, and members are initialised in declaration order.
  ScratchFolder scratch;
  testing::ScopedVariable path{L"PATH", tools().wstring()};
  testing::ScopedVariable record_to{L"FAKE_CLI_RECORD", record().wstring()};
  Win32CliLauncher launcher;
};

TEST_F(VercelEnvWindowsTest, WhenOnlyTheExecutableExistsTheSecondCandidateRuns) {
  testing::install_fake(tools(), "vercel.exe");
  // The blank line and the spaces around the text check that the answer is trimmed at both ends.
  testing::ScopedVariable out{L"FAKE_CLI_STDOUT", L"\n  Added Environment Variable NEXT_PUBLIC_PROJECT_KEY  \n"};
  auto answer = run_vercel_env_add(launcher, vercel_cli_candidates(), request());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "Added Environment Variable NEXT_PUBLIC_PROJECT_KEY");
  expect_value_on_stdin_only("vercel.exe");
}

TEST_F(VercelEnvWindowsTest, TheNpmLauncherIsTriedFirstAndPassesTheValueThrough) {
  testing::install_fake(tools(), "vercel.exe");
  // The program behind the batch file gets its own name, so its records cannot be confused with
  // those of vercel.exe, which is also present.
  testing::install_fake(tools() / "node_modules", "vercel-cli.exe");
  // %~dp0 is the batch file's own folder with its final backslash, and %* hands on the arguments.
  // Standard input is not mentioned because the child inherits it.
  write_file(tools() / "vercel.cmd", "@echo off\r\n\"%~dp0node_modules\\vercel-cli.exe\" %*\r\n");
  testing::ScopedVariable err{L"FAKE_CLI_STDERR", L"Added (stderr)\n"};
  auto answer = run_vercel_env_add(launcher, vercel_cli_candidates(), request());
  ASSERT_TRUE(answer) << answer.error();
  // The test sets no standard output, so the answer of a successful run falls back to the error
  // output.
  EXPECT_EQ(*answer, "Added (stderr)");
  expect_value_on_stdin_only("vercel-cli.exe");
  EXPECT_FALSE(fs::exists(record() / "vercel.exe.args"));
}

TEST_F(VercelEnvWindowsTest, AFailingCliAnswersItsErrorOutput) {
  testing::install_fake(tools(), "vercel.exe");
  testing::ScopedVariable err{L"FAKE_CLI_STDERR", L"Error: Project not linked\n"};
  testing::ScopedVariable code{L"FAKE_CLI_EXIT", L"1"};
  auto answer = run_vercel_env_add(launcher, vercel_cli_candidates(), request());
  ASSERT_FALSE(answer);
  // Exit code 1 turns the same kind of text into an error, without its line break.
  EXPECT_EQ(answer.error(), "Error: Project not linked");
}

TEST_F(VercelEnvWindowsTest, WithNoCliAnywhereTheLastCandidateIsNamed) {
  // The tools folder is empty, so both candidates fail to start and the message keeps the last
  // one, vercel.exe.
  auto answer = run_vercel_env_add(launcher, vercel_cli_candidates(), request());
  ASSERT_FALSE(answer);
  EXPECT_EQ(
      answer.error(),
      "Falha ao iniciar vercel.exe: programa não encontrado na pasta do Velarto Hub, nas pastas do Windows nem no "
      "PATH");
}

TEST_F(VercelEnvWindowsTest, TheBridgeCommandRunsTheCliOnAWorkerAndAnswersItsOutput) {
  testing::install_fake(tools(), "vercel.exe");
  testing::ScopedVariable out{L"FAKE_CLI_STDOUT", L"Added"};
  velarto::testing::InlineRuntime runtime;
  velarto::testing::FixedKnownFolders folders(scratch.path());
  Dispatcher dispatcher;
  // The backends receive pointers to runtime and folders; both are declared before the dispatcher
  // and so are destroyed after it.
  register_application_commands(dispatcher, make_windows_command_backends(&runtime, &folders));
  const Json call{{"id", 1},
                  {"cmd", "vercel_env_add"},
                  {"args",
                   {{"cwd", project().string()},
                    {"name", "NEXT_PUBLIC_PROJECT_KEY"},
                    {"value", kValue},
                    {"environment", "production"}}}};
  std::vector<std::string> sent;
  dispatcher.dispatch(call.dump(), [&](const std::string& message) { sent.push_back(message); });
  // The reply is expected as soon as dispatch returns, since no main loop runs here.
  ASSERT_EQ(sent.size(), 1u);
  const Json answer = Json::parse(sent[0]);
  EXPECT_EQ(answer["ok"], "Added") << sent[0];
  // The reply goes back over the bridge and must not repeat the value.
  EXPECT_EQ(sent[0].find("exemplo"), std::string::npos);
  EXPECT_EQ(runtime.blocking_runs, 1);
  expect_value_on_stdin_only("vercel.exe");
}

}  // namespace
}  // namespace velarto::windows
