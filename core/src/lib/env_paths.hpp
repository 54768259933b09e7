// Environment paths, resolved once at start-up and lent to every engine call.
#pragma once

#include <cstddef>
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

// The user database's home folder for the current user, none when it has
// none. `first_buffer` is the entry buffer tried first (0: the system's
// suggestion); a larger one follows whenever the entry does not fit.
std::optional<Path> user_database_home(size_t first_buffer = 0);

// Without a home, writes "no home directory" to standard error and ends the
// process with status 1 at once.
EnvPaths detect_env_paths();

}  // namespace vantrel
