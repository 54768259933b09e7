/*
 * Checks the folder rules as pure functions over hand-built DirEnv values for both platforms, so
 * the Linux and macOS rules run on either host. It then checks the environment readers against the
 * real process environment. Each table row carries a label for SCOPED_TRACE, so a failing row
 * names itself. The last test leaves HOME, the XDG variables and TMPDIR set to its own values.
 */
#include "lib/platform_dirs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vantrel {
namespace {

constexpr auto kLinux = Platform::kLinux;
constexpr auto kMacos = Platform::kMacos;

// One row: a label, the platform to apply, the snapshot, and the exact path expected.
struct ConfigDirCase {
  const char* label;
  Platform platform;
  DirEnv env;
  const char* expected;
};

TEST(PlatformDirs, ConfigDirRules) {
  // The rows pin down edge cases: "/c/" and "" come back unchanged, "/xdg/" joins to
  // "/xdg/Vantrel" with a single slash, and Linux ignores user_temp_dir. On macOS, TMPDIR beats
  // user_temp_dir, an empty TMPDIR falls through to it, and with neither set the result is
  // "/tmp/Vantrel".
  const ConfigDirCase cases[] = {
      {"override wins",
       kLinux,
       {.config_dir_override = "/tmp/x",
        .home = "/home/a",
        .xdg_config_home = "/xdg"},
       "/tmp/x"},
      {"override kept empty",
       kMacos,
       {.config_dir_override = "", .home = "/Users/a"},
       ""},
      {"override kept with slash",
       kLinux,
       {.config_dir_override = "/c/"},
       "/c/"},
      {"linux xdg absolute",
       kLinux,
       {.home = "/home/a", .xdg_config_home = "/xdg/"},
       "/xdg/Vantrel"},
      {"linux xdg relative ignored",
       kLinux,
       {.home = "/home/a", .xdg_config_home = "xdg"},
       "/home/a/.config/Vantrel"},
      {"linux xdg empty ignored",
       kLinux,
       {.home = "/home/a", .xdg_config_home = ""},
       "/home/a/.config/Vantrel"},
      {"linux home", kLinux, {.home = "/home/a/"}, "/home/a/.config/Vantrel"},
      {"linux no home, TMPDIR", kLinux, {.tmpdir = "/var/t"}, "/var/t/Vantrel"},
      {"linux no home, no per-user temp",
       kLinux,
       {.user_temp_dir = "/var/folders/u"},
       "/tmp/Vantrel"},
      {"linux nothing", kLinux, {}, "/tmp/Vantrel"},
      {"macos home",
       kMacos,
       {.home = "/Users/a"},
       "/Users/a/Library/Application Support/Vantrel"},
      {"macos ignores xdg",
       kMacos,
       {.home = "/Users/a", .xdg_config_home = "/xdg"},
       "/Users/a/Library/Application Support/Vantrel"},
      {"macos no home, TMPDIR",
       kMacos,
       {.tmpdir = "/var/t/", .user_temp_dir = "/var/folders/u"},
       "/var/t/Vantrel"},
      {"macos no home, per-user temp",
       kMacos,
       {.user_temp_dir = "/var/folders/u/T/"},
       "/var/folders/u/T/Vantrel"},
      {"macos empty TMPDIR",
       kMacos,
       {.tmpdir = "", .user_temp_dir = "/var/folders/u"},
       "/var/folders/u/Vantrel"},
      {"macos nothing", kMacos, {}, "/tmp/Vantrel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The comparison is on the whole string, so any change in separators or folder names fails the
    // row.
    EXPECT_EQ(config_dir_from(c.env, c.platform), c.expected);
  }
}

struct CachesDirCase {
  const char* label;
  Platform platform;
  DirEnv env;
  const char* expected;
};

TEST(PlatformDirs, CachesDirRules) {
  // A home "/link/a" is used unresolved, while "/real/a" is reached only when the snapshot has no
  // home. An absolute XDG_CACHE_HOME wins on Linux even without a home, and is ignored on macOS.
  const CachesDirCase cases[] = {
      {"linux xdg absolute",
       kLinux,
       {.home = "/link/a", .xdg_cache_home = "/xc"},
       "/xc"},
      {"linux xdg relative",
       kLinux,
       {.home = "/link/a", .xdg_cache_home = "xc"},
       "/link/a/.cache"},
      {"linux xdg empty",
       kLinux,
       {.home = "/link/a", .xdg_cache_home = ""},
       "/link/a/.cache"},
      {"linux unresolved home", kLinux, {.home = "/link/a"}, "/link/a/.cache"},
      {"linux no second home", kLinux, {}, "/real/a/.cache"},
      {"linux no second home, xdg", kLinux, {.xdg_cache_home = "/xc"}, "/xc"},
      {"macos unresolved home",
       kMacos,
       {.home = "/link/a"},
       "/link/a/Library/Caches"},
      {"macos ignores xdg",
       kMacos,
       {.home = "/link/a", .xdg_cache_home = "/xc"},
       "/link/a/Library/Caches"},
      {"macos no second home", kMacos, {}, "/real/a/.cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every row gets the same canonical home, so "/real/a" in an expected path shows the fallback
    // was taken.
    EXPECT_EQ(caches_dir_from(c.env, "/real/a", c.platform), c.expected);
  }
}

TEST(PlatformDirs, EnvVarTellsEmptyFromUnset) {
  // Setting the variable to an empty string checks that env_var keeps "" while env_var_nonempty
  // drops it.
  setenv("VANTREL_TEST_VAR", "", 1);
  EXPECT_EQ(env_var("VANTREL_TEST_VAR"), "");
  EXPECT_EQ(env_var_nonempty("VANTREL_TEST_VAR"), std::nullopt);
  unsetenv("VANTREL_TEST_VAR");
  EXPECT_EQ(env_var("VANTREL_TEST_VAR"), std::nullopt);
}

// This platform's reader feeds the rules what the environment holds now.
TEST(PlatformDirs, ReaderTakesTheEnvironmentAsItIs) {
  // An empty override must come through as present and empty, not as absent.
  setenv("VANTREL_CONFIG_DIR", "", 1);
  setenv("HOME", "/h/a", 1);
  // A relative value is kept raw by the reader; it is the rules that reject it.
  setenv("XDG_CONFIG_HOME", "rel", 1);
  setenv("XDG_CACHE_HOME", "/xc", 1);
  setenv("TMPDIR", "/t", 1);
  DirEnv env = read_dir_env();
  EXPECT_EQ(env.config_dir_override, "");
  EXPECT_EQ(env.home, "/h/a");
  // Only the Linux reader fills the XDG fields, so they are checked only there.
  if (kCurrentPlatform == Platform::kLinux) {
    EXPECT_EQ(env.xdg_config_home, "rel");
    EXPECT_EQ(env.xdg_cache_home, "/xc");
  }
  EXPECT_EQ(env.tmpdir, std::nullopt);  // a home makes the temp folder moot
  unsetenv("VANTREL_CONFIG_DIR");
  // Once the variable is unset, the override reads as none rather than "".
  EXPECT_EQ(read_dir_env().config_dir_override, std::nullopt);
}

}  // namespace
}  // namespace vantrel
