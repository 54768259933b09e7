#include "lib/env_paths.hpp"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <vector>

#include "lib/paths.hpp"
#include "lib/platform_dirs.hpp"
#include "lib/start_failure.hpp"

namespace vantrel {

namespace {

// Where an Android SDK usually lives when no variable names it, first wins.
struct SdkCandidate {
  enum Base { kHome, kCachesDir } base;
  std::string_view piece;
};

// The caches-relative one keeps its ".." so the path reads as built.
constexpr std::array<SdkCandidate, 3> kSdkCandidates = {{
    {SdkCandidate::kHome, "Library/Android/sdk"},
    {SdkCandidate::kHome, "Android/Sdk"},
    {SdkCandidate::kCachesDir, "../Android/Sdk"},
}};

std::optional<Path> find_android_sdk(const Path& home, const Path& caches_dir) {
  if (auto sdk = env_var_nonempty("ANDROID_HOME")) return sdk;
  if (auto sdk = env_var_nonempty("ANDROID_SDK_ROOT")) return sdk;
  for (const SdkCandidate& candidate : kSdkCandidates) {
    const Path& base =
        candidate.base == SdkCandidate::kHome ? home : caches_dir;
    Path path = path_join(base, candidate.piece);
    if (is_folder_following_links(path)) return path;
  }
  return std::nullopt;
}

Path find_avd_home(const Path& home) {
  if (auto dir = env_var_nonempty("ANDROID_AVD_HOME")) return *dir;
  if (auto dir = env_var_nonempty("ANDROID_USER_HOME")) {
    return path_join(*dir, "avd");
  }
  return path_join(home, ".android/avd");
}

}  // namespace

std::optional<Path> user_database_home(size_t first_buffer) {
  if (first_buffer == 0) {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    first_buffer = suggested > 0 ? static_cast<size_t>(suggested) : 16384;
  }
  // The suggestion is only a start (1024 bytes on glibc): an entry with a
  // long comment field needs more, and ERANGE asks for it.
  constexpr size_t kMaxBuffer = size_t{1} << 20;
  for (size_t size = first_buffer;; size *= 2) {
    std::vector<char> buf(size);
    passwd pw{};
    passwd* found = nullptr;
    const int err = getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found);
    if (err == ERANGE && size < kMaxBuffer) continue;
    if (err != 0 || found == nullptr || found->pw_dir == nullptr ||
        found->pw_dir[0] == '\0') {
      return std::nullopt;
    }
    return Path(found->pw_dir);
  }
}

std::optional<Path> home_lookup() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return Path(home);
  return user_database_home();
}

EnvPaths detect_env_paths() {
  const std::optional<Path> lookup = home_lookup();
  if (!lookup) end_start("no home directory");
  EnvPaths paths;
  paths.home = canonical_path(*lookup).value_or(*lookup);
  // A second lookup, so the caches folder keeps the home's unresolved form.
  paths.caches_dir = caches_dir_from(read_dir_env(), paths.home);
  paths.android_sdk = find_android_sdk(paths.home, paths.caches_dir);
  paths.avd_home = find_avd_home(paths.home);
  paths.find_simulators = true;
  return paths;
}

}  // namespace vantrel
