// What the window does when a process of its web view fails, and the question it
// asks when the page stops answering (a task dialog), answered by pressing its buttons.
#include "platform/windows/page_failure.h"

// clang-format off
#include "platform/windows/win32.h"
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "windows_test_support.h"

namespace velarto::windows {
namespace {

TEST(PageFailureTest, OnlyAnUnresponsivePageAsksAndOnlyTheBrowserOrThePageEndingStops) {
  struct Case {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    PageFailureResponse response;
  };
  for (const Case& c : {Case{COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, PageFailureResponse::Stop},
                        Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, PageFailureResponse::Stop},
                        Case{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, PageFailureResponse::Ask},
                        Case{COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, PageFailureResponse::None},
                        Case{COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, PageFailureResponse::None},
                        Case{COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, PageFailureResponse::None}})
    EXPECT_EQ(page_failure_response(c.kind), c.response) << static_cast<int>(c.kind);
}

// The question as the executable shows it: common controls 6, which its manifest
// asks for (the tests have no manifest of their own, so it is activated here).
class UnresponsivePageQuestionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring manifest =
        testing::built_program(VELARTO_SOURCE_DIR "/src/platform/windows/velarto-hub.exe.manifest").wstring();
    ACTCTXW description{};
    description.cbSize = sizeof description;
    description.lpSource = manifest.c_str();
    context_ = CreateActCtxW(&description);
    ASSERT_NE(context_, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(ActivateActCtx(context_, &cookie_));
  }
  void TearDown() override {
    if (cookie_) DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }

  // This process's dialog with the question's title. The title is the product's name, which
  // the main window of another test process on Wine's shared desktop has too: a press sent
  // there would be lost and the question would wait for ever.
  static HWND own_question() {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"#32770", kUnresponsiveTitle))) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      if (owner == GetCurrentProcessId()) return window;
    }
    return nullptr;
  }

  // Asks, and presses the button `id` from another thread once the question shows.
  UnresponsivePageChoice ask_and_press(int id) {
    std::thread presser([id] {
      for (int i = 0; i < 4000; ++i, Sleep(5)) {
        if (HWND dialog = own_question()) {
          PostMessageW(dialog, TDM_CLICK_BUTTON, id, 0);
          return;
        }
      }
    });
    const UnresponsivePageChoice choice = ask_about_unresponsive_page(nullptr);
    presser.join();
    return choice;
  }

  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
};

TEST_F(UnresponsivePageQuestionTest, RecarregarReloadsAndEsperarWaits) {
  EXPECT_EQ(ask_and_press(kReloadButton), UnresponsivePageChoice::Reload);
  EXPECT_EQ(ask_and_press(kWaitButton), UnresponsivePageChoice::Wait);
}

}  // namespace
}  // namespace velarto::windows
