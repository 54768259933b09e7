#include "lib/env_paths.hpp"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace vantrel {

std::optional<Path> home_lookup() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return Path(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return Path(found->pw_dir);
  }
  return std::nullopt;
}

}  // namespace vantrel
