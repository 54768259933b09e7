// The scan: roots checked, the phases run in order, candidates measured,
// small ones dropped, the rest ordered largest first.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "lib/env_paths.hpp"
#include "lib/records.hpp"
#include "scan/progress.hpp"

namespace vantrel {

// Never fails; a cancelled scan returns with `cancelled` true.
Scan run_scan(const EnvPaths& env, const std::vector<Path>& roots,
              const std::vector<std::string>& ignored,
              const std::atomic<bool>& cancel,
              const ProgressCallback& progress);

}  // namespace vantrel
