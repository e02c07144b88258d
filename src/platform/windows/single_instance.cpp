/*
 * Detects an earlier instance by the existence of a named mutex, which is never waited on or
 * owned; the caller must keep the returned handle for as long as it runs.
 */
#include "platform/windows/single_instance.h"

#include <string>

#include "core/config.h"
#include "platform/windows/wide_text.h"

namespace velarto::windows {

UniqueHandle claim_single_instance(bool& another_is_running) {
  // "Local\" keeps the name to this user's session, where the profile lives.
  const std::wstring name = L"Local\\" + to_wide(std::string(config::kAppIdentifier));
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  // The error must be read before another system call replaces it.
  another_is_running = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
  // `CreateMutexW` also succeeds for an existing name.
  if (another_is_running) mutex.reset();
  return mutex;
}

void bring_running_window_forward() {
  HWND window = FindWindowW(kMainWindowClass, nullptr);
  if (!window) return;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace velarto::windows
