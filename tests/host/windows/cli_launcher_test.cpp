/*
 * Starts real child processes through the Windows launcher and checks what reached them. A fake
 * program is installed under chosen names in a folder on PATH. Environment variables tell it what
 * to print, how to exit and where to record its arguments, input and working folder. Each run
 * follows the same order: start, write the input and close it, then read both outputs and wait,
 * after which the record files can be compared. Launchers ending in .cmd get the closest look,
 * since cmd parses their arguments a second time.
 */
#include "platform/windows/cli_launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scratch_folder.h"
#include "platform/windows/program_search.h"
#include "platform/windows/wide_text.h"
#include "windows_test_support.h"

namespace velarto::windows {
namespace {

namespace fs = std::filesystem;
using velarto::testing::read_file;
using velarto::testing::ScratchFolder;
using velarto::testing::write_file;
using velarto::windows::testing::split_nul;

// A folder on an otherwise empty PATH holding the fake under chosen names,
// and a record folder where the fake writes what it received.
class CliLauncherTest : public ::testing::Test {
 protected:
  fs::path tools() const { return scratch / "ferramentas"; }
  fs::path record() const { return scratch / "registro"; }
  fs::path work() const { return scratch / "projeto"; }

  void SetUp() override {
    // The fake needs the record folder to leave its files in, and the work folder must exist
    // because children are started in it.
    fs::create_directories(record());
    fs::create_directories(work());
    fs::create_directories(tools());
  }

  // A launcher as npm writes them: it runs a program beside it with every argument.
  void write_launcher(const std::string& name, const std::string& target) const {
    // %~dp0 expands to the script's own folder with a trailing backslash, so the target follows
    // without a separator. %* passes the arguments on as cmd read them, and the last line hands
    // the program's exit code back.
    write_file(tools() / name, "@echo off\r\n\"%~dp0" + target + "\" %*\r\nexit /b %ERRORLEVEL%\r\n");
  }

  // Arguments are recorded with null characters between them, so empty ones and ones with line
  // breaks can still be told apart.
  std::vector<std::string> recorded_args(const std::string& exe) const {
    return split_nul(read_file(record() / (exe + ".args")));
  }

  // Must stay the first member: the two variables below build their values from this folder while
  // the fixture is constructed, before SetUp creates the subfolders.
  ScratchFolder scratch;
  testing::ScopedVariable path{L"PATH", tools().wstring()};
  testing::ScopedVariable record_to{L"FAKE_CLI_RECORD", record().wstring()};
  Win32CliLauncher launcher;
};

TEST_F(CliLauncherTest, StartsAnExecutableByItsBareNameAndPassesEveryArgumentExactly) {
  testing::install_fake(tools(), "ferramenta.exe");
  testing::ScopedVariable out{L"FAKE_CLI_STDOUT", L"saída ok"};
  testing::ScopedVariable err{L"FAKE_CLI_STDERR", L"aviso"};
  testing::ScopedVariable code{L"FAKE_CLI_EXIT", L"3"};
  // Each entry is a case that quoting can spoil: an empty argument, an inner quote, a trailing
  // backslash, cmd's special characters, a line break, a leading double backslash. For an .exe all
  // of them must pass, even "%" and the line break that a .cmd launcher refuses.
  const std::vector<std::string> args{"simples",         "com espaço",     "",     "a\"b",
                                      "C:\\pasta\\",     "ação",           "100%", "a&b|c",
                                      "linha\nquebrada", "\\\\servidor\\x"};

  auto child = launcher.start("ferramenta", args, work().string(), {{"NO_COLOR", "1"}});
  ASSERT_TRUE(child) << child.error();
  // The input has to be closed before waiting, or a child that reads to its end would never exit.
  ASSERT_TRUE((*child)->write_all_and_close("entrada \"com\" 100%\nsegunda"));
  auto output = (*child)->read_all_and_wait();
  ASSERT_TRUE(output) << output.error();

  EXPECT_EQ(output->exit_code, 3);
  EXPECT_EQ(output->standard_output, "saída ok");
  EXPECT_EQ(output->standard_error, "aviso");
  EXPECT_EQ(recorded_args("ferramenta.exe"), args);
  EXPECT_EQ(read_file(record() / "ferramenta.exe.stdin"), "entrada \"com\" 100%\nsegunda");
  EXPECT_EQ(read_file(record() / "ferramenta.exe.no_color"), "1");
  // Compared as paths rather than as text, so the kind of separator does not matter.
  EXPECT_EQ(fs::path(read_file(record() / "ferramenta.exe.cwd")), work());
}

TEST_F(CliLauncherTest, ACmdLauncherIsFoundOnlyByItsFullName) {
  testing::install_fake(tools(), "alvo.exe");
  write_launcher("ferramenta.cmd", "alvo.exe");

  // ferramenta.cmd is on PATH at this point, yet the bare name does not find it.
  auto bare = launcher.start("ferramenta", {}, work().string(), {});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error(), "programa não encontrado na pasta do Velarto Hub, nas pastas do Windows nem no PATH");

