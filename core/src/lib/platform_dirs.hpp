// The platform's own folders (configuration, user caches, temporary) as pure
// rules over what was read from the environment, so that the rules of every
// platform can be checked on any of them.
#pragma once

#include <optional>
#include <string>

#include "lib/platform.hpp"
#include "lib/records.hpp"

namespace vantrel {

// The variable's value when it is present in the environment (even empty).
std::optional<std::string> env_var(const char* name);
// The variable's value when it is present and not empty.
std::optional<std::string> env_var_nonempty(const char* name);

// What the folder rules depend on, read at the moment of the call.
struct DirEnv {
  std::optional<std::string> config_dir_override{};  // VANTREL_CONFIG_DIR
  std::optional<Path> home{};                        // home lookup, unresolved
  std::optional<std::string> xdg_config_home{};      // Linux only
  std::optional<std::string> xdg_cache_home{};       // Linux only
  // Read only when there is no home: only then is a temporary folder used.
  std::optional<std::string> tmpdir{};  // TMPDIR
  std::optional<Path> user_temp_dir{};  // macOS per-user temporary folder
};

// Implemented once per platform (platform_dirs_linux.cpp, _macos.cpp).
DirEnv read_dir_env();

// The configuration folder: the override unchanged, else under the home,
// else under the temporary folder.
Path config_dir_from(const DirEnv& env, Platform platform = kCurrentPlatform);

// The user caches folder, built from the unresolved home; ".cache" under
// `canonical_home` when the lookup found none.
Path caches_dir_from(const DirEnv& env, const Path& canonical_home,
                     Platform platform = kCurrentPlatform);

// The system's temporary folder.
Path temp_dir_from(const DirEnv& env, Platform platform = kCurrentPlatform);

}  // namespace vantrel
