/*
 * Checks ScanPool and TaskScope: the thread-count rule, that every spawned task runs exactly once
 * before wait returns (whether the wait is from outside the pool or inside a task), reuse of a
 * scope, parking and waking of idle threads, concurrent outside spawns, newest-first order on the
 * owning thread, stealing, and release of captures. Tasks run concurrently on pool threads, so
 * shared results go through atomics or a mutex unless the pool has a single thread.
 */
#include "scan/scan_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

// size_for gives max(2, P / 2), and non-positive counts take the early 2: 5 gives 5 / 2 = 2, 7
// gives 3, 64 gives 32.
TEST(ScanPoolTest, SizeRule) {
  const struct {
    long processors;
    std::size_t threads;
  } cases[] = {{-1, 2}, {0, 2}, {1, 2}, {2, 2},  {3, 2},  {5, 2},
               {6, 3},  {7, 3}, {8, 4}, {10, 5}, {64, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.processors);
    EXPECT_EQ(ScanPool::size_for(c.processors), c.threads);
  }
  // default_size reads the live processor count, so only its lower bound can be checked.
  EXPECT_GE(ScanPool::default_size(), 2u);
}

TEST(ScanPoolTest, StartsTheGivenNumberOfThreads) {
  ScanPool pool(3);
  EXPECT_EQ(pool.size(), 3u);
}

// A tree of tasks, each spawning its children into the same scope.
void spawn_tree(TaskScope& scope, std::vector<std::atomic<int>>& runs,
                std::size_t node) {
  runs[node].fetch_add(1);
  // Node n's children are 4n+1 to 4n+4 (node 1 spawns 5 to 8), so each index below runs.size() has
  // exactly one parent and must run exactly once.
  for (std::size_t child = node * 4 + 1; child <= node * 4 + 4; ++child) {
    if (child < runs.size()) {
      scope.spawn([&scope, &runs, child] { spawn_tree(scope, runs, child); });
    }
  }
}

TEST(ScanPoolTest, NestedSpawnsAllRunOnceBeforeAnOutsideWaitReturns) {
  // With one thread, the first task goes to the injector queue and every nested spawn lands in
  // that thread's own deque.
  for (std::size_t threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    ScanPool pool(threads);
    std::vector<std::atomic<int>> runs(20000);
    TaskScope scope(pool);
    scope.spawn([&] { spawn_tree(scope, runs, 0); });
    scope.wait();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      ASSERT_EQ(runs[i].load(), 1) << "task " << i;
    }
  }
}

// If the inner wait only blocked, the single pool thread would never run the inner tasks and the
// test would hang.
TEST(ScanPoolTest, WaitInsideATaskRunsTasksAndReturnsWhenItsScopeEnds) {
  // One thread only: the inner wait must run the inner tasks itself.
  ScanPool pool(1);
  std::atomic<int> inner_done{0};
  bool all_done_before_return = false;
  TaskScope outer(pool);
  outer.spawn([&] {
    TaskScope inner(pool);
    for (int i = 0; i < 100; ++i) {
      inner.spawn([&] { inner_done.fetch_add(1); });
    }
    inner.wait();
    all_done_before_return = inner_done.load() == 100;
  });
  outer.wait();
  EXPECT_TRUE(all_done_before_return);
}

// The inner wait may park while other threads steal the slow tasks; the last one to finish wakes
// it through finish_scope's notify on work_cv_.
TEST(ScanPoolTest, InsideWaitWhileOtherThreadsRunTheTasks) {
  ScanPool pool(4);
  std::atomic<int> slow_done{0};
  int seen = -1;
  TaskScope outer(pool);
  outer.spawn([&] {
    TaskScope inner(pool);
    for (int i = 0; i < 8; ++i) {
      inner.spawn([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        slow_done.fetch_add(1);
      });
    }
    inner.wait();
    seen = slow_done.load();
  });
  outer.wait();
  EXPECT_EQ(seen, 8);
}

