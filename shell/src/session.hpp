// The shell's start-up checks: a graphical session and its display, the
// inspector variables, and the large-stack thread that prepares the
// configuration.
#pragma once

#include <optional>
#include <string>

#include "shell_config.hpp"

namespace vantrel::shell {

// None when DISPLAY or WAYLAND_DISPLAY is set; otherwise the one line that
// says why no window can open and how to run under Xvfb, with the command of
// start_command.
std::optional<std::string> missing_session_text();

// The one line for a display that is named but does not open: it names
// each display variable that is set (`wayland`, `x11`: their values or null)
// and ends with the same hint.
std::string display_failure_text(const char* wayland, const char* x11);

// Opens the display the window will use, with `program_name` as the
// program's name (the window's WM class and Wayland app id) and
// `application_name` as its readable name; none when it opened. Otherwise
// the one line that says why no window can open, and nothing is opened.
// Main thread, before anything else of the toolkit.
std::optional<std::string> open_display(const std::string& program_name,
                                        const std::string& application_name);

// Removes the variables that would make WebKit open a remote inspector port.
// Called before any WebKit object exists.
void remove_inspector_variables();

// Whether the folder `dri` (the kernel's graphics devices) holds a GPU render
// node, an entry named renderD*.
bool has_render_node(const char* dri);

// Has WebKit paint on the CPU when /dev/dri shows no render node, unless
// WEBKIT_SKIA_ENABLE_CPU_RENDERING is set already. Without one, GL is the
// software rasteriser, where painting through it costs more than painting
// on the CPU: the first dialog of a window took up to 1.4 s, against 0.2 s.
// Called before any WebKit object exists.
void paint_on_cpu_without_gpu();

// Runs `build` on a new thread with an 8 MiB stack and waits for it. Writes
// "unable to create thread with 8MiB stack" and ends the process with
// status 1 when it cannot start.
ShellConfig build_on_large_stack(ShellConfig (*build)());

}  // namespace vantrel::shell
