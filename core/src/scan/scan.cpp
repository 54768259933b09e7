/*
 * Runs one whole scan: the given roots are checked and cut down to outer folders, a walk on the
 * pool finds project leftovers, cache and device items are added unless the scan is already
 * cancelled, ignored ids are dropped, and every pending item is measured in parallel before
 * filtering and sorting. Phases are announced on the reporter as projects, caches, devices,
 * measuring and done, with caches and devices left out on cancel. One ScanPool serves both the
 * walk and the measuring. The walk's unreadable count and the measuring's are added into the one
 * scan total.
 */
#include "scan/scan.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_set>
#include <utility>

#include "lib/paths.hpp"
#include "scan/avd.hpp"
#include "scan/caches.hpp"
#include "scan/measure.hpp"
#include "scan/pending_item.hpp"
#include "scan/project_rules.hpp"
#include "scan/scan_pool.hpp"
#include "scan/simulators.hpp"
#include "scan/walk.hpp"

namespace vantrel {
namespace {

// Whole seconds since the Unix epoch; 0 for a clock set before it.
int64_t wall_clock_secs() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  int64_t secs =
      std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before the epoch gives a negative count; clamping keeps started_at and finished_at
  // non-negative.
  return secs < 0 ? 0 : secs;
}

std::string not_found_warning(const Path& root) {
  return "Folder not found: " + lossy_text(root) +
         " \u2014 is the drive connected?";
}

std::string whole_disk_warning(const Path& canonical) {
  return "Skipped " + lossy_text(canonical) +
         ": choose a more specific folder than a whole disk.";
}

// Each root ends as exactly one warning or one accepted canonical path.
std::vector<Path> accept_roots(const std::vector<Path>& roots,
                               std::vector<std::string>& warnings) {
  std::vector<Path> accepted;
  for (const Path& root : roots) {
    std::optional<Path> canonical = canonical_path(root);
    if (!canonical) {
      warnings.push_back(not_found_warning(root));
    } else if (!is_specific_folder(*canonical)) {
      warnings.push_back(whole_disk_warning(*canonical));
    } else if (!is_folder_following_links(*canonical)) {
      warnings.push_back(not_found_warning(root));
    } else {
      accepted.push_back(std::move(*canonical));
    }
  }
  return accepted;
}

// The accepted roots without those inside another, each path once.
std::vector<Path> distinct_outer_roots(const std::vector<Path>& accepted) {
  std::vector<Path> outer;
  for (const Path& root : accepted) {
    // Strictly inside means a root never counts as nested in an equal copy of itself; duplicates
    // are removed by the seen check instead. Trace for /a, /a/b, /a: the first /a is kept, /a/b is
    // nested in /a, and the second /a is already seen, giving just /a.
    bool nested = std::any_of(
        accepted.begin(), accepted.end(),
        [&](const Path& other) { return path_strictly_inside(root, other); });
    bool seen = std::any_of(outer.begin(), outer.end(), [&](const Path& kept) {
      return same_path(kept, root);
    });
    if (!nested && !seen) outer.push_back(root);
  }
  return outer;
}

// A root reached through a link may resolve to a name that is not UTF-8.
// Such a path cannot be written to JSON and would make the whole scan
// unwritable; it is still walked (nothing under it can be reported either).
std::vector<Path> listable_roots(const std::vector<Path>& walked) {
  std::vector<Path> listed;
  for (const Path& root : walked) {
    if (is_valid_utf8(root)) listed.push_back(root);
  }
  return listed;
}

// Owned copies of what the walk context gathered, moved out once the walk has finished.
struct WalkResult {
  std::vector<ProjectCandidate> candidates;
  std::vector<Path> unreadable;
  uint64_t unreadable_count = 0;
};

WalkResult walk_projects(const EnvPaths& env, const std::vector<Path>& roots,
                         const std::atomic<bool>& cancel,
                         ProgressReporter& reporter, ScanPool& pool) {
  const std::vector<Path> protected_list = protected_paths(env);
  WalkContext context(env.home, protected_list, cancel, reporter);
  {
    // The walk itself runs on a pool thread; this thread only waits.
    TaskScope entry(pool);
    // The lambda captures roots, context and pool by reference, so wait must return before this
    // block closes and before context is read below.
    entry.spawn([&] { walk_roots(roots, context, pool); });
    entry.wait();
  }
  WalkResult result;
  result.candidates = std::move(context.candidates);
  result.unreadable = std::move(context.unreadable);
  // The count is atomic because walk tasks add to it; it is read once the walk is over.
  result.unreadable_count = context.unreadable_count.load();
  return result;
}

void append(std::vector<PendingItem>& to, std::vector<PendingItem> from) {
  for (PendingItem& p : from) to.push_back(std::move(p));
}

void drop_ignored(std::vector<PendingItem>& pending,
                  const std::vector<std::string>& ignored) {
  // An empty list skips building the set; an ignored id that matches no pending item simply
  // removes nothing.
  if (ignored.empty()) return;
  const std::unordered_set<std::string> ids(ignored.begin(), ignored.end());
  std::erase_if(pending,
                [&](const PendingItem& p) { return ids.contains(p.item.id); });
}

std::vector<Item> measure_all(std::vector<PendingItem> pending,
                              MeasureContext& context, ScanPool& pool) {
  // Sized up front so each task writes only its own slot i; the result keeps the pending order,
  // which the stable sort later keeps for equal sizes.
  std::vector<Item> items(pending.size());
  TaskScope scope(pool);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    // i is captured by value because the loop variable moves on; pending, items and context are
    // captured by reference and stay alive until wait returns.
    scope.spawn(
        [&, i] { items[i] = measure_item(std::move(pending[i]), context); });
  }
  scope.wait();
  return items;
}

}  // namespace

