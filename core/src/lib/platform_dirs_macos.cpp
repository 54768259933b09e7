#include <unistd.h>

#include "lib/env_paths.hpp"
#include "lib/platform_dirs.hpp"

namespace vantrel {

namespace {

// The per-user temporary folder that the system reports, if any.
std::optional<Path> darwin_user_temp_dir() {
  const size_t size = confstr(_CS_DARWIN_USER_TEMP_DIR, nullptr, 0);
  if (size <= 1) return std::nullopt;
  std::string buf(size, '\0');
  if (confstr(_CS_DARWIN_USER_TEMP_DIR, buf.data(), buf.size()) != size) {
    return std::nullopt;
  }
  buf.resize(size - 1);  // the terminating NUL
  return buf;
}

}  // namespace

DirEnv read_dir_env() {
  DirEnv env;
  env.config_dir_override = env_var("VANTREL_CONFIG_DIR");
  env.home = home_lookup();
  if (!env.home) {
    env.tmpdir = env_var("TMPDIR");
    if (!env.tmpdir || env.tmpdir->empty())
      env.user_temp_dir = darwin_user_temp_dir();
  }
  return env;
}

}  // namespace vantrel
