#include "startup.hpp"

// No arguments are read: the program has no command-line options.
int main() {
  vantrel::prepare_process();
  vantrel::run();
}
