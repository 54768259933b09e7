#include "scan/runner.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "lib/file_read.hpp"
#include "lib/paths.hpp"

extern char** environ;

namespace vantrel {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Owned jointly by the caller and the reader thread, so a reader left
// running after a kill never touches freed memory.
struct ReaderState {
  int fd = -1;
  std::string text;
};

void read_output(const std::shared_ptr<ReaderState>& state) {
  // A failed read keeps what came before it.
  (void)read_to_end(state->fd, state->text);
  close(state->fd);
  state->fd = -1;
  if (!is_valid_utf8(state->text)) state->text.clear();
}

std::thread start_reader(std::shared_ptr<ReaderState> state) {
  try {
    return std::thread([state] { read_output(state); });
  } catch (const std::system_error&) {
    fputs("vantrel: cannot start the command output reader thread\n", stderr);
    abort();
  }
}

// Spawns argv with stdin and stderr on /dev/null and stdout on `out_fd`.
// Returns the pid, or -1 when the program could not start.
pid_t spawn_program(const std::vector<std::string>& argv, int out_fd) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // The pipe goes onto stdout first: should the pipe have landed on fd 0 or
  // 2, the /dev/null opens that follow may then replace it safely.
  bool ok = posix_spawn_file_actions_adddup2(&actions, out_fd, 1) == 0 &&
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY,
                                             0) == 0 &&
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY,
                                             0) == 0;
  // Our process ignores SIGPIPE and a caller's thread may block signals;
  // neither is the program's business, and ignored signals survive exec.
  sigset_t default_signals;
  sigset_t no_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  sigemptyset(&no_signals);
  ok = ok && posix_spawnattr_setsigdefault(&attr, &default_signals) == 0 &&
       posix_spawnattr_setsigmask(&attr, &no_signals) == 0 &&
       posix_spawnattr_setflags(
           &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;

  pid_t pid = -1;
  if (ok &&
      posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ) != 0) {
    pid = -1;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void kill_and_reap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
}

}  // namespace

std::optional<CommandOutput> run_with_timeout(
    const std::vector<std::string>& argv, unsigned limit_secs) {
  if (argv.empty()) return std::nullopt;
  int fds[2];
  // Close-on-exec on both ends, so no other program started meanwhile by
  // another thread holds this pipe open.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = spawn_program(argv, fds[1]);
  close(fds[1]);
  if (pid == -1) {
    close(fds[0]);
    return std::nullopt;
  }

  auto state = std::make_shared<ReaderState>();
  state->fd = fds[0];
  std::thread reader = start_reader(state);

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      reader.join();
      CommandOutput out;
      out.exited = WIFEXITED(status);
      out.code = out.exited ? WEXITSTATUS(status) : 0;
      out.stdout_text = std::move(state->text);
      return out;
    }
    if (r == -1 && errno != EINTR) {
      // The child is not ours to wait for any more (reaped elsewhere), so
      // its pid may already belong to another process: never signal it.
      reader.detach();
      return std::nullopt;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() >=
        static_cast<long long>(limit_secs)) {
      kill_and_reap(pid);
      reader.detach();
      return std::nullopt;
    }
    // sleep_for resumes after a signal for the time that is left.
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace vantrel
