#pragma once
#include <glib.h>

#include <memory>

#include "core/platform.h"

namespace velarto::linux_backend {

// The GLib main loop and a pool of threads for blocking work.
//
// Work may outlive the runtime: closing the window ends the main loop while an
// import or a Vercel CLI child is still running. shutdown() (or the destructor)
// closes the runtime's gate; a worker finishing later finds it closed and drops
// its result without running it, without destroying it on the worker, and
// without touching this object, which may be gone by then.
class GlibRuntime final : public Runtime {
 public:
  GlibRuntime();
  ~GlibRuntime() override;
  void post_main(std::function<void()> fn) override;
  void run_blocking(std::function<void()> fn) override;
  void run_blocking_then_main(std::function<std::function<void()>()> work) override;
  std::function<void(std::function<void()>)> main_poster() override;
  // Main thread, once the main loop has ended: nothing posted runs after this.
  void shutdown();

  // Results dropped after shutdown so far (tests).
  static std::size_t dropped_count();

  struct Gate;

 private:
  std::shared_ptr<Gate> gate_;
  GThreadPool* pool_;
};

}  // namespace velarto::linux_backend
