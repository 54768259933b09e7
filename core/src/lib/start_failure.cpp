#include "lib/start_failure.hpp"

#include <unistd.h>

#include <string>

namespace vantrel {

void end_start(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  // Whatever part of the line cannot be written, the process still ends.
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  _exit(1);
}

}  // namespace vantrel