TEST(ScanPoolTest, ScopeWithoutTasks) {
  ScanPool pool(2);
  TaskScope scope(pool);
  // A scope with no pending tasks returns at once, and a second wait does the same.
  scope.wait();
  scope.wait();
  // And one whose destructor does the waiting.
  { TaskScope unused(pool); }
}

TEST(ScanPoolTest, ScopeIsReusableAfterWait) {
  ScanPool pool(2);
  std::atomic<int> n{0};
  TaskScope scope(pool);
  // pending drops back to 0 after each wait, so the count grows by 50 each round: 50, 100, 150.
  for (int round = 1; round <= 3; ++round) {
    for (int i = 0; i < 50; ++i) scope.spawn([&] { n.fetch_add(1); });
    scope.wait();
    EXPECT_EQ(n.load(), round * 50);
  }
}

TEST(ScanPoolTest, DestroyedWhileItsThreadsSleep) {
  for (int i = 0; i < 5; ++i) {
    // After 30 ms without work every thread has used its spins and parked, so stop must wake them
    // through work_cv_ to join them.
    ScanPool pool(3);
    // Let the threads run out of spins and park.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  { ScanPool pool(2); }  // destroyed before its threads ever parked
}

TEST(ScanPoolTest, WakesParkedThreadsForLateWork) {
  ScanPool pool(3);
  for (int round = 0; round < 20; ++round) {
    // Parked threads must be woken by each new spawn, round after round.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::atomic<int> n{0};
    TaskScope scope(pool);
    for (int i = 0; i < 10; ++i) {
      scope.spawn([&] {
        // A spawn from a pool thread goes to its own deque: 10 outer plus 10 nested tasks make 20.
        scope.spawn([&] { n.fetch_add(1); });
        n.fetch_add(1);
      });
    }
    scope.wait();
    ASSERT_EQ(n.load(), 20) << "round " << round;
  }
}

TEST(ScanPoolTest, SpawnsFromOutsideThreadsAtOnce) {
  ScanPool pool(2);
  std::atomic<int> n{0};
  TaskScope scope(pool);
  std::vector<std::thread> spawners;
  for (int t = 0; t < 4; ++t) {
    // All four outside threads push into the single injector queue at once: 4 × 500 = 2000.
    spawners.emplace_back([&] {
      for (int i = 0; i < 500; ++i) scope.spawn([&] { n.fetch_add(1); });
    });
  }
  for (std::thread& t : spawners) t.join();
  scope.wait();
  EXPECT_EQ(n.load(), 2000);
}

TEST(ScanPoolTest, OwnThreadRunsItsNewestTaskFirst) {
  ScanPool pool(1);
  std::vector<int> order;  // one thread: no lock needed
  TaskScope scope(pool);
  // The outer task pushes 0, 1, 2 onto the back of its own deque, and pop_back then takes 2 first.
  scope.spawn([&] {
    for (int i = 0; i < 3; ++i)
      scope.spawn([&order, i] { order.push_back(i); });
  });
  scope.wait();
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(ScanPoolTest, WorkIsSpreadOverThreads) {
  ScanPool pool(4);
  std::mutex lock;
  std::vector<std::thread::id> ids;
  TaskScope scope(pool);
  scope.spawn([&] {
    // Spawned into this thread's own deque: the others must steal them.
    for (int i = 0; i < 16; ++i) {
      scope.spawn([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard guard(lock);
        ids.push_back(std::this_thread::get_id());
      });
    }
  });
  scope.wait();
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // 16 tasks of 10 ms each queue up in one deque, so at least one other thread must steal from its
  // front.
  EXPECT_GT(ids.size(), 1u);
}

TEST(ScanPoolTest, CapturesAreReleasedBeforeWaitReturns) {
  ScanPool pool(2);
  auto token = std::make_shared<int>(0);
  {
    TaskScope scope(pool);
    for (int i = 0; i < 10; ++i) scope.spawn([token] { (void)*token; });
    scope.wait();
    // run destroys the moved-out callable before it decrements pending, so all ten copies of token
    // are gone when wait returns.
    EXPECT_EQ(token.use_count(), 1);
  }
}

}  // namespace
}  // namespace vantrel
