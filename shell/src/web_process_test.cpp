#include "web_process.hpp"

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

TEST(ShellReloadGuard, OnlyAnEndRightAfterTheLastOneStopsTheReloads) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds after_last;
    bool reload;
  };
  // Each end comes `after_last` after the one before it.
  const Case cases[] = {
      {milliseconds(0), true},       // the first end of all
      {milliseconds(60'000), true},  // long after
      {milliseconds(9'999), false},  // at once
      {milliseconds(10'000), true},  // just late enough
      {milliseconds(1), false},
  };
  ReloadGuard guard;
  ReloadGuard::Clock::time_point now{};
  for (const Case& c : cases) {
    now += c.after_last;
    SCOPED_TRACE(c.after_last.count());
    EXPECT_EQ(guard.reload_after_end(now), c.reload);
  }
}

}  // namespace
}  // namespace vantrel::shell
