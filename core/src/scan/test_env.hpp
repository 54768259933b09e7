// Test-only: a fixture home in a fresh temporary folder, with every
// environment variable the engine reads set or unset so that nothing points
// at the real home, caches, configuration or programs.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "lib/env_paths.hpp"
#include "lib/records.hpp"

namespace vantrel {

// Layout under root(): home/ (HOME), bin/ (first on PATH, for fake
// programs) and config/ (VANTREL_CONFIG_DIR). XDG_CACHE_HOME,
// XDG_CONFIG_HOME, GOPATH and the four Android variables start unset, so
// the caches folder is home/.cache and the devices live in
// home/.android/avd. Each test runs in its own process, so the environment
// is not restored; the folder tree is removed on destruction.
class TestEnv {
 public:
  TestEnv() {
    std::string pattern = "/tmp/vantrel-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp", pattern);
    // Canonical, as the engine's home is.
    root_ = std::filesystem::canonical(pattern).string();
    home_ = mkdir(root_ + "/home");
    bin_ = mkdir(root_ + "/bin");
    config_ = root_ + "/config";
    set_env("HOME", home_);
    set_env("VANTREL_CONFIG_DIR", config_);
    set_env("PATH", bin_ + ":/usr/local/bin:/usr/bin:/bin");
    for (const char* name : kUnsetVariables) unset_env(name);
  }
  ~TestEnv() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  const Path& root() const { return root_; }
  const Path& home() const { return home_; }
  const Path& bin() const { return bin_; }
  const Path& config() const { return config_; }

  // An absolute path as is, a relative one under home().
  Path path(std::string_view where) const {
    if (where.starts_with('/')) return Path(where);
    return home_ + "/" + std::string(where);
  }

  // Creates the folder and its parents.
  Path mkdir(std::string_view where) const {
    const Path full = path(where);
    std::error_code error;
    std::filesystem::create_directories(full, error);
    if (error) fail("mkdir", full);
    return full;
  }

  // Creates or replaces a file (and its parent folders).
  Path write_file(std::string_view where, std::string_view content,
                  mode_t mode = 0644) const {
    const Path full = path(where);
    mkdir(full.substr(0, full.rfind('/')));
    // O_CLOEXEC: a fake program must not stay open in a forked child, or
    // running it fails with "text file busy".
    const int fd =
        open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) fail("open", full);
    size_t done = 0;
    while (done < content.size()) {
      const ssize_t n = write(fd, content.data() + done, content.size() - done);
      if (n <= 0) {
        close(fd);
        fail("write", full);
      }
      done += static_cast<size_t>(n);
    }
    close(fd);
    if (chmod(full.c_str(), mode) != 0) fail("chmod", full);
    return full;
  }

  // A symbolic link at `where` pointing to `target` (taken unchanged).
  Path symlink(std::string_view target, std::string_view where) const {
    const Path full = path(where);
    mkdir(full.substr(0, full.rfind('/')));
    if (::symlink(std::string(target).c_str(), full.c_str()) != 0) {
      fail("symlink", full);
    }
    return full;
  }

  // A shell script named `name` in bin(), found first through PATH.
  Path fake_program(std::string_view name, std::string_view body) const {
    return write_file(bin_ + "/" + std::string(name),
                      "#!/bin/sh\n" + std::string(body) + "\n", 0755);
  }

  static void set_env(const char* name, const std::string& value) {
    if (setenv(name, value.c_str(), 1) != 0) fail("setenv", name);
  }
  static void unset_env(const char* name) {
    if (unsetenv(name) != 0) fail("unsetenv", name);
  }

  // What detect_env_paths gives with the default variables on Linux,
  // built directly; tests change fields as they need.
  EnvPaths env_paths() const {
    EnvPaths env;
    env.home = home_;
    env.caches_dir = home_ + "/.cache";
    env.avd_home = home_ + "/.android/avd";
    env.android_sdk = std::nullopt;
    env.find_simulators = true;
    return env;
  }

 private:
  static constexpr std::array<const char*, 7> kUnsetVariables = {
      "XDG_CACHE_HOME",    "XDG_CONFIG_HOME",  "GOPATH",
      "ANDROID_HOME",      "ANDROID_SDK_ROOT", "ANDROID_AVD_HOME",
      "ANDROID_USER_HOME",
  };

  [[noreturn]] static void fail(std::string_view what, std::string_view on) {
    throw std::runtime_error("test fixture: " + std::string(what) +
                             " failed for " + std::string(on));
  }

  Path root_;
  Path home_;
  Path bin_;
  Path config_;
};

}  // namespace vantrel
