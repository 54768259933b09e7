// Environment paths, resolved once at start-up and lent to every engine call.
#pragma once

#include <optional>

#include "lib/platform.hpp"
#include "lib/records.hpp"

namespace vantrel {

struct EnvPaths {
  Path home;        // canonical
  Path caches_dir;  // built from the unresolved home
  Path avd_home;
  std::optional<Path> android_sdk;
  bool find_simulators = true;
};

// HOME when set and not empty, else the user database's home when not
// empty, else none. Never resolved.
std::optional<Path> home_lookup();

// Writes "no home directory" to standard error and aborts without a home.
EnvPaths detect_env_paths();

}  // namespace vantrel
