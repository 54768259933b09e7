// What a removal did, path by path: each path's step ends in exactly one of
// the ends below, holding what that end has to tell and nothing more. The
// one place where the tree functions' findings become a step's end, and
// where the texts the user reads are made from the ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/records.hpp"
#include "removal/delete_tree.hpp"

namespace vantrel {

// Why a trash folder is not used.
enum class TrashFault {
  kLink,
  kNotFolder,
  kOtherUser,
  kWritableByOthers,
  kOtherMount,  // another mount than the item's, where a move would copy
};

// Which folder of the trash, or on the way to it, the user's permissions
// keep from use.
enum class DeniedFolder {
  kTrashNotWritable,  // a trash folder (or its files/, info/) can't be written
  kTrashUnopenable,   // a trash folder can't be opened
  kNoRoom,     // a missing trash folder can't be made: its parent is read-only
  kOutOfReach  // a folder on the way to the trash can't be opened
};

// Why the desktop keeps no trash on a volume.
enum class TrashlessVolume {
  kSystemType,     // a file system only the system uses: tmpfs, proc, overlay
  kSystemMount,    // a system mount point or source: "/", "/var", "none"
  kSubfolder,      // a folder of a file system mounted on its own (bind mount)
  kNoTrashOption,  // mounted with the "x-gvfs-notrash" option
};

namespace ends {

// In both modes.
struct Gone {};         // the entry no longer exists, and the step took none
struct LinkOnPath {};   // a link at the path or where a folder of it was
struct Moved {};        // the entry or a folder of its path moved or replaced
struct MountedItem {};  // the entry is a mount point
struct HoldsMount {     // a mount point inside the entry
  Path mount;
};
struct Failed {  // a system error
  int err;
};

// Permanent mode.
struct Deleted {};      // the path went whole (some of it perhaps by another)
struct LinkInside {};   // a folder inside it became a link meanwhile
struct MovedInside {};  // a folder inside it was moved or replaced meanwhile
struct KeptFilling {};  // entries kept appearing in it meanwhile

// Trash mode.
struct Trashed {  // moved whole
  Path in_trash;  // empty where the platform does not tell
};
struct Replaced {};          // another entry at its name; nothing moved
struct ReplacementTrashed {  // what replaced it at the rename was moved
  Path in_trash;
};
struct TrashedWithMount {  // moved, but it is or holds the mount point `mount`
  Path in_trash;
  Path mount;
};
struct TakenUnchecked {  // what the rename took could not be looked at
  Path in_trash;
  int err;
};
struct ItemUnchecked {  // moved, but its mounts could not be told
  Path in_trash;
  int err;
};
struct TrashUnusable {  // the trash folder `folder` may not be used
  TrashFault fault;
  Path folder;
};
struct TrashDenied {  // the user's own permissions keep the trash from use
  DeniedFolder what;
  Path folder;
  bool deletable;  // the item's folder lets the user delete it permanently
};
struct NoVolumeTrash {  // the desktop keeps no trash on the mount
  TrashlessVolume volume;
  Path mount;           // its mount point
  std::string fs_type;  // its file-system type
};
struct TrashRemoved {  // the trash folder `folder` was removed during the move
  Path folder;
};
struct PlatformRefused {  // the platform's trash refused, in its own words
  std::string reason;
};

}  // namespace ends

// A step that could not reach the tested entry, in either mode.
using Unreached =
    std::variant<ends::Gone, ends::LinkOnPath, ends::Moved, ends::MountedItem,
                 ends::HoldsMount, ends::Failed>;

using PermanentEnd =
    std::variant<ends::Deleted, ends::Gone, ends::LinkOnPath, ends::Moved,
                 ends::MountedItem, ends::HoldsMount, ends::Failed,
                 ends::LinkInside, ends::MovedInside, ends::KeptFilling>;

using TrashEnd = std::variant<
    ends::Trashed, ends::Gone, ends::LinkOnPath, ends::Moved, ends::MountedItem,
    ends::HoldsMount, ends::Failed, ends::Replaced, ends::ReplacementTrashed,
    ends::TrashedWithMount, ends::TakenUnchecked, ends::ItemUnchecked,
    ends::TrashUnusable, ends::TrashDenied, ends::NoVolumeTrash,
    ends::TrashRemoved, ends::PlatformRefused>;

struct PermanentStep {
  PermanentEnd end;
  uint64_t removed = 0;  // entries the step deleted
};

// The removal of one item: one step per path tried, in the item's order;
// all but the last went whole.
using PermanentRemoval = std::vector<PermanentStep>;
using TrashRemoval = std::vector<TrashEnd>;
using RemovalOutcome = std::variant<PermanentRemoval, TrashRemoval>;

bool went_whole(const PermanentStep& step);
bool went_whole(const TrashEnd& step);
bool went_whole(const RemovalOutcome& outcome);

// Where what a trash step moved now is in the trash; none when nothing
// stayed there.
std::optional<Path> left_in_trash(const TrashEnd& step);

// How much of the item's first path (the one the scan measured) a removal
// took, for the bytes that count as gone.
namespace taken {
struct Whole {};
struct Nothing {};
struct Part {};   // deleted in part; the rest, if anywhere, at the path
struct InTrash {  // the tested entry is in the trash, though the step failed
  Path where;
};
}  // namespace taken
using Taken =
    std::variant<taken::Whole, taken::Nothing, taken::Part, taken::InTrash>;

Taken first_path_taken(const RemovalOutcome& outcome);

// The failure text of an outcome, none when every path went. Paths are
// shown as under `home`.
std::optional<std::string> removal_text(const RemovalOutcome& outcome,
                                        const Path& home);

// What one step's end says, without what earlier steps did; empty for an
// end that went whole.
std::string step_text(const PermanentEnd& end, const Path& home);
std::string step_text(const TrashEnd& end, const Path& home);

// How a step ends that found the tested entry no longer at its path, or
// could not reach it: from what the tree functions found and, where they no
// longer found the entry, fresh looks at the path (`held` an open
// descriptor of the tested entry, or -1).
Unreached unreached_end(const Blocked& blocked, const Path& path,
                        const EntryId& tested, int held);

// The fresh looks alone, for a path found no longer naming `tested`.
Unreached settled_end(const Path& path, const EntryId& tested, int held);

// How a permanent deletion of `path` ended: a tree another program deleted
// the rest of counts as removed, unless this deletion took none of it.
PermanentStep deletion_step(const Deletion& deletion, const Path& path,
                            const EntryId& tested, int held);

// The end for a mount point at `where`, the item's `path` or below it.
Unreached mount_end(const Path& where, const Path& path);

// The text of a system error as the removal reports it.
std::string io_error_message(int err);

}  // namespace vantrel
