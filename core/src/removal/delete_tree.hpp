// Permanent deletion that never follows a symbolic link: every step is taken
// relative to an open folder, from "/" down, and the entry is checked to be
// the very one the safety tests looked at before anything is deleted.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "lib/records.hpp"
#include "lib/unique_fd.hpp"

namespace vantrel {

// Which file system entry a path named when it was examined (lstat).
struct EntryId {
  uint64_t dev = 0;
  uint64_t ino = 0;
  bool operator==(const EntryId&) const = default;
};

EntryId entry_id(const struct stat& status);

// Whether `name` in the folder `dir_fd` is still the entry `id` (no link
// is followed; a failure to look counts as no).
bool names_entry(int dir_fd, const std::string& name, const EntryId& id);

// What the tree functions found, one struct per finding.
namespace tree {
struct Done {};        // deleted (or, for check_entry, still the same entry)
struct Gone {};        // nothing at the path, or a folder on the way missing
struct Changed {};     // another entry at the path, or a folder on the way to
                       // it no longer the one passed (or a file there)
struct LinkOnPath {};  // a link at the path or where a folder on the way was
struct Mounted {       // another mount in the way
  Path where;          // the mount point met
};
struct Failed {  // a system error; "not found" is never one
  int err;
};
// Met by the deletion inside the entry's tree.
struct DeletedByOther {};  // the entry itself deleted by another program
struct LinkInside {};      // a folder inside it swapped for a link
struct MovedInside {};     // a folder inside it moved away or replaced
struct KeptFilling {};     // entries kept appearing in an emptied folder
}  // namespace tree

// Why the tested entry could not be reached at its path.
using Blocked = std::variant<tree::Gone, tree::Changed, tree::LinkOnPath,
                             tree::Mounted, tree::Failed>;

// How a deletion ended, and how many entries it removed on the way.
using DeletionEnd =
    std::variant<tree::Done, tree::Gone, tree::Changed, tree::LinkOnPath,
                 tree::Mounted, tree::Failed, tree::DeletedByOther,
                 tree::LinkInside, tree::MovedInside, tree::KeptFilling>;

struct Deletion {
  DeletionEnd end;
  uint64_t removed = 0;
};

// Deletes the entry at `path`, a folder with its whole content depth first,
// links inside it as links. Nothing is deleted when `path` is no longer
// `expected` or a folder on the way to it is a link or missing. Before each
// folder is entered or removed, and every few files, the folders from "/"
// down to the one at work are checked to stand where they stood, and before
// each file the entry at `path`; so a tree moved or swapped meanwhile (into
// a trash, for a link) loses nothing more, or a few files when a folder
// above the entry moved. What another program deletes meanwhile counts as
// done: an entry or folder inside found missing, and the entry itself found
// deleted (DeletedByOther). A folder inside that is a link where a folder
// was listed, or that was moved away, stops it (LinkInside, MovedInside); an
// emptied folder found refilled is listed again a few times, then stops it
// (KeptFilling). A folder of another mount than the entry's parent is never
// entered or removed: it stops the deletion (Mounted), as does an entry that
// is a mount point itself. Stops at the first error. Holds a bounded number
// of descriptors however deep the tree and the path to it are.
Deletion delete_tree(const Path& path, const EntryId& expected);

// The folder holding an entry, opened from "/" through real folders only.
struct EntryParent {
  std::optional<Blocked> blocked;  // none when `fd` holds the entry as `name`
  UniqueFd fd;                     // search permission only; for *at calls
  std::string name;
};

// Opens the parent of `path` and checks that its entry `name` is
// `expected` and lies on the parent's mount.
EntryParent open_entry_parent(const Path& path, const EntryId& expected);

// Why `path`, reached from "/" through real folders only, no longer names
// `expected`; none when it still does.
std::optional<Blocked> check_entry(const Path& path, const EntryId& expected);

// Adds owner read, write and search permission (0o700) to every folder of
// the tree at `path`, provided that entry is still `expected`, that can be
// reached without following a link or entering another mount, each change
// made on the folder opened and checked. Stops when the tree no longer
// stands at `path`; other errors only skip the folder they concern.
void grant_owner_access(const Path& path, const EntryId& expected);

}  // namespace vantrel
