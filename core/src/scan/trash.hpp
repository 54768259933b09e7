// The platform's Trash: the item is moved there whole, so the user can put
// it back with the file manager.
#pragma once

#include "lib/error.hpp"
#include "lib/records.hpp"

namespace vantrel {

// Moves the entry at the absolute `path` itself (a link is moved as a link,
// never its target) to the user's Trash. The failure text is the
// platform's own description of what went wrong.
Status move_to_trash(const Path& path);

}  // namespace vantrel
