#pragma once
// The host's main loop and its blocking workers on Windows: work posted to the
// main thread runs from that thread's message loop (through a message-only
// window); blocking work runs on the system thread pool.
//
// Work may outlive the runtime: closing the window ends the loop while an HTTP
// request or a child is still under way. shutdown() (or the destructor) closes
// the runtime; whatever a worker posts after that, or was still queued, is
// dropped: never run, never destroyed (it may hold the page's answer), and the
// runtime object, a local of the start-up function, is never touched.
#include <deque>
#include <functional>
#include <memory>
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
  // The worker hands its result to the queue, not to this object, which may be gone
  // by then (the window closed while the work ran).
  void run_blocking_then_main(std::function<std::function<void()>()> work) override;
  std::function<void(std::function<void()>)> main_poster() override;

  // Main thread, once the loop has ended: nothing posted runs after this.
  void shutdown();
  // Work dropped by shutdown so far, queued or posted late (tests).
  static std::size_t dropped_count();

  // Runs the main thread's message loop until `done` answers true (checked
  // after every message), or until WM_QUIT.
  void run_until(const std::function<bool()>& done);

  // Runs whatever was posted so far (the window procedure calls it).
  void drain();

 private:
  // What workers may still reach after the runtime has gone.
  struct Shared {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool wake_pending = false;
    bool open = true;
    HWND window = nullptr;
  };
  static void post_to(Shared& shared, std::function<void()> fn);
  // Keeps work that must neither run nor be destroyed until the process ends.
  static void drop(std::function<void()> fn);

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace velarto::windows
