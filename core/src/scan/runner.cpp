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

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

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
  bool require_utf8 = true;
  std::string text;
};

void read_output(const std::shared_ptr<ReaderState>& state) {
  // A failed read keeps what came before it.
  (void)read_to_end(state->fd, state->text);
  close(state->fd);
  state->fd = -1;
  if (state->require_utf8 && !is_valid_utf8(state->text)) state->text.clear();
}

std::thread start_reader(std::shared_ptr<ReaderState> state) {
  try {
    return std::thread([state] { read_output(state); });
  } catch (const std::system_error&) {
    fputs("vantrel: cannot start the command output reader thread\n", stderr);
    abort();
  }
}

// One pipe from the program to us, both ends close-on-exec so no program
// started meanwhile by another thread holds it open.
struct Pipe {
  int read_end = -1;
  int write_end = -1;

  ~Pipe() {
    close_fd(read_end);
    close_fd(write_end);
  }
  int open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    read_end = fds[0];
    write_end = fds[1];
    return 0;
  }
  void close_write() { close_fd(write_end); }
  // Hands the read end over to its reader.
  int release_read() { return std::exchange(read_end, -1); }

 private:
  static void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// Spawns argv with stdin on /dev/null, stdout on `out_fd` and stderr on
// `err_fd` (-1: /dev/null). 0 with `pid` set, or the errno of the failure.
int spawn_program(const std::vector<std::string>& argv, int out_fd, int err_fd,
                  pid_t& pid) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int e = posix_spawn_file_actions_init(&actions); e != 0) return e;
  posix_spawnattr_t attr;
  if (int e = posix_spawnattr_init(&attr); e != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return e;
  }
  // Stdout first: with our own standard streams closed its pipe may sit on
  // fd 0 or 2, which the steps that follow then replace safely. The stderr
  // pipe, made after it, never has its write end on fd 0 or 1.
  int e = posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (e == 0) {
    e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (e == 0) {
    e = err_fd >= 0 ? posix_spawn_file_actions_adddup2(&actions, err_fd, 2)
                    : posix_spawn_file_actions_addopen(&actions, 2, "/dev/null",
                                                       O_WRONLY, 0);
  }
  // Our process ignores SIGPIPE and a caller's thread may block signals;
  // neither is the program's business, and ignored signals survive exec.
  sigset_t default_signals;
  sigset_t no_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  sigemptyset(&no_signals);
  if (e == 0) e = posix_spawnattr_setsigdefault(&attr, &default_signals);
  if (e == 0) e = posix_spawnattr_setsigmask(&attr, &no_signals);
  if (e == 0) {
    e = posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  if (e == 0)
    e = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return e;
}

void kill_and_reap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
}

// Waits for the program's end, within `limit` when there is one: kFinished
// with `status`, kWaitFailed with `err`, or kTimedOut (the program is then
// killed and reaped).
RunEnd wait_for(pid_t pid, std::optional<unsigned> limit, int& status,
                int& err) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const pid_t r = waitpid(pid, &status, limit ? WNOHANG : 0);
    if (r == pid) return RunEnd::kFinished;
    if (r == -1 && errno != EINTR) {
      // The child is not ours to wait for any more (reaped elsewhere), so
      // its pid may already belong to another process: never signal it.
      err = errno;
      return RunEnd::kWaitFailed;
    }
    if (!limit) continue;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() >=
        static_cast<long long>(*limit)) {
      kill_and_reap(pid);
      return RunEnd::kTimedOut;
    }
    // sleep_for resumes after a signal for the time that is left.
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool holds_nul(const std::string& arg) {
  return arg.find('\0') != std::string::npos;
}

RunResult not_started(int err) {
  RunResult result;
  result.end = RunEnd::kNotStarted;
  result.err = err;
  return result;
}

}  // namespace

RunResult run_command(const std::vector<std::string>& argv,
                      const RunOptions& options) {
  // A NUL would cut an argument short, naming another program or file.
  if (argv.empty() || std::any_of(argv.begin(), argv.end(), holds_nul)) {
    return not_started(EINVAL);
  }
  Pipe out;
  Pipe err;
  if (int e = out.open(); e != 0) return not_started(e);
  if (options.keep_stderr) {
    if (int e = err.open(); e != 0) return not_started(e);
  }
  pid_t pid = -1;
  const int spawned = spawn_program(argv, out.write_end, err.write_end, pid);
  out.close_write();
  err.close_write();
  if (spawned != 0) return not_started(spawned);

  auto out_state = std::make_shared<ReaderState>();
  out_state->fd = out.release_read();
  std::thread out_reader = start_reader(out_state);
  std::shared_ptr<ReaderState> err_state;
  std::thread err_reader;
  if (options.keep_stderr) {
    err_state = std::make_shared<ReaderState>();
    err_state->fd = err.release_read();
    err_state->require_utf8 = false;
    err_reader = start_reader(err_state);
  }

  RunResult result;
  int status = 0;
  result.end = wait_for(pid, options.limit_secs, status, result.err);
  if (result.end != RunEnd::kFinished) {
    // Whatever still holds the pipes open, the readers end on their own.
    out_reader.detach();
    if (err_reader.joinable()) err_reader.detach();
    return result;
  }
  out_reader.join();
  if (err_reader.joinable()) err_reader.join();
  result.output.exited = WIFEXITED(status);
  result.output.code = result.output.exited ? WEXITSTATUS(status) : 0;
  result.output.stdout_text = std::move(out_state->text);
  if (err_state) result.output.stderr_text = std::move(err_state->text);
  return result;
}

std::optional<CommandOutput> run_with_timeout(
    const std::vector<std::string>& argv, unsigned limit_secs) {
  RunOptions options;
  options.limit_secs = limit_secs;
  RunResult result = run_command(argv, options);
  if (result.end != RunEnd::kFinished) return std::nullopt;
  return std::move(result.output);
}

}  // namespace vantrel
