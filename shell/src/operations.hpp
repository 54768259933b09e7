// The shell's own operations the page may call as "shell:<name>", grouped as
// plugins; each is also subject to the window's permission table.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "router.hpp"
#include "shell_config.hpp"

namespace vantrel::shell {

class WebWindow;

struct Plugin {
  std::string name;
  std::vector<std::pair<std::string, Operation>> operations;
};

// The shell's default set: read-only application and window queries, window
// dragging and toggling maximise. `config` outlives every call.
Plugin core_plugin(const ShellConfig& config);
// "dialog:open": the native folder picker.
Plugin dialog_plugin();
// "opener:reveal_item_in_dir": shows paths in the file manager.
Plugin reveal_plugin();

// The window that sent `call` (the shell passes a DocumentWindow).
WebWindow& calling_window(const Invocation& call);

}  // namespace vantrel::shell