  auto child = launcher.start("ferramenta.cmd", {"um", "dois"}, work().string(), {});
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE((*child)->write_all_and_close("pela entrada"));
  auto output = (*child)->read_all_and_wait();
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->exit_code, 0);
  EXPECT_EQ(recorded_args("alvo.exe"), (std::vector<std::string>{"um", "dois"}));
  // The input goes through cmd to the program that the launcher runs.
  EXPECT_EQ(read_file(record() / "alvo.exe.stdin"), "pela entrada");
}

TEST_F(CliLauncherTest, HostileArgumentsToACmdLauncherNeverRunASecondCommand) {
  testing::install_fake(tools(), "alvo.exe");
  write_launcher("ferramenta.cmd", "alvo.exe");
  testing::ScopedVariable exit_code{L"FAKE_CLI_EXIT", L"0"};
  // Each would create the file "invadido" in the working folder if cmd ran it.
  const std::vector<std::string> hostile{
      "&echo x>invadido",
      "\"&echo x>invadido&rem ",
      "a & echo x>invadido",
      "|echo x>invadido",
      "\"|echo x>invadido",
      "^&echo x>invadido",
      "\"\"&echo x>invadido",
      "\\\"&echo x>invadido&rem \\",
      "(echo x>invadido)",
      "<nul echo x>invadido",
      "C:\\pasta\\",
      "a\\\"b",
      "",
      "com espaço",
  };
  for (const std::string& argument : hostile) {
    // Clears the previous round's files, so an old record cannot pass for this one. In the first
    // round there is nothing to remove, which is not an error.
    fs::remove(record() / "alvo.exe.args");
    fs::remove(work() / "invadido");
    auto child = launcher.start("ferramenta.cmd", {"antes", argument, "depois"}, work().string(), {});
    ASSERT_TRUE(child) << argument << ": " << child.error();
    ASSERT_TRUE((*child)->write_all_and_close(""));
    auto output = (*child)->read_all_and_wait();
    ASSERT_TRUE(output) << output.error();
    EXPECT_FALSE(fs::exists(work() / "invadido")) << argument;
    // Staying harmless is not enough: the argument must also arrive unchanged between its two
    // neighbours, after both cmd and the program have parsed it.
    EXPECT_EQ(recorded_args("alvo.exe"), (std::vector<std::string>{"antes", argument, "depois"}))
        << argument << " (exit " << output->exit_code << ", stderr: " << output->standard_error << ")";
  }
}

TEST_F(CliLauncherTest, ACmdArgumentThatCannotPassSafelyIsRefusedBeforeAnythingStarts) {
  testing::install_fake(tools(), "alvo.exe");
  write_launcher("ferramenta.cmd", "alvo.exe");
  for (const std::string argument : {"100%", "%PATH%", "linha\nquebrada", "a\rb"}) {
    auto child = launcher.start("ferramenta.cmd", {"env", argument}, work().string(), {});
    ASSERT_FALSE(child) << argument;
    // The refused argument is the second, and the count starts at one. The message gives its
    // position and not its text, which could be secret.
    EXPECT_EQ(child.error(),
              "o argumento 2 contém %, quebra de linha ou caractere nulo, que o cmd não deixa passar com segurança");
    // No record file exists, so the launcher script never got as far as running its target.
    EXPECT_FALSE(fs::exists(record() / "alvo.exe.args")) << argument;
  }
}

