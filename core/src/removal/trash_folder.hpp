// Linux: the freedesktop.org trash folder an item may be moved to.
#pragma once

#include <cstdint>
#include <variant>

#include "lib/records.hpp"
#include "lib/unique_fd.hpp"
#include "removal/removal_outcome.hpp"

namespace vantrel {

// A trash's files/ and info/, opened.
struct TrashDir {
  UniqueFd files;
  UniqueFd info;
  Path top;         // the mount point of a volume's trash; empty for the home
  Path files_path;  // files/ as the user would reach it
  Path info_path;
};

// Why no trash may be used for the item: the end its step takes.
using NoTrash = std::variant<ends::TrashUnusable, ends::TrashDenied,
                             ends::NoVolumeTrash, ends::Failed>;

using TrashChoice = std::variant<TrashDir, NoTrash>;

// The trash for an entry on the mount `mount`, files/ and info/ made when
// missing: $XDG_DATA_HOME/Trash when it lies on that mount, else the
// volume's own. Never one on another mount, so nothing is ever copied.
TrashChoice trash_for_mount(const Path& home, uint64_t mount);

// Whether the user may delete entries of the open folder `fd` (write and
// search it), as a permanent deletion of an item in it needs.
bool entries_deletable(int fd);

}  // namespace vantrel
