#include "scan/runner.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

std::optional<CommandOutput> run_sh(const std::string& script,
                                    unsigned limit = 10) {
  return run_with_timeout({"sh", "-c", script}, limit);
}

// Tests elsewhere in this binary point PATH at fixture folders they have
// since removed; these find sh and friends on the system's own PATH.
class RunWithTimeout : public ::testing::Test {
 protected:
  static constexpr char kSystemPath[] = "/usr/local/bin:/usr/bin:/bin";
  void SetUp() override { setenv("PATH", kSystemPath, 1); }
};

// True when this process has no child left, running or unreaped.
bool no_children_left() {
  int status = 0;
  return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

TEST_F(RunWithTimeout, ExitStatusAndOutput) {
  auto ok = run_sh("echo hello; echo world");
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(ok->exited);
  EXPECT_EQ(ok->code, 0);
  EXPECT_TRUE(ok->success());
  EXPECT_EQ(ok->stdout_text, "hello\nworld\n");

  auto failed = run_sh("echo partial; exit 1");
  ASSERT_TRUE(failed.has_value());
  EXPECT_TRUE(failed->exited);
  EXPECT_EQ(failed->code, 1);
  EXPECT_FALSE(failed->success());
  EXPECT_EQ(failed->stdout_text, "partial\n");

  auto signalled = run_sh("kill -9 $$");
  ASSERT_TRUE(signalled.has_value());
  EXPECT_FALSE(signalled->exited);
  EXPECT_FALSE(signalled->success());
  EXPECT_TRUE(no_children_left());
}

TEST_F(RunWithTimeout, StandardStreams) {
  // stdin reads as empty and stderr goes nowhere: only stdout is captured.
  auto out = run_sh("cat; echo to-stderr >&2; echo done");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->stdout_text, "done\n");
}

TEST_F(RunWithTimeout, MissingProgramIsAbsent) {
  EXPECT_EQ(run_with_timeout({"vantrel-no-such-program"}, 10), std::nullopt);
  EXPECT_EQ(run_with_timeout({}, 10), std::nullopt);
  EXPECT_TRUE(no_children_left());
}

TEST_F(RunWithTimeout, KillsAtTheLimitAndReaps) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_with_timeout({"sleep", "60"}, 1), std::nullopt);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(5));  // it was killed, not awaited
  EXPECT_TRUE(no_children_left());
}

TEST_F(RunWithTimeout, KilledProgramLeavesItsOutputBehind) {
  // A grandchild still holds the pipe after the kill; the call must not
  // wait for it.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_sh("sleep 10 & sleep 60", 1), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(no_children_left());
}

// The value of a "SigBlk:"-style line of /proc/self/status, as a bit mask.
unsigned long long status_mask(const std::string& status,
                               const std::string& key) {
  const size_t at = status.find(key + ":");
  if (at == std::string::npos) return ~0ULL;
  return std::stoull(status.substr(at + key.size() + 1), nullptr, 16);
}

TEST_F(RunWithTimeout, ProgramStartsWithDefaultSignals) {
  // Our process ignores SIGPIPE and a calling thread may block signals;
  // the program must get neither.
  ASSERT_NE(signal(SIGPIPE, SIG_IGN), SIG_ERR);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, nullptr), 0);
  auto out = run_with_timeout({"cat", "/proc/self/status"}, 10);
  pthread_sigmask(SIG_UNBLOCK, &block, nullptr);
  signal(SIGPIPE, SIG_DFL);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(status_mask(out->stdout_text, "SigBlk"), 0u);
  EXPECT_EQ(status_mask(out->stdout_text, "SigIgn") & (1ULL << (SIGPIPE - 1)),
            0u);
}

TEST_F(RunWithTimeout, LargeOutputArrivesWhole) {
  constexpr size_t kBytes = 8 * 1024 * 1024;
  auto out =
      run_sh("head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\0' x");
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->success());
  ASSERT_EQ(out->stdout_text.size(), kBytes);
  EXPECT_EQ(out->stdout_text.find_first_not_of('x'), std::string::npos);
}

TEST_F(RunWithTimeout, InvalidUtf8GivesEmptyText) {
  auto out = run_sh("printf 'ok\\377\\n'");
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->success());
  EXPECT_EQ(out->stdout_text, "");
}

TEST_F(RunWithTimeout, WaitsForOutputHeldByAGrandchild) {
  // The program ends at once; its child keeps the pipe for two seconds,
  // past the one-second limit that covers the program's own life only.
  auto out = run_sh("(sleep 2; echo late) & echo early", 1);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->success());
  EXPECT_EQ(out->stdout_text, "early\nlate\n");
}

TEST_F(RunWithTimeout, ArgumentWithNulNeverStarts) {
  // "sh\0-c" would otherwise run sh with the rest of the word cut off.
  EXPECT_EQ(run_with_timeout({std::string("sh\0x", 4), "-c", "exit 0"}, 10),
            std::nullopt);
  EXPECT_EQ(run_with_timeout({"sh", "-c", std::string("exit 0\0 1", 9)}, 10),
            std::nullopt);
  EXPECT_TRUE(no_children_left());
}

class RunCommand : public RunWithTimeout {};

RunOptions keep_stderr(std::optional<unsigned> limit = std::nullopt) {
  RunOptions options;
  options.limit_secs = limit;
  options.keep_stderr = true;
  return options;
}

