// Allocated size, file count and last use of the scan's candidates.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "lib/records.hpp"
#include "scan/pending_item.hpp"
#include "scan/progress.hpp"

namespace vantrel {

struct DirUsage {
  std::optional<int64_t> newest;
  uint64_t bytes = 0;
  uint64_t files = 0;
  uint64_t unreadable = 0;
  bool hard_links = false;
};

// Never follows a link; a multi-link file is counted once per call.
DirUsage measure_dir(const Path& folder, const std::atomic<bool>& cancel);

struct MeasureContext {
  const std::atomic<bool>& cancel;
  std::atomic<uint64_t>& unreadable;  // items that met unreadable entries
  ProgressReporter& reporter;
};

Item measure_item(PendingItem pending, MeasureContext& context);

// Whole Unix seconds of a file time; none when invalid or before 1970.
std::optional<int64_t> file_time_secs(int64_t seconds, int64_t nanoseconds);

}  // namespace vantrel
