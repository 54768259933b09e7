/*
 * Tests the hand-off to the main thread. The test thread acquires the default context and so
 * counts as the main thread. A worker thread then mixes run_on_main and queue_on_main jobs, and
 * the test runs the context until all 51 jobs have run, checking that none ran elsewhere and that
 * they ran in the order they were queued.
 */
#include "main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantrel::shell {
namespace {

// The test's thread plays the main thread: it owns the default context.
TEST(ShellMainThread, JobsFromOtherThreadsRunOnTheMainThreadInOrder) {
  GMainContext* context = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(context));
  const std::thread::id main_id = std::this_thread::get_id();
  std::vector<int> order;  // only touched on the main thread
  std::atomic<int> off_main{0};

  bool ran_at_once = false;
  run_on_main([&] { ran_at_once = true; });
  EXPECT_TRUE(ran_at_once);

  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      auto job = [&, i] {
        if (std::this_thread::get_id() != main_id) off_main.fetch_add(1);
        order.push_back(i);
      };
      // Off the main thread run_on_main queues as well, so odd and even jobs share one queue and
      // must keep its order.
      i % 2 ? run_on_main(job) : queue_on_main(job);
    }
  });
  worker.join();
  // Queued after the join, so it runs last, and 51 entries mean every job has run.
  queue_on_main([&] { order.push_back(50); });
  while (order.size() < 51 && g_main_context_iteration(context, TRUE)) {
  }
  g_main_context_release(context);
  EXPECT_EQ(off_main.load(), 0);
  std::vector<int> expected;
  for (int i = 0; i <= 50; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace vantrel::shell
