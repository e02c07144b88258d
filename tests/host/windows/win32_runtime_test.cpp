/*
 * Checks that blocking work leaves the main thread, and that functions posted from other threads
 * run on the main thread inside run_until.
 */
#include "platform/windows/win32_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velarto::windows {
namespace {

TEST(Win32RuntimeTest, BlockingWorkRunsElsewhereAndPostedWorkComesBackToTheMainThread) {
  Win32Runtime runtime;
  const DWORD main_thread = GetCurrentThreadId();
  std::vector<int> order;
  std::atomic<DWORD> worker_thread{0};
  bool finished = false;
  runtime.run_blocking([&] {
    worker_thread = GetCurrentThreadId();
    for (int i = 0; i < 100; ++i)
      runtime.post_main([&, i] {
        EXPECT_EQ(GetCurrentThreadId(), main_thread);
        order.push_back(i);
      });
    // Posted last, so with posts run in order the loop ends only after the 100 before it.
    runtime.post_main([&] { finished = true; });
  });
  runtime.run_until([&] { return finished; });
  EXPECT_NE(worker_thread.load(), main_thread);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(Win32RuntimeTest, WorkPostedFromManyThreadsAllRuns) {
  Win32Runtime runtime;
  // A plain int is enough: the posted functions increment it on the main thread, not on the four
  // that post them.
  int ran = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) runtime.post_main([&] { ++ran; });
    });
  // After the joins all 4 × 250 = 1000 posts are already queued before the loop starts.
  for (auto& thread : threads) thread.join();
  runtime.run_until([&] { return ran == 1000; });
  EXPECT_EQ(ran, 1000);
}

}  // namespace
}  // namespace velarto::windows
