#include <cstdio>
#include <cstdlib>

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
  // Every step of the start that can fail comes before any stored file is
  // read or repaired: a start that cannot open its window leaves them as
  // they are.
  vantrel::prepare_shell_or_exit();
  vantrel::run_shell(vantrel::load_app_state());
}
