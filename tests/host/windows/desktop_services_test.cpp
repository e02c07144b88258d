// What the dialog and opener services decide before the shell is involved
// (the shell's own windows need a real desktop: see docs/windows-webview2.md).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "../scratch_folder.h"
#include "core/host_services.h"
#include "platform/windows/dialog_service.h"
#include "platform/windows/main_window.h"
#include "platform/windows/opener_service.h"
#include "platform/windows/win32_runtime.h"
#include "windows_test_support.h"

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

// The window is closed while the open dialog shows (from the taskbar, say): the
// dialog goes with its owner, the call is answered, and the main loop still gets
// its WM_QUIT, so the process ends with 0 instead of waiting for ever.
HWND dialog_owner = nullptr;
bool dialog_seen = false;
bool dialog_answered = false;

BOOL CALLBACK close_owner_of_dialog(HWND window, LPARAM) {
  if (GetWindow(window, GW_OWNER) != dialog_owner || !IsWindowVisible(window)) return TRUE;
  dialog_seen = true;
  PostMessageW(dialog_owner, WM_CLOSE, 0, 0);
  return FALSE;
}

TEST(FileOpenDialogTest, ClosingTheWindowUnderTheDialogStillEndsTheLoop) {
  Win32Runtime runtime;
  bool destroyed = false;
  MainWindow window(
      MainWindow::Events{.on_resize = nullptr, .on_move = nullptr, .on_focus = nullptr, .on_destroy = [&] {
                           destroyed = true;
                           PostQuitMessage(0);
                         }});
  ASSERT_TRUE(window.create());
  window.show();
  FileOpenDialogService dialogs(runtime, [&] { return window.handle(); });
  std::optional<Result<Json>> answer;
  dialogs.open(DialogOptions{.title = "Escolha a pasta do app antigo", .directory = true}, [&](Result<Json> result) {
    answer = std::move(result);
    dialog_answered = true;
  });

  dialog_owner = window.handle();
  dialog_seen = dialog_answered = false;
  // Looks for the dialog from inside its own loop, and closes its owner once it shows
  // (or once the call was answered without a dialog, so that the test ends either way).
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    if (dialog_seen) return;
    if (dialog_answered)
      PostMessageW(dialog_owner, WM_CLOSE, 0, 0);
    else
      EnumThreadWindows(GetCurrentThreadId(), close_owner_of_dialog, 0);
  });
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  KillTimer(nullptr, timer);
  EXPECT_TRUE(dialog_seen);
  EXPECT_EQ(got, 0) << "the main loop got its WM_QUIT";
  EXPECT_TRUE(destroyed);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(!*answer || **answer == nullptr) << answer->value();
}

// What the shell's "open" would run: a program, launchers, a shortcut, scripts.
// Refused at once, by the host's check and by the opener itself, and the fake
// program (which records any start) never starts.
TEST(OpenerTest, AProgramALauncherOrAnyFileIsNeverOpenedOnlyAFolder) {
  velarto::testing::ScratchFolder scratch;
  const auto record = scratch.path() / "registro";
  std::filesystem::create_directories(record);
  testing::ScopedVariable record_to{L"FAKE_CLI_RECORD", record.wstring()};
  testing::install_fake(scratch.path(), "instalar.exe");
  velarto::testing::write_file(scratch.path() / "abrir.cmd", "@echo off\r\n\"%~dp0instalar.exe\" %*\r\n");
  velarto::testing::write_file(scratch.path() / "abrir.bat", "@echo off\r\n\"%~dp0instalar.exe\" %*\r\n");
  velarto::testing::write_file(scratch.path() / "atalho.lnk", "L");
  velarto::testing::write_file(scratch.path() / "script.js", "WScript.Echo(1)");

  Win32Runtime runtime;
  ShellOpenerService opener(runtime);
  Platform platform;
  platform.runtime = &runtime;
  platform.opener = &opener;
  Dispatcher dispatcher;
  register_host_services(dispatcher, platform);
  for (const char* name : {"instalar.exe", "abrir.cmd", "abrir.bat", "atalho.lnk", "script.js"}) {
    const std::string file = (scratch.path() / name).string();
    const std::string refusal = "Só pastas podem ser abertas, e isto não é uma pasta: " + file;
    std::optional<Result<void>> direct;
    opener.open_path(file, [&](Result<void> result) { direct = result; });
    ASSERT_TRUE(direct) << name;
    ASSERT_FALSE(*direct) << name;
    EXPECT_EQ(direct->error(), refusal);

    Json answer;
    const Json message = {{"id", 1}, {"cmd", "opener.openPath"}, {"args", {{"path", file}}}};
    dispatcher.dispatch(message.dump(), [&](const std::string& text) { answer = Json::parse(text); });
    EXPECT_EQ(answer.value("err", ""), refusal) << answer;
  }
  EXPECT_TRUE(std::filesystem::is_empty(record)) << "the program started";
  auto folder = held_folder(scratch.path().string());
  EXPECT_TRUE(folder) << folder.error();
}

// The folder is held open while the shell opens it, so that it cannot be renamed
// away and replaced by something else meanwhile.
TEST(OpenerTest, AHeldFolderCannotBeRenamedAwayMeanwhile) {
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "needs a real Windows: Wine renames a folder that is open without FILE_SHARE_DELETE";
  velarto::testing::ScratchFolder scratch;
  const auto project = scratch.path() / "loja";
  std::filesystem::create_directories(project);
  auto held = held_folder(project.string());
  ASSERT_TRUE(held) << held.error();
  EXPECT_FALSE(MoveFileW(project.c_str(), (scratch.path() / "outra").c_str()));
  held->reset();
  EXPECT_TRUE(MoveFileW(project.c_str(), (scratch.path() / "outra").c_str()));
}

}  // namespace
}  // namespace velarto::windows
