/*
 * Drives ProgressReporter with a hand-moved clock and a callback that records every report. The
 * tests check the 100 ms boundary, that dropped reports neither reappear nor move the window, that
 * forced and phase reports restart it, what a phase report carries, the lossy display of current,
 * the default clock, and that callbacks from many threads never overlap or go back.
 */
#include "scan/progress.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// A reporter on a hand-moved clock that records every report.
struct Fixture {
  // Starts an hour in, so the constructor's one-second step back still lands after the clock's
  // epoch.
  TimePoint now = TimePoint() + std::chrono::hours(1);
  std::vector<ScanProgress> reports;
  ProgressReporter reporter{
      [this](const ScanProgress& p) { reports.push_back(p); },
      [this] { return now; }};
};

TEST(ProgressTest, FirstOrdinaryReportIsMade) {
  Fixture f;
  report_progress(f.reporter, "/a", false);
  ASSERT_EQ(f.reports.size(), 1u);
  EXPECT_EQ(f.reports[0].current, "/a");
  EXPECT_EQ(f.reports[0].phase, ScanPhase::kProjects);
}

// The drop test is a strict "less than", so a gap of exactly 100 ms makes the second report.
TEST(ProgressTest, ThrottleWindowIsOneHundredMilliseconds) {
  const struct {
    std::chrono::nanoseconds gap;
    bool second_made;
  } cases[] = {
      {milliseconds(99), false},
      {milliseconds(100) - std::chrono::nanoseconds(1), false},
      {milliseconds(100), true},
      {milliseconds(250), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap.count());
    Fixture f;
    report_progress(f.reporter, "/first", false);
    f.now += c.gap;
    report_progress(f.reporter, "/second", false);
    EXPECT_EQ(f.reports.size(), c.second_made ? 2u : 1u);
  }
}

TEST(ProgressTest, DroppedReportIsNotMadeUpAndDoesNotMoveTheWindow) {
  Fixture f;
  report_progress(f.reporter, "/1", false);
  f.now += milliseconds(60);
  report_progress(f.reporter, "/2", false);  // dropped
  f.now += milliseconds(40);                 // 100 ms after the first
  report_progress(f.reporter, "/3", false);
  ASSERT_EQ(f.reports.size(), 2u);
  EXPECT_EQ(f.reports[1].current, "/3");
}

// The forced report at 1 ms restarts the window, so /3 at 100 ms is only 99 ms after it and is
// dropped.
TEST(ProgressTest, ForcedReportsAreAlwaysMadeAndRestartTheWindow) {
  Fixture f;
  report_progress(f.reporter, "/1", false);
  f.now += milliseconds(1);
  report_progress(f.reporter, "/forced", true);
  f.now += milliseconds(99);  // 100 ms after the first, 99 after the forced
  report_progress(f.reporter, "/3", false);
  ASSERT_EQ(f.reports.size(), 2u);
  EXPECT_EQ(f.reports[1].current, "/forced");
}

// The phase report at 0 ms restarts the window: /a at 50 ms is dropped and /b at 100 ms is made.
TEST(ProgressTest, OrdinaryReportRightAfterAPhaseChangeIsDropped) {
  Fixture f;
  set_scan_phase(f.reporter, ScanPhase::kProjects);
  f.now += milliseconds(50);
  report_progress(f.reporter, "/a", false);
  f.now += milliseconds(50);
  report_progress(f.reporter, "/b", false);
  ASSERT_EQ(f.reports.size(), 2u);
  EXPECT_EQ(f.reports[1].current, "/b");
}

TEST(ProgressTest, PhaseReportCarriesEmptyCurrentAndTheCounters) {
  Fixture f;
  f.reporter.folders.fetch_add(7);
  f.reporter.found.fetch_add(3);
  report_progress(f.reporter, "/walked", false);
  f.reporter.to_measure.store(3);
  // Forced although the last report came at the same instant; it shows measured 0 and to_measure
  // 3, the done report measured 3.
  set_scan_phase(f.reporter, ScanPhase::kMeasuring);  // at once: still made
  f.reporter.measured.fetch_add(3);
  set_scan_phase(f.reporter, ScanPhase::kDone);

  ASSERT_EQ(f.reports.size(), 3u);
  EXPECT_EQ(f.reports[1],
            (ScanProgress{ScanPhase::kMeasuring, 7, 3, 0, 3, ""}));
  EXPECT_EQ(f.reports[2], (ScanProgress{ScanPhase::kDone, 7, 3, 3, 3, ""}));
  // Later ordinary reports carry the new phase.
  f.now += milliseconds(100);
  report_progress(f.reporter, "/x", false);
  EXPECT_EQ(f.reports.back().phase, ScanPhase::kDone);
}

TEST(ProgressTest, CurrentIsShownLossily) {
  Fixture f;
  // The length 7 is given so the string holds exactly these bytes, including the invalid one.
  report_progress(f.reporter,
                  std::string("/a\xff"
                              "b/\xc3\xa9",
                              7),
                  true);
  ASSERT_EQ(f.reports.size(), 1u);
  EXPECT_EQ(f.reports[0].current,
            "/a\xef\xbf\xbd"
            "b/\xc3\xa9");
}

TEST(ProgressTest, RealClockReporterWorksWithoutInjection) {
  std::vector<ScanProgress> reports;
  ProgressReporter reporter(
      [&](const ScanProgress& p) { reports.push_back(p); });
  report_progress(reporter, "/a", false);  // the window starts 1 s back
  EXPECT_EQ(reports.size(), 1u);
}

// Four threads each make 2000 reports, forcing every 100th, while thread 0 also changes the phase.
// inside catches two callbacks running at once; went_back catches a snapshot older than one
// already delivered.
TEST(ProgressTest, ReportsFromManyThreadsAreSerialAndNeverGoBack) {
  std::atomic<int> inside{0};
  bool overlapped = false;
  bool went_back = false;
  ScanProgress last;
  ProgressReporter reporter([&](const ScanProgress& p) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    if (p.folders < last.folders || p.measured < last.measured) {
      went_back = true;
    }
    last = p;
    inside.fetch_sub(1);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        reporter.folders.fetch_add(1, std::memory_order_relaxed);
        reporter.measured.fetch_add(1, std::memory_order_relaxed);
        report_progress(reporter, "/x", i % 100 == 0);
        if (t == 0 && i % 500 == 0)
          set_scan_phase(reporter, ScanPhase::kCaches);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(went_back);
}

}  // namespace
}  // namespace vantrel
