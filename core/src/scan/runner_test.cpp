#include "scan/runner.hpp"

#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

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
  void SetUp() override { setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1); }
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

}  // namespace
}  // namespace vantrel
