// The one way the engine runs external programs: git, ps and xcrun during a
// scan, xcrun when deleting a simulator. Output is drained on threads of
// its own and the child is always reaped.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct CommandOutput {
  bool exited = false;      // ended normally, not by a signal
  int code = 0;             // meaningful only when exited
  std::string stdout_text;  // empty when the output was not valid UTF-8
  std::string stderr_text;  // raw bytes; kept only when asked for

  bool success() const { return exited && code == 0; }
};

struct RunOptions {
  // Whole seconds before the program is killed; none waits however long
  // the program takes.
  std::optional<unsigned> limit_secs;
  // Captures standard error instead of sending it to the null device.
  bool keep_stderr = false;
};

enum class RunEnd {
  kFinished,    // the program ended (whatever its exit status)
  kNotStarted,  // it could not be started
  kWaitFailed,  // waiting for it failed
  kTimedOut,    // the limit passed; it was killed and reaped
};

struct RunResult {
  RunEnd end = RunEnd::kNotStarted;
  int err = 0;           // errno for kNotStarted and kWaitFailed
  CommandOutput output;  // meaningful only for kFinished
};

// argv[0] is found through PATH; standard input is the null device. An
// empty argv, or an argument holding a NUL byte, never starts (EINVAL).
RunResult run_command(const std::vector<std::string>& argv,
                      const RunOptions& options);

// run_command with a time limit and standard error discarded: absent when
// the program could not start, waiting failed, or `limit_secs` passed.
std::optional<CommandOutput> run_with_timeout(
    const std::vector<std::string>& argv, unsigned limit_secs);

}  // namespace vantrel
