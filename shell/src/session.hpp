// The shell's start-up checks: a graphical session, the inspector variables,
// and the large-stack thread that prepares the configuration.
#pragma once

#include <optional>
#include <string>

#include "shell_config.hpp"

namespace vantrel::shell {

// None when DISPLAY or WAYLAND_DISPLAY is set; otherwise the one line that
// says why no window can open and how to run under Xvfb.
std::optional<std::string> missing_session_text();

// Removes the variables that would make WebKit open a remote inspector port.
// Called before any WebKit object exists.
void remove_inspector_variables();

// Runs `build` on a new thread with an 8 MiB stack and waits for it. Writes
// "unable to create thread with 8MiB stack" and aborts when it cannot start.
ShellConfig build_on_large_stack(ShellConfig (*build)());

}  // namespace vantrel::shell
