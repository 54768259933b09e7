// Test support for the app tests: a temporary home and configuration folder,
// a fake shell window and replies a test can wait for.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_state.hpp"
#include "commands.hpp"
#include "lib/env_paths.hpp"
#include "lib/records.hpp"
#include "runtime.hpp"
#include "shell_api.hpp"

namespace vantrel::test {

// The flag and text that the reply callback received.
struct Answer {
  bool resolved = false;
  std::string text;
};

// The shell's window, recording what each page callback received. A post can
// be held (it blocks until opened) or made to fail, counted per callback.
class FakeWindow : public ShellWindow {
 public:
  // The entry is created on first use. The zero-based attempt count includes failed posts, and a
  // held post releases the mutex while it waits for open(id). A held attempt can still fail, and
  // only successful posts are parsed and recorded.
  bool post(uint32_t id, std::string json) override {
    std::unique_lock<std::mutex> lock(mutex_);
    Callback& callback = callbacks_[id];
    const size_t attempt = callback.attempts++;
    if (callback.hold_at == attempt) {
      callback.held = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return callback.opened; });
    }
    if (callback.fail_at.contains(attempt)) return false;
    callback.posts.push_back(nlohmann::json::parse(json));
    changed_.notify_all();
    return true;
  }

  // Must be set before that attempt arrives, since the check happens only at the attempt's own
  // post.
  void hold(uint32_t id, size_t attempt) {
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_[id].hold_at = attempt;
  }
  // True once the held post has arrived (false after the time limit).
  bool wait_held(uint32_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kLimit, [&] { return callbacks_[id].held; });
  }
  // Opening before the held post arrives makes its wait return at once.
  void open(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_[id].opened = true;
    changed_.notify_all();
  }
  // Several attempts of one callback can fail; each is its own entry.
  void fail(uint32_t id, size_t attempt) {
    std::lock_guard<std::mutex> lock(mutex_);
    callbacks_[id].fail_at.insert(attempt);
  }
  // Returns a copy, taken under the lock.
  std::vector<nlohmann::json> posts(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return callbacks_[id].posts;
  }
  size_t total_posts() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& [id, callback] : callbacks_) n += callback.posts.size();
    return n;
  }

  static constexpr std::chrono::seconds kLimit{120};

 private:
  struct Callback {
    size_t attempts = 0;
    std::optional<size_t> hold_at;
    bool held = false;
    bool opened = false;
    std::set<size_t> fail_at;
    std::vector<nlohmann::json> posts;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, Callback> callbacks_;
};

// One dispatched call; the shell's not-found rejection when not handled.
struct Pending {
  bool handled = false;
  std::future<Answer> answer;

  // On timeout a failure is recorded and an empty answer (not resolved, no text) is returned.
  // `get` leaves the future without state, so call this once.
  Answer wait() {
    if (answer.wait_for(FakeWindow::kLimit) != std::future_status::ready) {
      ADD_FAILURE() << "no answer in time";
      return {};
    }
    return answer.get();
  }
  // The `valid` check makes this false once `wait` has taken the answer.
  bool answered_now() {
    return answer.valid() && answer.wait_for(std::chrono::seconds(0)) ==
                                 std::future_status::ready;
  }
};

inline Pending dispatch(StateStore& store,
                        const std::shared_ptr<FakeWindow>& window,
                        const std::string& name, nlohmann::json args) {
  // The promise is shared into the reply callback, so it stays alive however long the command
  // keeps the reply.
  auto promise = std::make_shared<std::promise<Answer>>();
  Pending pending;
  pending.answer = promise->get_future();
  Invocation call{name, std::move(args),
                  Reply([promise](bool resolved, std::string text) {
                    promise->set_value(Answer{resolved, std::move(text)});
                  }),
                  window};
  pending.handled = command_dispatch(store, call);
  // An unhandled name must not have touched the reply. The test then rejects it with the shell's
  // not-found text, so the future still becomes ready.
  if (!pending.handled) {
    EXPECT_FALSE(call.reply.answered()) << name;
    call.reply.reject(command_not_found_text(name));
  }
  return pending;
}

