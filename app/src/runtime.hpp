// The asynchronous runtime: workers for the front halves of the long
// commands and a pool for their blocking bodies. Nothing here ever waits for
// a job; a job that needs a follow-up posts it when it ends.
#pragma once

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cstddef>
#include <utility>

namespace vantrel {

class AsyncRuntime {
 public:
  // Only one body at a time does real work (the others are refused at once
  // by `busy`), so two blocking threads keep a refusal from ever queueing.
  static constexpr std::size_t kBlockingThreads = 2;

  // One worker per online processor.
  AsyncRuntime();
  // Writes the failure to standard error and ends the process with status 1
  // (end_start) when a thread cannot start.
  AsyncRuntime(std::size_t workers, std::size_t blocking_threads);
  // Lets running jobs end; queued ones are dropped unrun.
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  template <class Job>
  void spawn(Job&& job) {
    asio::post(workers_, std::forward<Job>(job));
  }
  template <class Job>
  void spawn_blocking(Job&& job) {
    asio::post(blocking_, std::forward<Job>(job));
  }

  // sysconf's count, at least 1.
  static std::size_t online_processors();

 private:
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
};

}  // namespace vantrel
