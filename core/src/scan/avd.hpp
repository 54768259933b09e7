// Android virtual devices.
#pragma once

#include <vector>

#include "lib/env_paths.hpp"
#include "scan/pending_item.hpp"

namespace vantrel {

// The first items of the devices phase.
std::vector<PendingItem> avd_items(const EnvPaths& env);

}  // namespace vantrel
