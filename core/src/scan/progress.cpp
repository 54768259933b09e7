/*
 * Implements the throttled reporter. report_progress drops an ordinary report that comes less than
 * 100 ms after the last one made. It then snapshots the counters and phase under both locks and
 * calls the callback while still holding them. set_scan_phase changes the phase and then forces a
 * report.
 */
#include "scan/progress.hpp"

#include <utility>

#include "lib/paths.hpp"

namespace vantrel {

namespace {

constexpr std::chrono::nanoseconds kReportInterval =
    std::chrono::milliseconds(100);

std::chrono::steady_clock::time_point steady_now() {
  return std::chrono::steady_clock::now();
}

}  // namespace

ProgressReporter::ProgressReporter(ProgressCallback callback_in,
                                   MonotonicClock clock_in)
    : callback(std::move(callback_in)),
      clock(clock_in ? std::move(clock_in) : MonotonicClock(steady_now)),
      // One second back, so a first ordinary report is never held back.
      last_report(clock() - std::chrono::seconds(1)) {}

void report_progress(ProgressReporter& reporter, std::string_view current,
                     bool force) {
  // last_report_lock is always taken before phase_lock, and set_scan_phase releases phase_lock
  // before coming here, so the two locks are never waited on in opposite order.
  std::lock_guard report_lock(reporter.last_report_lock);
  // A dropped report leaves last_report alone, so the window runs from the last report made: made
  // at 0 ms, dropped at 60, made at 100.
  if (!force && reporter.clock() - reporter.last_report < kReportInterval) {
    return;
  }
  reporter.last_report = reporter.clock();

  std::lock_guard phase_lock(reporter.phase_lock);
  ScanProgress snapshot;
  snapshot.phase = reporter.phase;
  snapshot.folders = reporter.folders.load(std::memory_order_relaxed);
  snapshot.found = reporter.found.load(std::memory_order_relaxed);
  snapshot.measured = reporter.measured.load(std::memory_order_relaxed);
  snapshot.to_measure = reporter.to_measure.load(std::memory_order_relaxed);
  snapshot.current = lossy_text(current);
  // Both locks stay held: the callback is never entered by two threads.
  if (reporter.callback) reporter.callback(snapshot);
}

void set_scan_phase(ProgressReporter& reporter, ScanPhase phase) {
  {
    std::lock_guard phase_lock(reporter.phase_lock);
    reporter.phase = phase;
  }
  report_progress(reporter, {}, true);
}

}  // namespace vantrel
