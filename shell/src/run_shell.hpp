// The desktop shell's side of the program's start: the one-copy check, the
// steps that can fail (the display, the offline port, the web context, the
// command runtime's threads), and the hand-over of the AppState to the
// window's event loop. The steps take and give values, so they run in one
// order: claim_single_instance, prepare_shell_or_exit, then (with the state
// loaded) run_shell.
#pragma once

#include <memory>

#include "app_state.hpp"

namespace vantrel {

namespace shell {
class App;
}
class AsyncRuntime;
class PreparedShell;

// Before anything is loaded: false when another copy of the program runs in
// this session and has been asked to show its window; this one then ends.
bool claim_single_instance();

// Before anything stored is read or repaired: opens the display the window
// needs, reserves the port that keeps the web view offline, makes its web
// context and starts the command runtime's threads. When one of them fails,
// writes the one line that says why and ends the process with status 1
// (end_start), having touched nothing.
[[nodiscard]] PreparedShell prepare_shell_or_exit();

// Takes the prepared shell and the state for the rest of the process: the
// plugins, the state store, the command handler and the configuration (made
// on its own large-stack thread), then runs the event loop and ends the
// process with its exit status. Nothing runs at exit.
[[noreturn]] void run_shell(PreparedShell shell,
                            std::unique_ptr<AppState> state);

// The shell once its start steps have succeeded; only prepare_shell_or_exit
// makes one and only run_shell takes it.
class PreparedShell {
 public:
  PreparedShell(PreparedShell&&) noexcept;
  PreparedShell& operator=(PreparedShell&&) = delete;
  ~PreparedShell();

 private:
  PreparedShell(std::unique_ptr<shell::App> app,
                std::unique_ptr<AsyncRuntime> runtime);
  friend PreparedShell prepare_shell_or_exit();
  friend void run_shell(PreparedShell shell, std::unique_ptr<AppState> state);

  std::unique_ptr<shell::App> app_;
  std::unique_ptr<AsyncRuntime> runtime_;
};

}  // namespace vantrel
