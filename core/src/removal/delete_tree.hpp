// Permanent deletion that never follows a symbolic link: every step is taken
// relative to an open folder, from "/" down, and the entry is checked to be
// the very one the safety tests looked at before anything is deleted.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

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

enum class TreeOutcome {
  kDone,     // deleted (or, for check_entry, still the same entry)
  kGone,     // the path no longer exists
  kChanged,  // a link or another entry stands where the tested one was
  kMounted,  // another mount is in the way, at `where`
  kFailed,   // a system error, in `err`
};

struct TreeResult {
  TreeOutcome outcome = TreeOutcome::kDone;
  int err = 0;  // kFailed; for kChanged, ELOOP or ENOTDIR when a folder
                // was expected and a link (or a file) was met
  Path where;   // kMounted: the mount point met
};

// How a deletion ended, and how many entries it removed on the way.
struct Deletion {
  TreeResult result;
  uint64_t removed = 0;
};

// Deletes the entry at `path`, a folder with its whole content depth first,
// links inside it as links. Nothing is deleted when `path` is no longer
// `expected` or a folder on the way to it is a link (kChanged) or missing
// (kGone). Before each folder is entered or removed, and every few files,
// the folders from "/" down to the one at work are checked to stand where
// they stood, and before each file the entry at `path`; so a tree moved or
// swapped meanwhile (into a trash, for a link) loses nothing more, or a few
// files when a folder above the entry moved: kChanged, as for a link met
// where a folder was listed or an emptied folder no longer under its name. A
// folder of another mount than the entry's parent is never entered or removed:
// it stops the deletion with kMounted, as does an entry that is a mount point
// itself. Stops at the first error. Holds a bounded number of descriptors
// however deep the tree and the path to it are.
Deletion delete_tree(const Path& path, const EntryId& expected);

// The folder holding an entry, opened from "/" through real folders only.
struct EntryParent {
  TreeResult result;  // kDone when `fd` holds the tested entry as `name`
  UniqueFd fd;        // search permission only; for the *at calls
  std::string name;
  bool folder = false;
};

// Opens the parent of `path` and checks that its entry `name` is
// `expected` and lies on the parent's mount (else kChanged, kGone,
// kMounted or kFailed).
EntryParent open_entry_parent(const Path& path, const EntryId& expected);

// Whether `path`, reached from "/" through real folders only, still names
// `expected` (kDone), is gone, or changed.
TreeResult check_entry(const Path& path, const EntryId& expected);

// Adds owner read, write and search permission (0o700) to every folder of
// the tree at `path`, provided that entry is still `expected`, that can be
// reached without following a link or entering another mount, each change
// made on the folder opened and checked. Stops when the tree no longer
// stands at `path`; other errors only skip the folder they concern.
void grant_owner_access(const Path& path, const EntryId& expected);

}  // namespace vantrel
