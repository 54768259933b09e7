// Fresh looks at a path after a removal step no longer found the entry it
// tested: whether a link, another entry or nothing stands there now, looked
// at again for a moment, since a name being swapped has nothing at it at
// times.
#pragma once

#include <sys/stat.h>

#include <chrono>

#include "lib/records.hpp"
#include "lib/unique_fd.hpp"
#include "removal/delete_tree.hpp"

namespace vantrel {

// What fresh looks at a path that no longer named the tested entry found.
enum class Settled {
  kLink,   // a link on the path
  kMoved,  // another entry there, the entry back in place, or it lives on
  kGone,   // nothing there, and the entry deleted
};

// One clean-up's allowance for the pauses between fresh looks, so that a
// list of items deleted since the scan costs about as much as one whose
// items are still there. Alive for the clean-up, it bounds every look made
// on its thread (a clean-up runs on one, so no step has to pass it on):
// four full series first, then one pause more for each 2 ms spent on other
// work. Once it is spent, a path found missing counts as missing after one
// look. Looks made with none alive are not bounded.
class LookBudget {
 public:
  LookBudget();
  ~LookBudget();
  LookBudget(const LookBudget&) = delete;
  LookBudget& operator=(const LookBudget&) = delete;

  // Sleeps for `length` when the allowance has room for one more pause;
  // false, at once, when it has none.
  bool pause(std::chrono::steady_clock::duration length);

 private:
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::duration paused_{};
  int pauses_ = 0;
  LookBudget* outer_;
};

// Fresh looks at the path where a step no longer found the tested entry: a
// link on it, another entry there or the entry back in its place (moved and
// returned), or nothing there. Nothing there is looked at again a few times,
// as the clean-up's LookBudget allows, since a name being swapped passes
// through a moment with nothing at it, unless the folder it is missing from
// has not changed for a minute; still nothing, the entry counts as deleted
// unless `held` (an open descriptor of the tested entry, or -1) shows it
// still has a name elsewhere.
Settled settle_change(const Path& path, const EntryId& tested, int held);

// Opens the entry at `path` itself into `held` (no link followed, O_PATH
// where there is one) and reads its status from there, so the two concern
// one entry; a path found missing is looked at again as above. 0 or the
// errno.
int open_settled(const Path& path, UniqueFd& held, struct stat& status);

}  // namespace vantrel
