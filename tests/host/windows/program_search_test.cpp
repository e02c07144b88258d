/*
 * Checks how a program's name becomes the full path of a file to start, without starting anything.
 * The name gives a file name and a kind, the PATH text gives a list of absolute folders, and the
 * search takes the first folder that holds the file. The fixed folders, the host's own and those
 * of Windows, are checked apart from the search.
 */
#include "platform/windows/program_search.h"

#include <gtest/gtest.h>

#include "../scratch_folder.h"
#include "platform/windows/wide_text.h"
#include "windows_test_support.h"

namespace velarto::windows {
namespace {

namespace fs = std::filesystem;
using velarto::testing::ScratchFolder;

// A name without an extension gains `.exe`; a known extension is kept as written and matched in
// either case, so "NPM.CMD" stays as it is and counts as a launcher.
TEST(ProgramFileTest, BareNamesMeanExecutablesAndCmdNamesLaunchers) {
  struct Case {
    const char* name;
    std::wstring file;
    ProgramKind kind;
  };
  const Case cases[] = {
      {"git", L"git.exe", ProgramKind::Executable},           {"cmd", L"cmd.exe", ProgramKind::Executable},
      {"vercel.exe", L"vercel.exe", ProgramKind::Executable}, {"vercel.cmd", L"vercel.cmd", ProgramKind::BatchLauncher},
      {"NPM.CMD", L"NPM.CMD", ProgramKind::BatchLauncher},    {"old.bat", L"old.bat", ProgramKind::BatchLauncher},
  };
  for (const Case& c : cases) {
    auto file = program_file(c.name);
    ASSERT_TRUE(file) << c.name << ": " << file.error();
    EXPECT_EQ(file->file_name, c.file) << c.name;
    EXPECT_EQ(file->kind, c.kind) << c.name;
  }
  // Refused are empty and dot names, anything with a folder or drive, quotes, line ends, other
  // extensions and letters outside ASCII.
  for (const char* refused :
       {"", ".", "..", "C:\\x\\git", "..\\git", "bin/git", "C:git", "a\"b", "git\n", "script.ps1", "ação"})
    EXPECT_FALSE(program_file(refused)) << refused;
}

TEST(PathFoldersTest, SplitsUnquotesAndLeavesOutRelativeEntries) {
  // Eight entries, three kept. `\sem-unidade` depends on the current drive and `C:sem-barra` on
  // that drive's current folder, so both count as relative.
  const auto folders = path_folders(L"C:\\Um; \"C:\\Dois Tres\" ;;relativa;.;\\sem-unidade;C:sem-barra;D:\\Quatro\\");
  const std::vector<fs::path> expected{L"C:\\Um", L"C:\\Dois Tres", L"D:\\Quatro\\"};
  EXPECT_EQ(folders, expected);
  EXPECT_TRUE(path_folders(L"").empty());
}

TEST(FindProgramTest, TheFirstFolderHoldingTheFileWins) {
  ScratchFolder scratch;
  testing::install_fake(scratch / "primeira", "ferramenta.exe");
  testing::install_fake(scratch / "segunda", "ferramenta.exe");
  // A folder bearing the program's name comes before the real file, so a search that tested mere
  // existence would stop here.
  fs::create_directories(scratch / "pasta-com-nome-de-programa" / "ferramenta.exe");
  const std::vector<fs::path> folders{scratch / "vazia", scratch / "pasta-com-nome-de-programa", scratch / "primeira",
                                      scratch / "segunda"};
  auto found = find_program(L"ferramenta.exe", folders);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, scratch / "primeira" / "ferramenta.exe");

  // The process service puts "Falha ao iniciar" and the program's name before this error text.
  auto missing = find_program(L"outra.exe", folders);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "programa não encontrado na pasta do Velarto Hub, nas pastas do Windows nem no PATH");
}

TEST(FixedSearchFoldersTest, HostFolderFirstThenTheWindowsFolders) {
  const auto folders = fixed_search_folders();
  // Stops the test on a wrong size, before the folders are indexed.
  ASSERT_EQ(folders.size(), 4u);
  wchar_t module[MAX_PATH];
  // A null module means the running program, here the test itself, so its folder stands for the
  // host's.
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  EXPECT_EQ(folders[0], fs::path(module).parent_path());
  wchar_t system32[MAX_PATH];
  GetSystemDirectoryW(system32, MAX_PATH);
  EXPECT_EQ(folders[1], fs::path(system32));
  EXPECT_EQ(command_interpreter(), fs::path(system32) / L"cmd.exe");
  EXPECT_TRUE(fs::is_regular_file(command_interpreter()));
}

}  // namespace
}  // namespace velarto::windows
