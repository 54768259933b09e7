// Fresh looks at a path after a removal step no longer found the entry it
// tested: whether a link, another entry or nothing stands there now, looked
// at again for a moment, since a name being swapped has nothing at it at
// times.
#pragma once

#include <sys/stat.h>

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

// Fresh looks at the path where a step no longer found the tested entry: a
// link on it, another entry there or the entry back in its place (moved and
// returned), or nothing there. Nothing there is looked at
// again a few times, since a name being swapped passes through a moment
// with nothing at it, unless the folder it is missing from has not changed
// for a minute; still nothing, the entry counts as deleted unless
// `held` (an open descriptor of the tested entry, or -1) shows it still has
// a name elsewhere.
Settled settle_change(const Path& path, const EntryId& tested, int held);

// Opens the entry at `path` itself into `held` (no link followed, O_PATH
// where there is one) and reads its status from there, so the two concern
// one entry; a path found missing is looked at again as above. 0 or the
// errno.
int open_settled(const Path& path, UniqueFd& held, struct stat& status);

}  // namespace vantrel
