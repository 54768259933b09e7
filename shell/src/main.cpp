#include <cstdio>
#include <cstdlib>
#include <utility>

#include "run_shell.hpp"
#include "startup.hpp"

// No arguments are read: the program has no command-line options.
int main() {
  vantrel::prepare_process();
  // A second start hands over to the running copy before it reads or
  // repairs any stored file: that copy owns them. Whether the copy shows
  // its window is its own affair, so the line claims only the request.
  if (!vantrel::claim_single_instance()) {
    std::fputs("Vantrel is already running; it was asked to show its window.\n",
               stderr);
    std::fflush(stdout);
    std::_Exit(0);
  }
  // The window's start steps, which can fail, come before any stored file
  // is read or repaired: a start that cannot open its window leaves them as
  // they are.
  vantrel::PreparedShell shell = vantrel::prepare_shell_or_exit();
  vantrel::run_shell(std::move(shell), vantrel::load_app_state());
}
