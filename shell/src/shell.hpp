// The desktop shell: one GTK window with a WebKit view showing the embedded
// page, the command bridge, and the shell's own operations.
#pragma once

#include <memory>
#include <vector>

#include "lib/error.hpp"
#include "operations.hpp"
#include "router.hpp"
#include "shell_api.hpp"
#include "shell_config.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace vantrel::shell {

// Set up in the order the program's start-up calls it, then run once.
class App {
 public:
  // The handler of every application command.
  using Handler = bool (*)(StateStore& store, Invocation& call);

  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  App& plugin(Plugin plugin);
  // The state store: owned from here until the process ends.
  App& manage(std::unique_ptr<StateStore> store);
  App& invoke_handler(Handler handler);

  // The part of the window's start that can fail, done before any stored
  // file is read: the web context and the port that keeps it offline. Once,
  // on the main thread, after open_display.
  Status prepare();

  // Opens the window of `config` on the display open_display opened and
  // runs the event loop on this (the main) thread; returns the loop's exit
  // status when the window has closed. Only after prepare succeeded.
  int run(ShellConfig config);

 private:
  std::vector<Plugin> plugins_;
  std::unique_ptr<StateStore> store_;
  Handler handler_ = nullptr;
  ShellConfig config_;
  Router router_;
  WebKitWebContext* context_ = nullptr;  // lives as long as the process
  bool automated_ = false;
};

}  // namespace vantrel::shell
