#include <cstdio>
#include <cstdlib>

#include "run_shell.hpp"
#include "startup.hpp"

// No arguments are read: the program has no command-line options.
int main() {
  vantrel::prepare_process();
  // A second start hands over to the running copy before it reads or
  // repairs any stored file: that copy owns them.
  if (!vantrel::claim_single_instance()) {
    std::fflush(stdout);
    std::_Exit(0);
  }
  vantrel::run_shell(vantrel::load_app_state());
}
