// Removal of chosen items, each tested again before anything is touched.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/env_paths.hpp"
#include "lib/records.hpp"

namespace vantrel {

using CleanProgressCallback = std::function<void(
    uint64_t done, uint64_t total, const std::string& current)>;

// Never fails as a whole: every item gets an outcome.
CleanResult remove_items(const std::vector<Item>& items, const EnvPaths& env,
                         const std::vector<Path>& roots, DeleteMode mode,
                         const std::atomic<bool>& cancel,
                         const CleanProgressCallback& progress);

}  // namespace vantrel
