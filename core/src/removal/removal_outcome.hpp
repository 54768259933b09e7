// What a removal did, step by step (one step per path of an item), and the
// one place where the texts the user reads are made from it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/records.hpp"
#include "lib/unique_fd.hpp"
#include "removal/delete_tree.hpp"
#include "removal/mounts.hpp"

namespace vantrel {

// How a step ended. Every end but kDone leaves the path's entry where
// `in_trash` says (in its place when that is empty), minus the `removed`
// entries a permanent deletion took on the way.
enum class StepEnd {
  kDone,          // the path went whole: deleted, or moved to `in_trash`
  kGone,          // nothing stands at the path, and the entry was deleted
  kLinkOnPath,    // a link was found at the path or where a folder of it was
  kMoved,         // the entry or a folder of its path was moved or replaced
  kReplaced,      // another entry stood at the item's own name at the move
  kMounted,       // a mount point was seen at `mount`
  kNoTrash,       // no trash may be used there: `fault` of `folder`
  kTrashRemoved,  // the trash folder `folder` was removed during the move
  kFailed,        // the system error `err` at `step` (or the platform's words)
};

// Where in the step a system error came.
enum class Step {
  kReach,        // reaching the entry from "/"
  kTrashFolder,  // opening or making the trash folder
  kTrashInfo,    // writing the .trashinfo file
  kMove,         // the rename into the trash
  kInTrash,      // checking the entry in the trash after the rename
  kDelete,       // deleting the entry's tree
};

// Why a trash folder, or the volume's trash as a whole, is not used.
enum class TrashFault {
  kNone,
  kLink,
  kNotFolder,
  kOtherUser,
  kWritableByOthers,
  kNotWritable,    // the user cannot write it
  kUnopenable,     // the user cannot open it
  kNoRoom,         // not a trash folder: the one to hold it cannot be written
  kOutOfReach,     // not a trash folder: one on the way cannot be opened
  kNoVolumeTrash,  // the desktop keeps no trash on the mount: `volume`
};

struct StepOutcome {
  StepEnd end = StepEnd::kDone;
  Path path;             // the path the step was given
  uint64_t removed = 0;  // entries deleted on the way (permanent mode)
  // Where what the rename took now is in the trash; empty when nothing was
  // moved or it was put back. `item_in_trash` tells whether that is the
  // tested entry itself (not what replaced it).
  Path in_trash;
  bool item_in_trash = false;
  Path mount;  // kMounted: the mount point, where it is now
  // kNoTrash, kTrashRemoved: the trash folder, the folder at fault on the
  // way to it, or the mount.
  Path folder;
  TrashFault fault = TrashFault::kNone;
  // kNoTrash: the item's folder lets the user delete it permanently.
  bool deletable = false;
  VolumeKind volume = VolumeKind::kUser;  // kNoVolumeTrash
  std::string fs_type;                    // kNoVolumeTrash: the mount's type
  int err = 0;
  Step step = Step::kReach;
  std::string reason;  // kFailed without `err`: the platform's own words
};

StepOutcome step_failed(Step step, int err);

// The removal of one item: its mode, then one step per path tried, in the
// item's order; all but the last went whole.
struct RemovalOutcome {
  DeleteMode mode = DeleteMode::kPermanent;
  std::vector<StepOutcome> steps;
  bool ok() const {
    return !steps.empty() && steps.back().end == StepEnd::kDone;
  }
};

// The failure text of an outcome, none when every path went. Paths are
// shown as under `home`.
std::optional<std::string> removal_text(const RemovalOutcome& outcome,
                                        const Path& home);

// What one step's end says, without what earlier steps did; empty for
// kDone.
std::string step_text(const StepOutcome& step, DeleteMode mode,
                      const Path& home);

// The refusal for a mount point at `where`, the item's `path` or below it.
std::string mount_refusal(const Path& where, const Path& path,
                          const Path& home);

// The text of a system error as the removal reports it.
std::string io_error_message(int err);

}  // namespace vantrel
