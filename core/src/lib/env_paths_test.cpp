/*
 * Tests how detect_env_paths and user_database_home choose the home, caches, Android SDK and AVD
 * folders from the environment and the user database. Each EnvPathsTest gets a fresh canonical
 * temp root with a home folder in it, with HOME pointing there and the Android and XDG variables
 * cleared. This matters because setenv lasts for the whole test process. Table-driven tests set
 * variables per case and build files, then compare against paths made by at() under the root.
 */
#include "lib/env_paths.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "lib/paths.hpp"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// A null value unsets the variable and any other value, even "", sets it, so cases can test unset
// and empty separately.
void set_env(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

// A canonical temp folder with a home folder in it, and no Android or XDG
// variables from the outside.
class EnvPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vantrel-env-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Resolved so that paths built by at() match the canonical home that detect_env_paths returns,
    // even when the temp folder is reached through a link.
    root_ = canonical_path(tmpl).value();
    home_ = at("home");
    fs::create_directory(home_);
    setenv("HOME", home_.c_str(), 1);
    // Values left by an earlier test or the outside world would change which SDK, AVD and caches
    // folders are found.
    for (const char* name :
         {"ANDROID_HOME", "ANDROID_SDK_ROOT", "ANDROID_AVD_HOME",
          "ANDROID_USER_HOME", "XDG_CACHE_HOME"}) {
      unsetenv(name);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  Path at(std::string_view rel) const { return path_join(root_, rel); }

  Path root_;
  Path home_;
};

// HOME names a link: home resolves to the real folder, the caches folder keeps the link's
// spelling, and avd_home is built from the resolved home.
TEST_F(EnvPathsTest, HomeIsCanonicalCachesDirIsNot) {
  fs::create_directory(at("real"));
  fs::create_directory_symlink(at("real"), at("link"));
  setenv("HOME", at("link").c_str(), 1);
  const EnvPaths paths = detect_env_paths();
  EXPECT_EQ(paths.home, at("real"));
  const char* caches = kCurrentPlatform == Platform::kLinux
                           ? "link/.cache"
                           : "link/Library/Caches";
  EXPECT_EQ(paths.caches_dir, at(caches));
  EXPECT_EQ(paths.avd_home, at("real/.android/avd"));
  EXPECT_TRUE(paths.find_simulators);
}

// A missing folder cannot be resolved, so value_or keeps HOME as given; path_inside leaves the
// platform's caches suffix open.
TEST_F(EnvPathsTest, MissingHomeFolderIsUsedAsGiven) {
  setenv("HOME", at("missing").c_str(), 1);
  const EnvPaths paths = detect_env_paths();
  EXPECT_EQ(paths.home, at("missing"));
  EXPECT_EQ(paths.avd_home, at("missing/.android/avd"));
  EXPECT_EQ(paths.android_sdk, std::nullopt);
  EXPECT_TRUE(path_inside(paths.caches_dir, at("missing")));
}

TEST_F(EnvPathsTest, UnsetOrEmptyHomeFallsBackToUserDatabase) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  // Treated the same way detect_env_paths treats the database home: resolved when possible, else
  // as given.
  const Path expected = canonical_path(pw->pw_dir).value_or(pw->pw_dir);
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value == nullptr ? "unset" : "empty");
    set_env("HOME", value);
    EXPECT_EQ(detect_env_paths().home, expected);
  }
}

// The system's suggested buffer is only a start: an entry with a long comment
// field does not fit in it, and its home must be found all the same.
TEST_F(EnvPathsTest, UserDatabaseEntryLargerThanTheFirstBuffer) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  // Buffers of 1 and 16 bytes are too small for any entry, so getpwuid_r reports ERANGE and the
  // size doubles (1, 2, 4, ...) until the entry fits. The result is compared unresolved because
  // user_database_home does not resolve it.
  for (size_t first_buffer : {size_t{1}, size_t{16}}) {
    SCOPED_TRACE(first_buffer);
    EXPECT_EQ(user_database_home(first_buffer), Path(pw->pw_dir));
  }
}

