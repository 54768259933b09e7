#include "runtime.hpp"

#include <unistd.h>

#include <exception>
#include <string>

#include "lib/start_failure.hpp"

namespace vantrel {

AsyncRuntime::AsyncRuntime()
    : AsyncRuntime(online_processors(), kBlockingThreads) {}

AsyncRuntime::AsyncRuntime(std::size_t workers,
                           std::size_t blocking_threads) try
    : workers_(workers), blocking_(blocking_threads) {
} catch (const std::exception& e) {
  end_start(std::string("failed to start a runtime thread: ") + e.what());
}

AsyncRuntime::~AsyncRuntime() {
  // Both pools stay alive until both are joined: a job running in one may
  // still post to the other.
  workers_.stop();
  blocking_.stop();
  workers_.join();
  blocking_.join();
}

std::size_t AsyncRuntime::online_processors() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<std::size_t>(n) : 1;
}

}  // namespace vantrel
