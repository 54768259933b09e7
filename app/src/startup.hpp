// The program's start: the process set-up, the loading of what was stored
// and the hand-over of the one AppState to the desktop shell.
#pragma once

#include <memory>

#include "app_state.hpp"

namespace vantrel {

// Reopens any closed standard descriptor (0, 1, 2) on /dev/null and ignores
// the broken-pipe signal for the whole process.
void prepare_process();

// On the main thread, in this order: load_settings, detect_env_paths
// (aborts without a home), load_last_scan, then the AppState from them.
std::unique_ptr<AppState> load_app_state();

// Loads the state, hands it to the shell and exits with the status the
// shell ends with. Nothing runs at exit.
[[noreturn]] void run();

// The desktop shell's two steps; both live in run_shell.cpp alone.
// Before anything is loaded: false when another copy of the program runs in
// this session and has been asked to show its window; this one then ends.
bool claim_single_instance();
// Takes the state for the rest of the process, runs the event loop and
// returns its exit status.
int run_shell(std::unique_ptr<AppState> state);

}  // namespace vantrel
