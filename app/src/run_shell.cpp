#include <cstdio>

#include "startup.hpp"

namespace vantrel {

// The hand-over to the desktop shell, which puts the state into a
// StateStore, installs command_dispatch and runs its event loop. Until the
// window exists the program stops here, after loading its state.
int run_shell(std::unique_ptr<AppState> state) {
  (void)state;
  std::puts("Vantrel has no window yet.");
  return 0;
}

}  // namespace vantrel
