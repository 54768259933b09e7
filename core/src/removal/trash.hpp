// The platform's trash: the item is moved there whole, so the user can put
// it back with the file manager.
#pragma once

#include "lib/records.hpp"
#include "removal/delete_tree.hpp"
#include "removal/removal_outcome.hpp"

namespace vantrel {

// Moves the entry at the absolute `path` itself (a link is moved as a link,
// never its target) to the trash of its own file system, provided it is
// still the tested entry (`held` an open descriptor of it, or -1). `home`
// is the user's home folder. Nothing is deleted on failure; an entry left
// in the trash keeps its .trashinfo.
TrashEnd move_to_trash(const Path& path, const EntryId& tested,
                       const Path& home, int held);

}  // namespace vantrel