inline Answer call(StateStore& store, const std::shared_ptr<FakeWindow>& window,
                   const std::string& name, nlohmann::json args) {
  return dispatch(store, window, name, std::move(args)).wait();
}

inline std::string channel(uint32_t id) {
  // Id 7 gives kChannelPrefix followed by "7".
  return std::string(kChannelPrefix) + std::to_string(id);
}

inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::string& path, const std::string& content) {
  // Parent folders are created first, and an existing file is overwritten.
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A temporary home, configuration folder and PATH (without xcrun), so that
// scans see only what a test builds.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place. realpath then resolves any symlink in /tmp, so the stored
    // paths match the paths the code under test resolves.
    char tmpl[] = "/tmp/vantrel-app-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char* real = realpath(tmpl, nullptr);
    ASSERT_NE(real, nullptr);
    root_ = real;
    free(real);
    home_ = root_ + "/home";
    config_ = root_ + "/config";
    code_ = home_ + "/code";
    std::filesystem::create_directories(code_);
    std::filesystem::create_directories(root_ + "/bin");
    setenv("HOME", home_.c_str(), 1);
    setenv("VANTREL_CONFIG_DIR", config_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
    // PATH holds only the test's own bin folder, so tool lookups find only what a test puts there.
    setenv("PATH", (root_ + "/bin").c_str(), 1);
    // These variables are cleared so that paths detected from the environment do not point into
    // the host machine.
    for (const char* name :
         {"ANDROID_HOME", "ANDROID_SDK_ROOT", "ANDROID_AVD_HOME",
          "ANDROID_USER_HOME", "GOPATH"}) {
      unsetenv(name);
    }
    window_ = std::make_shared<FakeWindow>();
  }

  void TearDown() override {
    // The store, with its runtime, is released before the folder is removed. Removal errors are
    // ignored.
    store_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  Settings settings_with_code_root() {
    Settings settings;
    settings.onboarded = true;
    settings.roots = {code_};
    return settings;
  }

  StateStore& make_store(Settings settings, std::optional<Scan> scan = {},
                         std::optional<std::string> warning = {},
                         std::optional<EnvPaths> env = {}) {
    // This replaces any earlier store. When no env is given, paths are detected from the
    // environment SetUp prepared.
    store_ = std::make_unique<StateStore>(
        std::make_unique<AppState>(env ? *env : detect_env_paths(),
                                   std::move(warning), std::move(settings),
                                   std::move(scan)),
        std::make_unique<AsyncRuntime>(2, AsyncRuntime::kBlockingThreads));
    return *store_;
  }

  // code/<name>/node_modules with `bytes` of data and a package.json beside.
  std::string make_project(const std::string& name, size_t bytes) {
    // The project has a package.json beside a node_modules holding `bytes` of 'x'; the
    // node_modules path is returned.
    const std::string project = code_ + "/" + name;
    write_file(project + "/package.json", "{}");
    write_file(project + "/node_modules/blob", std::string(bytes, 'x'));
    return project + "/node_modules";
  }

  static Item project_item(const std::string& folder, uint64_t bytes) {
    Item item;
    item.id = folder;
    item.group = Group::kProjects;
    item.kind = "node_modules";
    // The title is the project folder's name: ".../code/web/node_modules" gives "web".
    item.title = std::filesystem::path(folder).parent_path().filename();
    item.subtitle = "Node.js dependencies";
    item.path = folder;
    item.bytes = bytes;
    item.safety = Safety::kRebuild;
    item.restore = "Run npm install (or yarn / pnpm install).";
    item.action = Remove{{folder}};
    return item;
  }

  std::optional<std::string> stored(const std::string& name) {
    return read_file(config_ + "/" + name);
  }

  std::string root_, home_, config_, code_;
  std::shared_ptr<FakeWindow> window_;
  std::unique_ptr<StateStore> store_;
};

}  // namespace vantrel::test
