// What the dialog and opener services decide before the shell is involved
// (the shell's own windows need a real desktop: see docs/windows-webview2.md).
#include <gtest/gtest.h>

#include "../scratch_folder.h"
#include "platform/windows/dialog_service.h"
#include "platform/windows/opener_service.h"
#include "platform/windows/win32_runtime.h"

namespace velarto::windows {
namespace {

TEST(FileTypesTest, EachFilterBecomesOnePatternListAndStarMeansEveryFile) {
  DialogOptions options;
  options.filters = {{"Páginas", {"html", "htm"}}, {"Todos os arquivos", {"*"}}, {"Vazio", {}}};
  const auto types = file_types(options);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0], (std::pair<std::wstring, std::wstring>{L"Páginas", L"*.html;*.htm"}));
  EXPECT_EQ(types[1], (std::pair<std::wstring, std::wstring>{L"Todos os arquivos", L"*.*"}));
}

TEST(OpenerTest, OnlyAbsolutePathsThatExistAreHandedToTheShell) {
  velarto::testing::ScratchFolder folder;
  const std::string existing = folder.path().string();
  EXPECT_TRUE(existing_item(existing));
  struct Case {
    std::string path;
    std::string error;
  };
  for (const Case& c :
       {Case{"notepad", "O caminho precisa ser absoluto: notepad"}, Case{"", "O caminho precisa ser absoluto: "},
        Case{existing + "\\nao-existe", "A pasta não existe: " + existing + "\\nao-existe"}}) {
    auto item = existing_item(c.path);
    ASSERT_FALSE(item) << c.path;
    EXPECT_EQ(item.error(), c.error);
  }

  // Refused before anything is posted to the main loop: the answer comes at once.
  Win32Runtime runtime;
  ShellOpenerService opener(runtime);
  std::optional<Result<void>> opened, revealed;
  opener.open_path("notepad", [&](Result<void> result) { opened = result; });
  opener.reveal_item(existing + "\\nao-existe", [&](Result<void> result) { revealed = result; });
  ASSERT_TRUE(opened && revealed);
  EXPECT_FALSE(*opened);
  EXPECT_FALSE(*revealed);
}

}  // namespace
}  // namespace velarto::windows
