// A small work-stealing pool private to one scan: per-thread deques, idle
// threads steal from the others, a scope counts its pending tasks.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vantrel {

class ScanPool {
 public:
  // Starts `threads` threads; aborts the process when one cannot start.
  explicit ScanPool(std::size_t threads);
  ~ScanPool();  // joins every thread
  ScanPool(const ScanPool&) = delete;
  ScanPool& operator=(const ScanPool&) = delete;

  // max(2, P / 2), P the online processors (2 when it cannot be read).
  static std::size_t default_size();
  // The rule above for a given processor count (0 = unknown).
  static std::size_t size_for(long processors);

  std::size_t size() const;

  class Impl;

 private:
  friend class TaskScope;
  std::unique_ptr<Impl> impl_;
};

// Tasks spawned into a scope, also from inside its tasks, are all finished
// when wait() returns. wait() may be called from a pool thread (it then runs
// tasks while it waits) or from any other thread.
class TaskScope {
 public:
  explicit TaskScope(ScanPool& pool);
  ~TaskScope();  // waits
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

  void spawn(std::function<void()> task);
  void wait();

  struct State;

 private:
  ScanPool& pool_;
  std::shared_ptr<State> state_;
};

}  // namespace vantrel