TEST_F(RunCommand, KeepsStandardErrorAsRawBytes) {
  // Both streams are drained at once: neither fills its pipe and stalls
  // the other, and error bytes that are not UTF-8 stay as they came.
  const std::string script =
      "head -c 200000 /dev/zero | tr '\\0' e >&2; echo out;"
      "printf 'bad \\377\\n' >&2; exit 4";
  const RunResult run = run_command({"sh", "-c", script}, keep_stderr(10));
  ASSERT_EQ(run.end, RunEnd::kFinished);
  EXPECT_TRUE(run.output.exited);
  EXPECT_EQ(run.output.code, 4);
  EXPECT_EQ(run.output.stdout_text, "out\n");
  EXPECT_EQ(run.output.stderr_text, std::string(200000, 'e') + "bad \377\n");
  EXPECT_TRUE(no_children_left());
}

TEST_F(RunCommand, WithoutALimitWaitsForTheEnd) {
  // A limit of zero kills at the first look; no limit at all waits.
  const std::vector<std::string> argv = {"sh", "-c",
                                         "sleep 1.2; echo done; echo e >&2"};
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = run_command(argv, keep_stderr());
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(1200));
  ASSERT_EQ(run.end, RunEnd::kFinished);
  EXPECT_TRUE(run.output.success());
  EXPECT_EQ(run.output.stdout_text, "done\n");
  EXPECT_EQ(run.output.stderr_text, "e\n");

  RunOptions zero;
  zero.limit_secs = 0;
  EXPECT_EQ(run_command(argv, zero).end, RunEnd::kTimedOut);
  EXPECT_EQ(run_with_timeout(argv, 0), std::nullopt);
  EXPECT_TRUE(no_children_left());
}

TEST_F(RunCommand, StandardErrorDiscardedUnlessKept) {
  const RunResult run =
      run_command({"sh", "-c", "echo e >&2; echo o"}, RunOptions{});
  ASSERT_EQ(run.end, RunEnd::kFinished);
  EXPECT_EQ(run.output.stdout_text, "o\n");
  EXPECT_EQ(run.output.stderr_text, "");
}

TEST_F(RunCommand, StartFailureCarriesItsErrno) {
  test::TempTree tree;
  tree.file("bin/not-executable");
  ::chmod(tree.path("bin/not-executable").c_str(), 0644);
  setenv("PATH", tree.path("bin").c_str(), 1);
  struct Case {
    const char* label;
    std::vector<std::string> argv;
    int err;
  };
  const std::vector<Case> cases = {
      {"not on PATH", {"vantrel-no-such-program"}, ENOENT},
      {"found but not executable", {"not-executable"}, EACCES},
      {"empty command", {}, EINVAL},
      {"NUL in the name", {std::string("sh\0", 3)}, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (bool keep : {false, true}) {
      RunOptions options;
      options.keep_stderr = keep;
      const RunResult run = run_command(c.argv, options);
      EXPECT_EQ(run.end, RunEnd::kNotStarted);
      EXPECT_EQ(run.err, c.err);
    }
  }
  setenv("PATH", kSystemPath, 1);
  EXPECT_TRUE(no_children_left());
}

TEST_F(RunCommand, KeptStreamsStillStartWithDefaultSignals) {
  ASSERT_NE(signal(SIGPIPE, SIG_IGN), SIG_ERR);
  const RunResult run =
      run_command({"sh", "-c", "cat /proc/self/status >&2"}, keep_stderr());
  signal(SIGPIPE, SIG_DFL);
  ASSERT_EQ(run.end, RunEnd::kFinished);
  EXPECT_EQ(
      status_mask(run.output.stderr_text, "SigIgn") & (1ULL << (SIGPIPE - 1)),
      0u);
}

// Runs `argv` keeping standard error while this process has the listed
// standard streams closed, so the pipes take their numbers. Done in this
// process, not a forked child: a child of a threaded process cannot start
// threads under the thread sanitizer.
RunResult run_with_streams_closed(const std::vector<int>& closed,
                                  const std::vector<std::string>& argv,
                                  bool keep) {
  std::vector<int> saved;
  for (int fd : closed) saved.push_back(fcntl(fd, F_DUPFD_CLOEXEC, 3));
  for (int fd : closed) close(fd);
  RunOptions options;
  options.limit_secs = 10;
  options.keep_stderr = keep;
  RunResult run = run_command(argv, options);
  for (size_t i = 0; i < closed.size(); ++i) {
    dup2(saved[i], closed[i]);
    close(saved[i]);
  }
  return run;
}

TEST_F(RunCommand, WorksWithOurOwnStandardStreamsClosed) {
  // Each pipe must still reach its own stream, and the null device must
  // not replace a pipe that landed on fd 0 or 2.
  const std::vector<std::vector<int>> closed_sets = {
      {0, 1, 2}, {1, 2}, {0, 2}, {0}, {2}};
  for (const std::vector<int>& closed : closed_sets) {
    for (bool keep : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "closed " << ::testing::PrintToString(closed)
                   << (keep ? ", stderr kept" : ""));
      const RunResult run = run_with_streams_closed(
          closed, {"sh", "-c", "echo o; echo e >&2"}, keep);
      ASSERT_EQ(run.end, RunEnd::kFinished);
      EXPECT_EQ(run.output.stdout_text, "o\n");
      EXPECT_EQ(run.output.stderr_text, keep ? "e\n" : "");
    }
  }
}

}  // namespace
}  // namespace vantrel
