#include "platform/linux/glib_runtime.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace velarto::linux_backend {

using Task = std::function<void()>;

// Shared by the runtime and every task it handed out, so it outlives both.
struct GlibRuntime::Gate {
  std::mutex mutex;
  bool open = true;
};

namespace {

std::atomic<std::size_t> dropped{0};

// Results that arrived after shutdown. They may hold a page answer whose
// destructor would talk to the (gone) window, so they are kept, unrun and
// undestroyed, until the process ends; the list stays reachable, which is not a leak.
void drop(Task task) {
  static std::mutex mutex;
  static auto* graveyard = new std::vector<Task>();
  std::lock_guard lock(mutex);
  graveyard->push_back(std::move(task));
  ++dropped;
}

// A task for the main loop that runs only while the gate is open (checked on
// the main thread, where the gate closes).
struct Posted {
  std::shared_ptr<GlibRuntime::Gate> gate;
  Task fn;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  bool open;
  {
    std::lock_guard lock(posted->gate->mutex);
    open = posted->gate->open;
  }
  if (open)
    posted->fn();
  else
    drop(std::move(posted->fn));
  posted->fn = nullptr;
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  // Dispatched ones were emptied above; one destroyed unrun is kept instead.
  if (posted->fn) drop(std::move(posted->fn));
  delete posted;
}

// Queues fn on the main loop unless the gate is closed (run_posted checks again
// on the main thread). Always queued, never run in place: g_main_context_invoke
// would run it on a worker that happened to acquire an idle main context.
void post(const std::shared_ptr<GlibRuntime::Gate>& gate, Task fn) {
  {
    std::lock_guard lock(gate->mutex);
    if (!gate->open) return drop(std::move(fn));
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new Posted{gate, std::move(fn)}, delete_posted);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void run_in_pool(gpointer data, gpointer) {
  auto* fn = static_cast<Task*>(data);
  (*fn)();
  delete fn;
}

}  // namespace

GlibRuntime::GlibRuntime()
    : gate_(std::make_shared<Gate>()), pool_(g_thread_pool_new(run_in_pool, nullptr, 8, FALSE, nullptr)) {}

GlibRuntime::~GlibRuntime() {
  shutdown();
  // Running work is abandoned with the process; queued work never starts (and
  // its data is not freed, so no answer is destroyed on a worker).
  if (pool_) g_thread_pool_free(pool_, TRUE, FALSE);
}

void GlibRuntime::shutdown() {
  std::lock_guard lock(gate_->mutex);
  gate_->open = false;
}

std::size_t GlibRuntime::dropped_count() { return dropped.load(); }

void GlibRuntime::post_main(std::function<void()> fn) { post(gate_, std::move(fn)); }

void GlibRuntime::run_blocking(std::function<void()> fn) {
  g_thread_pool_push(pool_, new Task(std::move(fn)), nullptr);
}

void GlibRuntime::run_blocking_then_main(std::function<std::function<void()>()> work) {
  // The task holds the gate, never `this`.
  run_blocking([gate = gate_, work = std::move(work)] { post(gate, work()); });
}

std::function<void(std::function<void()>)> GlibRuntime::main_poster() {
  return [gate = gate_](std::function<void()> fn) { post(gate, std::move(fn)); };
}

}  // namespace velarto::linux_backend
