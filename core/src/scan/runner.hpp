// The one way the engine runs git, ps and xcrun during a scan: with a time
// limit, output drained on its own thread, the child always reaped.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct CommandOutput {
  bool exited = false;  // ended normally, not by a signal
  int code = 0;         // meaningful only when exited
  std::string stdout_text;  // empty when the output was not valid UTF-8

  bool success() const { return exited && code == 0; }
};

// argv[0] is found through PATH. Absent when the program could not start,
// waiting failed, or `limit_secs` passed (the program is then killed).
std::optional<CommandOutput> run_with_timeout(
    const std::vector<std::string>& argv, unsigned limit_secs);

}  // namespace vantrel
