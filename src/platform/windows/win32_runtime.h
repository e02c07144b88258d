#pragma once
// The host's main loop and its blocking workers on Windows: work posted to the
// main thread runs from that thread's message loop (through a message-only
// window); blocking work runs on the system thread pool.
#include <deque>
#include <functional>
#include <mutex>

#include "core/platform.h"
#include "platform/windows/win32.h"

namespace velarto::windows {

class Win32Runtime final : public Runtime {
 public:
  // Must be made on the main thread: its message loop runs the posted work.
  Win32Runtime();
  ~Win32Runtime() override;
  Win32Runtime(const Win32Runtime&) = delete;
  Win32Runtime& operator=(const Win32Runtime&) = delete;

  void post_main(std::function<void()> fn) override;
  void run_blocking(std::function<void()> fn) override;

  // Runs the main thread's message loop until `done` answers true (checked
  // after every message), or until WM_QUIT.
  void run_until(const std::function<bool()>& done);

  // Runs whatever was posted so far (the window procedure calls it).
  void drain();

 private:
  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool wake_pending_ = false;
};

}  // namespace velarto::windows
