// Removal of chosen items, each tested again before anything is touched.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/env_paths.hpp"
#include "lib/error.hpp"
#include "lib/records.hpp"
#include "removal/delete_tree.hpp"
#include "removal/removal_outcome.hpp"

namespace vantrel {

using CleanProgressCallback = std::function<void(uint64_t done, uint64_t total,
                                                 const std::string& current)>;

// Never fails as a whole: every item gets an outcome.
CleanResult remove_items(const std::vector<Item>& items, const EnvPaths& env,
                         const std::vector<Path>& roots, DeleteMode mode,
                         const std::atomic<bool>& cancel,
                         const CleanProgressCallback& progress);

// Runs `xcrun simctl args...` with both outputs captured and no time
// limit. The failure text is the first non-blank line of standard error.
Status simctl_delete(const std::vector<std::string>& args);

// Deletes one path for good, provided it is still the entry `tested` (from
// the tests' lstat; `held` an open descriptor of it, or -1). A path missing
// or replaced since the tests is gone, changed or moved, never removed; what
// another program deletes meanwhile counts as deleted; a permission failure
// is retried once after grant_owner_access; a mount met inside it stops the
// deletion. `removed` counts what went before a failure.
PermanentStep remove_permanently(const Path& path, const EntryId& tested,
                                 int held);

}  // namespace vantrel
