// The platform's trash: the item is moved there whole, so the user can put
// it back with the file manager.
#pragma once

#include <string>

#include "lib/records.hpp"
#include "scan/delete_tree.hpp"

namespace vantrel {

struct TrashResult {
  // kDone moved; kGone, kChanged and kMounted as for delete_tree; kFailed
  // with the platform's words in `reason` (also why no trash may be used
  // there). Nothing is deleted on failure.
  TreeOutcome outcome = TreeOutcome::kDone;
  std::string reason;
  Path where;  // kMounted: the mount point met, where it is now
  // kChanged: the item's own entry was replaced (by another entry or a
  // link), rather than a folder on its way being a link.
  bool replaced = false;
  // Where an entry stayed in the trash although the move failed (it could
  // not be put back); empty when nothing did.
  Path in_trash;
};

// Moves the entry at the absolute `path` itself (a link is moved as a link,
// never its target) to the trash of its own file system, provided it is
// still the tested entry. `home` is the user's home folder.
TrashResult move_to_trash(const Path& path, const EntryId& tested,
                          const Path& home);

}  // namespace vantrel