TEST_F(EnvPathsTest, XdgCacheHomeCountsOnlyWhenAbsolute) {
  if (kCurrentPlatform != Platform::kLinux) GTEST_SKIP() << "Linux only";
  struct Case {
    const char* value;
    Path expected;
  };
  const Case cases[] = {
      {"/var/xc", "/var/xc"},
      {"xc", path_join(home_, ".cache")},
      {"", path_join(home_, ".cache")},
      {nullptr, path_join(home_, ".cache")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    set_env("XDG_CACHE_HOME", c.value);
    EXPECT_EQ(detect_env_paths().caches_dir, c.expected);
  }
}

enum class Kind { kFolder, kFile, kLink };
struct Entry {
  Kind kind;
  const char* path;                   // under the temp folder
  const char* link_target = nullptr;  // under the temp folder
};

struct SdkCase {
  const char* label;
  const char* android_home;
  const char* sdk_root;
  std::vector<Entry> layout;
  const char* expected;  // under the temp folder unless absolute; null: none
};

// Cases follow the lookup order. ANDROID_HOME comes first, then ANDROID_SDK_ROOT, and both are
// returned without checking that they exist. After that come the three candidates, where only a
// folder or a link to one counts.
TEST_F(EnvPathsTest, AndroidSdk) {
  const SdkCase cases[] = {
      {"ANDROID_HOME used though missing", "/opt/a", nullptr, {}, "/opt/a"},
      {"ANDROID_HOME first", "/opt/a", "/opt/b", {}, "/opt/a"},
      {"empty ANDROID_HOME, defaults not looked at",
       "",
       "/opt/sdk",
       {{Kind::kFolder, "home/Android/Sdk"}},
       "/opt/sdk"},
      {"both empty count as unset",
       "",
       "",
       {{Kind::kFolder, "home/Android/Sdk"}},
       "home/Android/Sdk"},
      {"Library candidate first",
       nullptr,
       nullptr,
       {{Kind::kFolder, "home/Library/Android/sdk"},
        {Kind::kFolder, "home/Android/Sdk"}},
       "home/Library/Android/sdk"},
      {"plain file skipped",
       nullptr,
       nullptr,
       {{Kind::kFolder, "home/Library/Android"},
        {Kind::kFile, "home/Library/Android/sdk"},
        {Kind::kFolder, "home/Android/Sdk"}},
       "home/Android/Sdk"},
      {"link to a folder counts",
       nullptr,
       nullptr,
       {{Kind::kFolder, "elsewhere"},
        {Kind::kFolder, "home/Android"},
        {Kind::kLink, "home/Android/Sdk", "elsewhere"}},
       "home/Android/Sdk"},
      {"broken link does not count",
       nullptr,
       nullptr,
       {{Kind::kFolder, "home/Android"},
        {Kind::kLink, "home/Android/Sdk", "nothing"}},
       nullptr},
      {"no candidate", nullptr, nullptr, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Cases share the fixture, so the home and the link target are rebuilt empty before each
    // layout.
    fs::remove_all(home_);
    fs::remove_all(at("elsewhere"));
    fs::create_directory(home_);
    for (const Entry& e : c.layout) {
      // Only folder entries get their parents made; file and link entries rely on a folder entry
      // listed before them.
      if (e.kind == Kind::kFolder) fs::create_directories(at(e.path));
      if (e.kind == Kind::kFile) std::ofstream(at(e.path)) << "x";
      if (e.kind == Kind::kLink)
        fs::create_symlink(at(e.link_target), at(e.path));
    }
    set_env("ANDROID_HOME", c.android_home);
    set_env("ANDROID_SDK_ROOT", c.sdk_root);
    const auto sdk = detect_env_paths().android_sdk;
    if (c.expected == nullptr) {
      EXPECT_EQ(sdk, std::nullopt);
    } else {
      EXPECT_EQ(sdk, c.expected[0] == '/' ? Path(c.expected) : at(c.expected));
    }
  }
}

// The third candidate sits beside the caches folder and keeps its "..".
TEST_F(EnvPathsTest, AndroidSdkBesideCachesDirKeepsDotDot) {
  // XDG_CACHE_HOME places the caches folder only on Linux; the expected path keeps "cache/.."
  // unnormalized, as find_android_sdk builds it.
  if (kCurrentPlatform != Platform::kLinux) GTEST_SKIP() << "Linux only";
  fs::create_directories(at("xdg/cache"));
  fs::create_directories(at("xdg/Android/Sdk"));
  setenv("XDG_CACHE_HOME", at("xdg/cache").c_str(), 1);
  EXPECT_EQ(detect_env_paths().android_sdk, at("xdg/cache/../Android/Sdk"));
}

TEST_F(EnvPathsTest, AvdHome) {
  struct Case {
    const char* avd_home;
    const char* user_home;
    Path expected;
  };
  // The "/x/" and "/x" cases both expect "/x/avd", so a trailing slash in ANDROID_USER_HOME must
  // not double.
  const Case cases[] = {
      {"/a", "/u", "/a"},
      {"", "/x/", "/x/avd"},
      {nullptr, "/x", "/x/avd"},
      {"", "", path_join(home_, ".android/avd")},
      {nullptr, nullptr, path_join(home_, ".android/avd")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.avd_home ? c.avd_home : "(unset)") + " " +
                 (c.user_home ? c.user_home : "(unset)"));
    set_env("ANDROID_AVD_HOME", c.avd_home);
    set_env("ANDROID_USER_HOME", c.user_home);
    EXPECT_EQ(detect_env_paths().avd_home, c.expected);
  }
}

// A uid without a passwd entry, so the user database has no home for it.
uid_t unused_uid() {
  // The search starts at this uid and steps up until getpwuid finds no entry.
  uid_t uid = 54321;
  while (getpwuid(uid) != nullptr) ++uid;
  return uid;
}

void become(uid_t uid) {
  // Groups and gid are dropped before setuid, since a process that has given up root can no longer
  // change them. Any failure exits with 3, so it cannot pass as the expected status 1.
  if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) {
    _exit(3);
  }
}

// EXPECT_EXIT runs the block in a child process. Reaching _exit(0) would mean detect_env_paths
// returned, so only an immediate end with status 1 and the message on standard error passes.
TEST(EnvPathsDeathTest, NoHomeEndsWithStatusOneWithoutUnwinding) {
  const uid_t uid = unused_uid();
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(home == nullptr ? "HOME unset" : "HOME empty");
    EXPECT_EXIT(
        {
          become(uid);
          set_env("HOME", home);
          detect_env_paths();
          _exit(0);
        },
        ::testing::ExitedWithCode(1), "no home directory");
  }
}

}  // namespace
}  // namespace vantrel
