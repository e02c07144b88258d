// The host's runtime at exit: closing the window ends the main loop while an
// import or a Vercel CLI child may still be running. A late result must find the
// runtime closed and be dropped: never run, never destroyed on the worker, and
// the runtime object (gone by then) never touched. Under ASan a touch of the
// destroyed runtime is a use after free.
#include "platform/linux/glib_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace velarto::linux_backend {
namespace {

struct Latch {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return open; });
  }
};

void iterate_main_context(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Counts its own destructions, and on which thread they happened.
struct Witness {
  std::shared_ptr<std::atomic<int>> destroyed_off_main;
  std::thread::id main;
  ~Witness() {
    if (destroyed_off_main && std::this_thread::get_id() != main) ++*destroyed_off_main;
  }
};

TEST(GlibRuntimeTest, AResultArrivingWhileRunningReachesTheMainThread) {
  GlibRuntime runtime;
  std::atomic<bool> ran{false};
  std::thread::id where;
  runtime.run_blocking_then_main([&]() -> std::function<void()> {
    return [&] {
      where = std::this_thread::get_id();
      ran = true;
    };
  });
  for (int i = 0; i < 400 && !ran; ++i) iterate_main_context(std::chrono::milliseconds(5));
  EXPECT_TRUE(ran);
  EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(GlibRuntimeTest, ALateResultIsDroppedWithoutTouchingTheGoneRuntime) {
  for (int round = 0; round < 5; ++round) {
    auto runtime = std::make_unique<GlibRuntime>();
    auto latch = std::make_shared<Latch>();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto off_main = std::make_shared<std::atomic<int>>(0);
    const auto before = GlibRuntime::dropped_count();
    const auto main = std::this_thread::get_id();
    auto started = std::make_shared<std::atomic<bool>>(false);
    runtime->run_blocking_then_main([latch, ran, off_main, main, started]() -> std::function<void()> {
      *started = true;
      latch->wait();  // the window closes while this "import" runs
      auto witness = std::make_shared<Witness>(off_main, main);
      return [ran, witness] { *ran = true; };
    });
    for (int i = 0; i < 400 && !*started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(*started);
    runtime->shutdown();
    runtime.reset();  // main() is over: the runtime is gone
    latch->release();
    for (int i = 0; i < 400 && GlibRuntime::dropped_count() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(GlibRuntime::dropped_count(), before + 1) << "round " << round;
    iterate_main_context(std::chrono::milliseconds(20));
    EXPECT_FALSE(*ran) << "a late result never runs";
    EXPECT_EQ(*off_main, 0) << "nor is it destroyed on the worker (it may hold the page's answer)";
  }
}

TEST(GlibRuntimeTest, AResultQueuedBeforeShutdownDoesNotRunAfterIt) {
  GlibRuntime runtime;
  bool ran = false;
  runtime.post_main([&] { ran = true; });
  runtime.shutdown();
  iterate_main_context(std::chrono::milliseconds(20));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace velarto::linux_backend
