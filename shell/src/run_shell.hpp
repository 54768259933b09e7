// The desktop shell's side of the program's start: the one-copy check, the
// steps that can fail (the display, the offline port, the web context, the
// command runtime's threads), and
// the hand-over of the AppState to the window's event loop.
#pragma once

#include <memory>

#include "app_state.hpp"

namespace vantrel {

// Before anything is loaded: false when another copy of the program runs in
// this session and has been asked to show its window; this one then ends.
bool claim_single_instance();

// Before anything stored is read or repaired: opens the display the window
// needs, reserves the port that keeps the web view offline, makes its web
// context and starts the command runtime's threads. When one of them fails,
// writes the one line that says why and ends the process with status 1
// (end_start), having touched nothing.
void prepare_shell_or_exit();

// Takes the state for the rest of the process, runs the event loop and ends
// the process with its exit status. Nothing runs at exit.
[[noreturn]] void run_shell(std::unique_ptr<AppState> state);

}  // namespace vantrel
