#include "scan/scan_pool.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel {

struct TaskScope::State {
  // Tasks spawned into the scope and not yet finished.
  std::atomic<std::size_t> pending{0};
};

namespace {

struct Task {
  std::function<void()> fn;
  std::shared_ptr<TaskScope::State> scope;
};

// One deque per thread; the owner works at the back, thieves take the front.
struct WorkQueue {
  std::mutex lock;
  std::deque<Task> tasks;
};

// Tries before an idle thread parks; each try yields the processor.
constexpr int kSpinsBeforePark = 64;

}  // namespace

class ScanPool::Impl {
 public:
  explicit Impl(std::size_t threads) : queues_(threads + 1) {}

  void start(std::size_t threads);
  void stop();

  std::size_t size() const { return threads_.size(); }
  void push(Task task);
  void wait(TaskScope::State& scope);

 private:
  void worker_main(std::size_t index);
  bool take(std::size_t self, Task& out);
  bool pop_back(std::size_t index, Task& out);
  bool pop_front(std::size_t index, Task& out);
  void run(Task& task);
  template <typename Finished>
  bool run_or_park(std::size_t index, int& spins, Finished finished);
  void wake_one();
  void finish_scope();
  std::size_t injector() const { return queues_.size() - 1; }

  // queues_[i] belongs to thread i; the last one takes spawns from threads
  // outside the pool.
  std::vector<WorkQueue> queues_;
  std::vector<std::thread> threads_;
  // Tasks sitting in a queue; sleepers park only while it is 0.
  std::atomic<std::size_t> queued_{0};
  std::atomic<std::size_t> sleepers_{0};
  std::mutex sleep_lock_;
  std::condition_variable work_cv_;  // idle threads and helping waiters
  std::condition_variable done_cv_;  // waiters from outside the pool
  bool stopping_ = false;            // by sleep_lock_
};

namespace {

// The pool and queue index of the current thread, when it is a pool thread.
thread_local ScanPool::Impl* tls_pool = nullptr;
thread_local std::size_t tls_index = 0;

}  // namespace

void ScanPool::Impl::start(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this, i] { worker_main(i); });
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "vantrel: a scan thread could not start: %s\n",
                   e.what());
      std::abort();
    }
  }
}

void ScanPool::Impl::stop() {
  {
    std::lock_guard lock(sleep_lock_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool ScanPool::Impl::pop_back(std::size_t index, Task& out) {
  WorkQueue& q = queues_[index];
  std::lock_guard lock(q.lock);
  if (q.tasks.empty()) return false;
  out = std::move(q.tasks.back());
  q.tasks.pop_back();
  queued_.fetch_sub(1);
  return true;
}

bool ScanPool::Impl::pop_front(std::size_t index, Task& out) {
  WorkQueue& q = queues_[index];
  std::lock_guard lock(q.lock);
  if (q.tasks.empty()) return false;
  out = std::move(q.tasks.front());
  q.tasks.pop_front();
  queued_.fetch_sub(1);
  return true;
}

// Own queue newest first, then the outside spawns, then steal the oldest
// task of another thread, starting after our own index to spread thieves.
bool ScanPool::Impl::take(std::size_t self, Task& out) {
  if (queued_.load() == 0) return false;
  if (pop_back(self, out)) return true;
  if (pop_front(injector(), out)) return true;
  const std::size_t n = threads_.size();
  for (std::size_t k = 1; k < n; ++k) {
    if (pop_front((self + k) % n, out)) return true;
  }
  return false;
}

void ScanPool::Impl::wake_one() {
  // Pairs with the sleeper's increment of sleepers_ before it re-reads
  // queued_ under sleep_lock_: one of the two always sees the other.
  if (sleepers_.load() == 0) return;
  { std::lock_guard lock(sleep_lock_); }
  work_cv_.notify_one();
}

void ScanPool::Impl::push(Task task) {
  task.scope->pending.fetch_add(1, std::memory_order_relaxed);
  const std::size_t index = tls_pool == this ? tls_index : injector();
  {
    WorkQueue& q = queues_[index];
    std::lock_guard lock(q.lock);
    q.tasks.push_back(std::move(task));
  }
  queued_.fetch_add(1);
  wake_one();
}

void ScanPool::Impl::finish_scope() {
  { std::lock_guard lock(sleep_lock_); }
  done_cv_.notify_all();
  work_cv_.notify_all();
}

void ScanPool::Impl::run(Task& task) {
  {
    // The callable (and what it captured) is gone before the scope can end.
    std::function<void()> fn = std::move(task.fn);
    fn();
  }
  std::shared_ptr<TaskScope::State> scope = std::move(task.scope);
  if (scope->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    finish_scope();
  }
}

// One turn of an idle thread: run a task if one can be taken, else yield,
// and after kSpinsBeforePark empty turns park until a task is queued or
// `finished()` holds. Returns finished() as read under sleep_lock_ on
// waking; false when it did not park.
template <typename Finished>
bool ScanPool::Impl::run_or_park(std::size_t index, int& spins,
                                 Finished finished) {
  Task task;
  if (take(index, task)) {
    run(task);
    spins = 0;
    return false;
  }
  if (++spins < kSpinsBeforePark) {
    std::this_thread::yield();
    return false;
  }
  spins = 0;
  std::unique_lock lock(sleep_lock_);
  sleepers_.fetch_add(1);
  while (!finished() && queued_.load() == 0) work_cv_.wait(lock);
  sleepers_.fetch_sub(1);
  return finished();
}

void ScanPool::Impl::worker_main(std::size_t index) {
  tls_pool = this;
  tls_index = index;
  int spins = 0;
  while (!run_or_park(index, spins, [this] { return stopping_; })) {
  }
}

void ScanPool::Impl::wait(TaskScope::State& scope) {
  auto done = [&] {
    return scope.pending.load(std::memory_order_acquire) == 0;
  };
  if (tls_pool != this) {
    std::unique_lock lock(sleep_lock_);
    done_cv_.wait(lock, done);
    return;
  }
  // A pool thread runs tasks while it waits, so a wait inside a task never
  // takes a thread away from the pool.
  int spins = 0;
  while (!done()) {
    // A wake-up meant for an idle thread may have landed here while the
    // scope ended: pass it on so the queued task is not left waiting.
    if (run_or_park(tls_index, spins, done) && queued_.load() > 0) {
      work_cv_.notify_one();
    }
  }
}

ScanPool::ScanPool(std::size_t threads)
    : impl_(std::make_unique<Impl>(std::max<std::size_t>(threads, 1))) {
  impl_->start(std::max<std::size_t>(threads, 1));
}

ScanPool::~ScanPool() { impl_->stop(); }

std::size_t ScanPool::size_for(long processors) {
  if (processors <= 0) return 2;
  return std::max<std::size_t>(2, static_cast<std::size_t>(processors) / 2);
}

std::size_t ScanPool::default_size() {
  return size_for(sysconf(_SC_NPROCESSORS_ONLN));
}

std::size_t ScanPool::size() const { return impl_->size(); }

TaskScope::TaskScope(ScanPool& pool)
    : pool_(pool), state_(std::make_shared<State>()) {}

TaskScope::~TaskScope() { wait(); }

void TaskScope::spawn(std::function<void()> task) {
  pool_.impl_->push(Task{std::move(task), state_});
}

void TaskScope::wait() { pool_.impl_->wait(*state_); }

}  // namespace vantrel
