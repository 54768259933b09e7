// The window's answer when its web process ends (a crash, the memory limit,
// a kill): the page is loaded again, since its state lives on the native
// side. A process that ends again at once gets a native message with a way
// to quit instead of a loop of reloads.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "web_window.hpp"

namespace vantrel::shell {

// Whether an end of the web process is followed by a reload: yes, unless
// the one before it came less than kAtOnce earlier.
class ReloadGuard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kAtOnce{10};

  bool reload_after_end(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_end_;
};

// Watches the web process of `window`'s view from now until the process
// ends. Main thread.
void recover_web_process(std::shared_ptr<WebWindow> window);

}  // namespace vantrel::shell
