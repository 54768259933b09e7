// The repository a folder belongs to, found by looking for ".git" upwards.
#pragma once

#include <optional>

#include "lib/records.hpp"

namespace vantrel {

// The nearest of `folder` and its ancestors that holds an entry ".git" of
// any type (a file as in worktrees counts; a dangling link does not). At
// most 8 folders are tested: the folder and 7 ancestors.
std::optional<Path> find_git_root(const Path& folder);

}  // namespace vantrel
