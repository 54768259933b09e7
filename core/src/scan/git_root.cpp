#include "scan/git_root.hpp"

#include <sys/stat.h>

#include "lib/paths.hpp"

namespace vantrel {

namespace {

constexpr int kMaxFoldersTested = 8;

}  // namespace

std::optional<Path> find_git_root(const Path& folder) {
  Path at = folder;
  for (int tested = 0; tested < kMaxFoldersTested && !at.empty(); ++tested) {
    // Followed on purpose: ".git" may be a link to the repository's folder,
    // and a link whose target is gone is no repository.
    struct stat st;
    if (stat(path_join(at, ".git").c_str(), &st) == 0) return at;
    at = path_parent(at);
  }
  return std::nullopt;
}

}  // namespace vantrel
