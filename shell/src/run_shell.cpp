#include "run_shell.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "commands.hpp"
#include "instance.hpp"
#include "lib/start_failure.hpp"
#include "runtime.hpp"
#include "session.hpp"
#include "shell.hpp"
#include "shell_api.hpp"
#include "shell_config.hpp"

namespace vantrel {

PreparedShell::PreparedShell(std::unique_ptr<shell::App> app,
                             std::unique_ptr<AsyncRuntime> runtime)
    : app_(std::move(app)), runtime_(std::move(runtime)) {}
PreparedShell::PreparedShell(PreparedShell&&) noexcept = default;
PreparedShell::~PreparedShell() = default;

bool claim_single_instance() {
  return shell::claim_instance(std::string(shell::compiled_identifier()));
}

PreparedShell prepare_shell_or_exit() {
  if (std::optional<std::string> text =
          shell::open_display(std::string(shell::compiled_identifier()),
                              std::string(shell::compiled_product_name()))) {
    end_start(*text);
  }
  auto app = std::make_unique<shell::App>();
  if (Status ready = app->prepare(); !ready.ok()) {
    end_start(ready.message());
  }
  // Its threads start here, or the start ends, before the state is loaded.
  auto runtime = std::make_unique<AsyncRuntime>();
  return PreparedShell(std::move(app), std::move(runtime));
}

// The process ends here, inside the shell's event loop: nothing after the
// loop runs, no destructor, no join; the app and all it owns last until
// _exit.
void run_shell(PreparedShell prepared, std::unique_ptr<AppState> state) {
  shell::App& app = *prepared.app_;
  app.plugin(shell::reveal_plugin());
  app.plugin(shell::dialog_plugin());
  app.manage(std::make_unique<StateStore>(std::move(state),
                                          std::move(prepared.runtime_)));
  app.invoke_handler(command_dispatch);
  int status = app.run(shell::build_on_large_stack(shell::build_shell_context));
  std::fflush(stdout);
  _exit(status);
}

}  // namespace vantrel
