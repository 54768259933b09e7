#include "lib/env_paths.hpp"
#include "lib/platform_dirs.hpp"

namespace vantrel {

// Linux has no per-user temporary folder to ask the system for.
DirEnv read_dir_env() {
  DirEnv env;
  env.config_dir_override = env_var("VANTREL_CONFIG_DIR");
  env.home = home_lookup();
  env.xdg_config_home = env_var("XDG_CONFIG_HOME");
  env.xdg_cache_home = env_var("XDG_CACHE_HOME");
  if (!env.home) env.tmpdir = env_var("TMPDIR");
  return env;
}

}  // namespace vantrel
