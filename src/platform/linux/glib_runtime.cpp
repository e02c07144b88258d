#include "platform/linux/glib_runtime.h"

namespace velarto::linux_backend {

namespace {
using Task = std::function<void()>;

gboolean run_once(gpointer data) {
  auto* fn = static_cast<Task*>(data);
  (*fn)();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }

void run_in_pool(gpointer data, gpointer) {
  auto* fn = static_cast<Task*>(data);
  (*fn)();
  delete fn;
}
}  // namespace

GlibRuntime::GlibRuntime() : pool_(g_thread_pool_new(run_in_pool, nullptr, 8, FALSE, nullptr)) {}

GlibRuntime::~GlibRuntime() {
  // Blocking work left behind at exit is abandoned with the process.
  if (pool_) g_thread_pool_free(pool_, TRUE, FALSE);
}

void GlibRuntime::post_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new Task(std::move(fn)), delete_task);
}

void GlibRuntime::run_blocking(std::function<void()> fn) {
  g_thread_pool_push(pool_, new Task(std::move(fn)), nullptr);
}

}  // namespace velarto::linux_backend
