#include "run_shell.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "commands.hpp"
#include "instance.hpp"
#include "lib/start_failure.hpp"
#include "session.hpp"
#include "shell.hpp"
#include "shell_api.hpp"
#include "shell_config.hpp"

namespace vantrel {

namespace {

// Built once, at the instance check, which needs the application id.
shell::ShellConfig& shell_config() {
  static shell::ShellConfig config =
      shell::build_on_large_stack(shell::build_shell_context);
  return config;
}

// Made by prepare_shell_or_exit. Never freed: they and everything they own
// last until _exit.
shell::App* g_app = nullptr;
AsyncRuntime* g_runtime = nullptr;

}  // namespace

bool claim_single_instance() {
  return shell::claim_instance(shell_config().identity.identifier);
}

void prepare_shell_or_exit() {
  const shell::Identity& identity = shell_config().identity;
  if (std::optional<std::string> text =
          shell::open_display(identity.identifier, identity.product_name)) {
    end_start(*text);
  }
  auto* app = new shell::App();
  if (Status ready = app->prepare(); !ready.ok()) {
    end_start(ready.message());
  }
  g_app = app;
  // Its threads start here, or the start ends, before the state is loaded.
  g_runtime = new AsyncRuntime();
}

// The hand-over to the desktop shell. The process ends here, inside the
// shell's event loop: nothing after the loop runs, no destructor, no join.
void run_shell(std::unique_ptr<AppState> state) {
  if (!g_app) prepare_shell_or_exit();
  shell::App* app = g_app;
  app->plugin(shell::reveal_plugin());
  app->plugin(shell::dialog_plugin());
  app->manage(std::make_unique<StateStore>(
      std::move(state), std::unique_ptr<AsyncRuntime>(g_runtime)));
  app->invoke_handler(command_dispatch);
  int status = app->run(std::move(shell_config()));
  std::fflush(stdout);
  _exit(status);
}

}  // namespace vantrel