std::vector<Item> reportable_items(std::vector<Item> items) {
  // Size is filtered first: an item measured below the threshold is still counted as measured,
  // then dropped here.
  std::erase_if(items, [](const Item& i) { return i.bytes < kMinItemBytes; });
  std::erase_if(items, [](const Item& i) { return !is_valid_utf8(i.path); });
  // Stable with a strict greater-than, so equal sizes keep measuring order: projects, then caches,
  // then devices.
  std::stable_sort(
      items.begin(), items.end(),
      [](const Item& a, const Item& b) { return a.bytes > b.bytes; });
  return items;
}

Scan run_scan(const EnvPaths& env, const std::vector<Path>& roots,
              const std::vector<std::string>& ignored,
              const std::atomic<bool>& cancel,
              const ProgressCallback& progress) {
  Scan scan;
  scan.started_at = wall_clock_secs();
  ProgressReporter reporter(progress);
  ScanPool pool(ScanPool::default_size());

  // accept_roots writes one warning per refused root straight into the scan.
  const std::vector<Path> walked =
      distinct_outer_roots(accept_roots(roots, scan.warnings));
  set_scan_phase(reporter, ScanPhase::kProjects);
  WalkResult walk = walk_projects(env, walked, cancel, reporter, pool);

  std::vector<PendingItem> pending;
  // The reserve covers only the project items; the caches and devices appended later grow the
  // vector further.
  pending.reserve(walk.candidates.size());
  for (const ProjectCandidate& candidate : walk.candidates) {
    pending.push_back(project_item(candidate, env.home));
  }
  // Checked once, after the walk: a cancel arriving during the caches or devices phase does not
  // stop them here.
  if (!cancel.load(std::memory_order_relaxed)) {
    set_scan_phase(reporter, ScanPhase::kCaches);
    append(pending, cache_items(env));
    set_scan_phase(reporter, ScanPhase::kDevices);
    append(pending, avd_items(env));
    append(pending, simulator_items(env));
  }
  // Ignored items are removed before to_measure is set, so the count covers only what will be
  // measured.
  drop_ignored(pending, ignored);

  reporter.to_measure.store(pending.size(), std::memory_order_relaxed);
  set_scan_phase(reporter, ScanPhase::kMeasuring);
  // Collects what measuring could not read; it is added to the walk's count below.
  std::atomic<uint64_t> measure_unreadable{0};
  MeasureContext measure_context{cancel, measure_unreadable, reporter};
  scan.items =
      reportable_items(measure_all(std::move(pending), measure_context, pool));
  set_scan_phase(reporter, ScanPhase::kDone);

  scan.finished_at = wall_clock_secs();
  // Roots that are not valid UTF-8 were walked but are left out of the listing.
  scan.roots = listable_roots(walked);
  scan.unreadable = std::move(walk.unreadable);
  scan.unreadable_count = walk.unreadable_count + measure_unreadable.load();
  // Reflects the flag at the end, so a cancel during measuring marks the scan cancelled while
  // still returning the items measured.
  scan.cancelled = cancel.load(std::memory_order_relaxed);
  return scan;
}

}  // namespace vantrel
