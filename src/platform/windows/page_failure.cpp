#include "platform/windows/page_failure.h"

// clang-format off
#include "platform/windows/win32.h"
#include <commctrl.h>
// clang-format on

#include <string>

namespace velarto::windows {

PageFailureResponse page_failure_response(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    // The web view is gone, or its page is: as on Linux, the window shell has
    // failed. Local storage is already written; nothing is lost.
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return PageFailureResponse::Stop;
    // Raised every few seconds while the page does not answer; WebView2 shows
    // nothing by itself.
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return PageFailureResponse::Ask;
    default:
      // Frames (the page has none) and helper processes, which WebView2 starts again.
      return PageFailureResponse::None;
  }
}

namespace {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The task dialog is in version 6 of the common controls only (the executable's
// manifest asks for it); looked up at run time so that a process without that
// manifest still starts, and asks with a message box instead.
TaskDialogIndirectFunction task_dialog() {
  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  if (!controls) controls = LoadLibraryW(L"comctl32.dll");
  if (!controls) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

}  // namespace

UnresponsivePageChoice ask_about_unresponsive_page(HWND owner) {
  if (const TaskDialogIndirectFunction show = task_dialog()) {
    const TASKDIALOG_BUTTON buttons[] = {{kReloadButton, kReloadLabel}, {kWaitButton, kWaitLabel}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = kUnresponsiveTitle;
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = kUnresponsiveInstruction;
    config.pszContent = kUnresponsiveContent;
    config.cButtons = 2;
    config.pButtons = buttons;
    // Waiting loses nothing; a reload ends what the page was doing.
    config.nDefaultButton = kWaitButton;
    int pressed = 0;
    if (SUCCEEDED(show(&config, &pressed, nullptr, nullptr)))
      return pressed == kReloadButton ? UnresponsivePageChoice::Reload : UnresponsivePageChoice::Wait;
  }
  const std::wstring text = std::wstring(kUnresponsiveInstruction) + L".\n\n" + kUnresponsiveContent + L"\n\nSim: " +
                            kReloadLabel + L"\nNão: " + kWaitLabel;
  const int pressed = MessageBoxW(owner, text.c_str(), kUnresponsiveTitle, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  return pressed == IDYES ? UnresponsivePageChoice::Reload : UnresponsivePageChoice::Wait;
}

}  // namespace velarto::windows
