#include "run_shell.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "commands.hpp"
#include "instance.hpp"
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

}  // namespace

bool claim_single_instance() {
  return shell::claim_instance(shell_config().identity.identifier);
}

void open_display_or_exit() {
  const shell::Identity& identity = shell_config().identity;
  if (std::optional<std::string> text =
          shell::open_display(identity.identifier, identity.product_name)) {
    std::fprintf(stderr, "%s\n", text->c_str());
    _exit(1);
  }
}

// The hand-over to the desktop shell. The process ends here, inside the
// shell's event loop: nothing after the loop runs, no destructor, no join.
void run_shell(std::unique_ptr<AppState> state) {
  // Never freed: it and everything it owns last until _exit.
  auto* app = new shell::App();
  app->plugin(shell::reveal_plugin());
  app->plugin(shell::dialog_plugin());
  app->manage(std::make_unique<StateStore>(std::move(state)));
  app->invoke_handler(command_dispatch);
  int status = app->run(std::move(shell_config()));
  std::fflush(stdout);
  _exit(status);
}

}  // namespace vantrel
