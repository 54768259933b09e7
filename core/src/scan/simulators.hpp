// iOS simulators and simulator runtimes, through `xcrun simctl`.
#pragma once

#include <vector>

#include "lib/env_paths.hpp"
#include "scan/pending_item.hpp"

namespace vantrel {

// After the Android virtual devices in the devices phase.
std::vector<PendingItem> simulator_items(const EnvPaths& env);

}  // namespace vantrel
