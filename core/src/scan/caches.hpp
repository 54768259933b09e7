// Known cache locations of package managers and build tools.
#pragma once

#include <vector>

#include "lib/env_paths.hpp"
#include "scan/pending_item.hpp"

namespace vantrel {

// Folders the walk never enters and the removal never touches.
std::vector<Path> protected_paths(const EnvPaths& env);

// The caches phase, in the order of the rule table.
std::vector<PendingItem> cache_items(const EnvPaths& env);

}  // namespace vantrel