TEST_F(CliLauncherTest, BothOutputsDrainTogetherSoALoudChildCannotStall) {
  testing::install_fake(tools(), "barulhento.exe");
  testing::ScopedVariable mode{L"FAKE_CLI_MODE", L"flood"};
  auto child = launcher.start("barulhento", {}, work().string(), {});
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE((*child)->write_all_and_close(""));
  auto output = (*child)->read_all_and_wait();
  ASSERT_TRUE(output) << output.error();
  // 1 << 20 is 1,048,576 bytes on each stream, far more than a pipe normally buffers. Reading one
  // stream to its end before the other would leave the child blocked on the full one, and both
  // sides would wait for ever.
  EXPECT_EQ(output->standard_output, std::string(1 << 20, 'o'));
  EXPECT_EQ(output->standard_error, std::string(1 << 20, 'e'));
}

TEST_F(CliLauncherTest, AStartThatTheSystemRefusesAnswersItsReason) {
  testing::install_fake(tools(), "ferramenta.exe");
  // The program itself can be found; only the working folder is missing. Any reason will do, as
  // long as it is not empty.
  auto missing_folder = launcher.start("ferramenta", {}, (scratch / "nao-existe").string(), {});
  ASSERT_FALSE(missing_folder);
  EXPECT_FALSE(missing_folder.error().empty());
  EXPECT_FALSE(fs::exists(record() / "ferramenta.exe.args"));

  auto bad_name = launcher.start("..\\ferramenta", {}, work().string(), {});
  ASSERT_FALSE(bad_name);
  // In an environment block the first "=" ends the name, so "A=B" with value "x" would silently
  // become A with value "B=x".
  auto bad_env = launcher.start("ferramenta", {}, work().string(), {{"A=B", "x"}});
  ASSERT_FALSE(bad_env);
  EXPECT_EQ(bad_env.error(), "variável de ambiente inválida: A=B");
}

TEST_F(CliLauncherTest, TheHostsWorkingFolderIsNeverSearched) {
  // The program exists only in the folder that is both the host's current one and the one asked
  // for the child, so finding it would prove that one of them was searched.
  testing::install_fake(work(), "so-aqui.exe");
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(work().c_str()));
  auto child = launcher.start("so-aqui", {}, work().string(), {});
  // Restored before the check, so that later tests are unaffected. Windows also cannot delete a
  // folder while it is a process's current one.
  SetCurrentDirectoryW(previous);
  EXPECT_FALSE(child);
}

}  // namespace
}  // namespace velarto::windows

namespace velarto::windows {
namespace {

// Why "%" is refused rather than quoted: cmd expands %NAME% even inside
// quotes, so an argument could pull any variable of the host's environment
// into a launcher's command line.
TEST_F(CliLauncherTest, CmdExpandsPercentReferencesEvenInsideQuotes) {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "needs a real Windows: Wine's cmd treats % differently from Windows' cmd";
  testing::install_fake(tools(), "alvo.exe");
  write_launcher("ferramenta.cmd", "alvo.exe");
  testing::ScopedVariable probe{L"VELARTO_PROBE", L"segredo"};
  // The line a naive quoting would build for the argument %VELARTO_PROBE%.
  std::wstring line = L"cmd.exe /d /s /c \"\"" + (tools() / "ferramenta.cmd").wstring() + L"\" \"%VELARTO_PROBE%\"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line it is given, so it needs a modifiable buffer
  // and not a literal.
  ASSERT_TRUE(CreateProcessW(command_interpreter().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, work().c_str(), &startup, &info));
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  // The program received the variable's value although the reference stood inside quotes.
  EXPECT_EQ(recorded_args("alvo.exe"), std::vector<std::string>{"segredo"});
}

}  // namespace
}  // namespace velarto::windows
