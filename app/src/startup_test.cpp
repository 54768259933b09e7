#include "startup.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app_fixture.hpp"
#include "lib/records_json.hpp"
#include "scan/test_tree.hpp"

namespace vantrel::test {
namespace {

using nlohmann::json;

class StartupTest : public AppTest {};

// In a child: every closed standard descriptor comes back on /dev/null, and a
// broken pipe no longer ends the process.
TEST_F(StartupTest, PrepareProcessReopensClosedDescriptorsAndIgnoresSigpipe) {
  for (std::vector<int> closed :
       {std::vector<int>{0, 1, 2}, std::vector<int>{1}, std::vector<int>{}}) {
    SCOPED_TRACE(testing::PrintToString(closed));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int fd : closed) close(fd);
      prepare_process();
      struct stat null_info {};
      if (stat("/dev/null", &null_info) != 0) _exit(10);
      for (int fd : closed) {
        struct stat info {};
        if (fstat(fd, &info) != 0) _exit(11);
        if (info.st_rdev != null_info.st_rdev) _exit(12);
      }
      struct sigaction action {};
      if (sigaction(SIGPIPE, nullptr, &action) != 0) _exit(13);
      if (action.sa_handler != SIG_IGN) _exit(14);
      int pipe_fds[2];
      if (pipe(pipe_fds) != 0) _exit(15);
      close(pipe_fds[0]);
      if (write(pipe_fds[1], "x", 1) != -1 || errno != EPIPE) _exit(16);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// With no descriptor left to open, a closed standard input cannot be
// reopened: the start ends with its line instead of a core dump.
void prepare_without_descriptors() {
  close(0);
  rlimit none{0, 0};
  if (setrlimit(RLIMIT_NOFILE, &none) != 0) _exit(3);
  prepare_process();
  _exit(0);
}

TEST(StartupDeathTest, NoDescriptorForDevNullEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(prepare_without_descriptors(), testing::ExitedWithCode(1),
              "^Couldn't open /dev/null for a closed standard descriptor: Too "
              "many open files \\(os error 24\\)\n$");
}

TEST_F(StartupTest, FirstStartHasDefaultsAndNothingElse) {
  std::unique_ptr<AppState> state = load_app_state();
  EXPECT_EQ(state->settings, default_settings());
  EXPECT_FALSE(state->settings.onboarded);
  EXPECT_FALSE(state->warning);
  EXPECT_FALSE(state->scan);
  EXPECT_EQ(state->env_paths.home, home_);
  EXPECT_FALSE(state->busy.load());
  EXPECT_FALSE(state->cancel_flag->load());
  EXPECT_FALSE(std::filesystem::exists(config_));
}

TEST_F(StartupTest, DamagedSettingsAreResetAndTheWarningStays) {
  write_file(config_ + "/settings.json", "{\"onboarded\":");
  Scan scan;
  scan.started_at = 3;
  scan.roots = {code_};
  write_file(config_ + "/last_scan.json", *write_scan_json(scan));

  StateStore store(load_app_state(), std::make_unique<AsyncRuntime>(
                                         1, AsyncRuntime::kBlockingThreads));
  AppState& state = store.state();
  Settings expected = default_settings();
  expected.onboarded = true;
  EXPECT_EQ(state.settings, expected);
  ASSERT_TRUE(state.warning);
  EXPECT_NE(state.warning->find(" Your settings were reset;"),
            std::string::npos)
      << *state.warning;
  EXPECT_TRUE(std::filesystem::exists(config_ + "/settings.damaged.json"));
  EXPECT_EQ(state.scan, scan);

  for (int i = 0; i < 2; ++i) {
    Answer answer = call(store, window_, "get_state", json::object());
    ASSERT_TRUE(answer.resolved) << answer.text;
    json got = json::parse(answer.text);
    EXPECT_EQ(got["warning"], *state.warning);
    EXPECT_EQ(got["scan"], json::parse(*write_scan_json(scan)));
  }
}

// Without a home the start ends before it reads or repairs a stored file:
// the damaged settings stay where they are. The child runs as a user with no
// entry in the user database (so no home there either) that owns the
// configuration folder, so a start that read them could move them aside.
TEST_F(StartupTest, NoHomeEndsTheStartBeforeAnyStoredFileIsRead) {
  write_file(config_ + "/settings.json", "{damaged");
  uid_t uid = 54321;
  while (getpwuid(uid) != nullptr) ++uid;
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(chown(config_.c_str(), uid, uid), 0);
  EXPECT_EXIT(
      {
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 ||
            setuid(uid) != 0) {
          _exit(3);
        }
        unsetenv("HOME");
        (void)load_app_state();
        _exit(0);
      },
      testing::ExitedWithCode(1), "no home directory");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(config_)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

// Root may exceed any process limit, so the child becomes nobody first; with
// no processes allowed, the runtime's first thread cannot start.
void start_runtime_without_threads() {
  if (!drop_to_nobody()) _exit(3);
  rlimit zero{0, 0};
  if (setrlimit(RLIMIT_NPROC, &zero) != 0) _exit(4);
  AsyncRuntime runtime(1, AsyncRuntime::kBlockingThreads);
  _exit(0);
}

TEST(StartupDeathTest, ARuntimeWhoseThreadsCannotStartEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(start_runtime_without_threads(), testing::ExitedWithCode(1),
              "^failed to start a runtime thread: .+\n$");
}

}  // namespace
}  // namespace vantrel::test
