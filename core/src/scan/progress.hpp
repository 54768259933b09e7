// Turns the scan's counters into throttled ScanProgress reports: at most one
// ordinary report per 100 ms, plus a forced one at every phase change.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "lib/records.hpp"

namespace vantrel {

using ProgressCallback = std::function<void(const ScanProgress&)>;
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

struct ProgressReporter {
  // `clock` is injected by tests; the default reads steady_clock.
  explicit ProgressReporter(ProgressCallback callback,
                            MonotonicClock clock = nullptr);

  ProgressCallback callback;
  MonotonicClock clock;
  std::mutex last_report_lock;
  std::chrono::steady_clock::time_point last_report;  // by last_report_lock
  std::mutex phase_lock;
  ScanPhase phase = ScanPhase::kProjects;  // by phase_lock

  // Changed with relaxed atomic adds by their owners.
  std::atomic<uint64_t> folders{0};
  std::atomic<uint64_t> found{0};
  std::atomic<uint64_t> measured{0};
  std::atomic<uint64_t> to_measure{0};
};

// `current` is a path or text; it is shown lossily converted.
void report_progress(ProgressReporter& reporter, std::string_view current,
                     bool force);
void set_scan_phase(ProgressReporter& reporter, ScanPhase phase);

}  // namespace vantrel
