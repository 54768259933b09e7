// Hand-offs to the GTK main thread, which alone may touch GTK and WebKit.
#pragma once

#include <functional>

namespace vantrel::shell {

// Runs `job` on the main thread: at once when called there, otherwise from
// the main loop.
void run_on_main(std::function<void()> job);

// Always queues `job` on the main loop, behind every job queued before it,
// whichever thread queued them.
void queue_on_main(std::function<void()> job);

}  // namespace vantrel::shell
