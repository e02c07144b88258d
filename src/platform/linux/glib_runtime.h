#pragma once
#include <glib.h>

#include "core/platform.h"

namespace velarto::linux_backend {

// The GLib main loop and a pool of threads for blocking work.
class GlibRuntime final : public Runtime {
 public:
  GlibRuntime();
  ~GlibRuntime() override;
  void post_main(std::function<void()> fn) override;
  void run_blocking(std::function<void()> fn) override;

 private:
  GThreadPool* pool_;
};

}  // namespace velarto::linux_backend
