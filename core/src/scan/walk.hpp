// The parallel folder walk of the projects phase: every subfolder of the
// roots tested against the project rules, matches recorded, never entered.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "lib/records.hpp"
#include "scan/progress.hpp"
#include "scan/project_rules.hpp"
#include "scan/scan_pool.hpp"

namespace vantrel {

// The unreadable list names only the first folders whose listing failed.
inline constexpr std::size_t kMaxUnreadableListed = 200;

// Shared by every walk task of one scan.
struct WalkContext {
  WalkContext(const Path& home, const std::vector<Path>& protected_paths,
              const std::atomic<bool>& cancel, ProgressReporter& progress);

  const Path& home;
  const std::vector<Path>& protected_paths;
  const std::atomic<bool>& cancel;
  ProgressReporter& progress;

  std::mutex candidates_lock;
  std::vector<ProjectCandidate> candidates;  // by candidates_lock
  std::mutex unreadable_lock;
  std::vector<Path> unreadable;  // by unreadable_lock; valid UTF-8 only
  std::atomic<uint64_t> unreadable_count{0};

  // Split once per walk, compared with each listed folder's components.
  std::vector<std::string_view> home_components;
  std::vector<std::vector<std::string_view>> protected_components;
};

// Lists each root in order on the calling thread, spawns the subfolders
// into one scope on `pool` and returns when every task has ended.
void walk_roots(const std::vector<Path>& roots, WalkContext& context,
                ScanPool& pool);

// Lists one folder (a root has depth 0), records its candidates and spawns
// a task per subfolder to descend. Reads the cancel flag first.
void walk_dir(WalkContext& context, TaskScope& scope, Path folder,
              uint32_t depth);

// Names never walked into, wherever they are met.
bool is_always_skipped_name(std::string_view name);
// Names not walked into when met in the home folder itself.
bool is_home_level_name(std::string_view name);

}  // namespace vantrel
