// The scan: roots checked, the phases run in order, candidates measured,
// small ones dropped, the rest ordered largest first.
#pragma once

#include <atomic>
#include <cstdint>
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

// Items below this allocated size are not reported.
inline constexpr uint64_t kMinItemBytes = 1'000'000;

// The measured items as reported: those below kMinItemBytes dropped, then
// those whose path is not valid UTF-8, the rest largest first with equal
// sizes kept in their order.
std::vector<Item> reportable_items(std::vector<Item> items);

}  // namespace vantrel
