// The program's start: the process set-up and the loading of what was
// stored into the one AppState, which the desktop shell then takes over.
#pragma once

#include <memory>

#include "app_state.hpp"

namespace vantrel {

// Reopens any closed standard descriptor (0, 1, 2) on /dev/null and ignores
// the broken-pipe signal for the whole process. Ends the start (end_start)
// when /dev/null cannot be opened.
void prepare_process();

// On the main thread, in this order: detect_env_paths (ends the process with
// status 1 without a home, before any stored file is read), load_settings,
// load_last_scan, then the AppState from them.
std::unique_ptr<AppState> load_app_state();

}  // namespace vantrel
