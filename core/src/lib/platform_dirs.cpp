/*
 * Implements the folder rules as pure functions of a DirEnv snapshot and a Platform, plus the two
 * environment readers used to fill such a snapshot. The configuration folder falls back from the
 * override, to a home-based folder, to a Vantrel folder under the folder temp_dir_from picks. The
 * caches folder falls back to the caller's canonical home instead of the temporary folder.
 */
#include "lib/platform_dirs.hpp"

#include <stdlib.h>

#include "lib/paths.hpp"

namespace vantrel {

namespace {

constexpr const char* kAppFolder = "Vantrel";

// XDG variables count only when they hold an absolute path.
std::optional<Path> absolute(const std::optional<std::string>& value) {
  // Only a non-empty value starting with '/' passes: "/xdg" is kept, while "xdg" and "" fall
  // through to the home rule.
  if (value && !value->empty() && (*value)[0] == '/') return *value;
  return std::nullopt;
}

}  // namespace

// A set but empty variable gives "" rather than none, so an empty VANTREL_CONFIG_DIR reaches
// config_dir_from as an override.
std::optional<std::string> env_var(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> env_var_nonempty(const char* name) {
  auto value = env_var(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

Path temp_dir_from(const DirEnv& env, Platform platform) {
  if (env.tmpdir && !env.tmpdir->empty()) return *env.tmpdir;
  if (platform == Platform::kMacos && env.user_temp_dir &&
      !env.user_temp_dir->empty()) {
    return *env.user_temp_dir;
  }
  return "/tmp";
}

Path config_dir_from(const DirEnv& env, Platform platform) {
  // The override is used as given, even "" or "/c/", with no folder name appended.
  if (env.config_dir_override) return *env.config_dir_override;
  if (platform == Platform::kLinux) {
    if (auto xdg = absolute(env.xdg_config_home)) {
      return path_join(*xdg, kAppFolder);
    }
    if (env.home) return path_join(*env.home, ".config/Vantrel");
  } else if (env.home) {
    return path_join(*env.home, "Library/Application Support/Vantrel");
  }
  return path_join(temp_dir_from(env, platform), kAppFolder);
}

Path caches_dir_from(const DirEnv& env, const Path& canonical_home,
                     Platform platform) {
  if (platform == Platform::kLinux) {
    if (auto xdg = absolute(env.xdg_cache_home)) return *xdg;
    if (env.home) return path_join(*env.home, ".cache");
  } else if (env.home) {
    return path_join(*env.home, "Library/Caches");
  }
  return path_join(canonical_home, ".cache");
}

}  // namespace vantrel
