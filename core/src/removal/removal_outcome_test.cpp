/*
 * Checks, table by table, what the outcome functions report for hand-built outcomes, with no file
 * system involved. The first table gives each end of both modes, alone or after earlier steps, and
 * the exact text removal_text should make. The same table checks that went_whole agrees with
 * whether any text is made. The second table checks which kind of Taken first_path_taken gives,
 * and then the trash path an InTrash carries.
 */
#include "removal/removal_outcome.hpp"

#include <errno.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// Paths under this home are shown with "~": kItem shows as "~/code/web/node_modules".
const Path kHome = "/home/u";
const Path kItem = "/home/u/code/web/node_modules";
// A files/ entry of the home trash. It is only carried by ends and shown in texts; nothing is
// looked up on disk.
const Path kInTrash = "/home/u/.local/share/Trash/files/node_modules";
// A second in-trash path, used for outcomes whose first path went and whose second then ends.
const Path kPixel = "/home/u/.local/share/Trash/files/Pixel.avd";

// Each helper wraps a step list into the RemovalOutcome variant, so the mode comes from the
// element type.
RemovalOutcome permanent(std::vector<PermanentStep> steps) { return steps; }
RemovalOutcome trash(std::vector<TrashEnd> steps) { return steps; }

// Puts the removed count first so it reads next to the case. after(0, end) builds the same step as
// {end}.
PermanentStep after(uint64_t removed, PermanentEnd end) {
  return {std::move(end), removed};
}

// The mount point is fixed as /mnt/scratch; only the reason and the file-system type vary from
// case to case.
ends::NoVolumeTrash no_volume_trash(TrashlessVolume volume,
                                    const std::string& type) {
  return {volume, "/mnt/scratch", type};
}

// Every end appears at least once, both alone and after some entries or paths went. Each case also
// checks went_whole against whether a text is expected.
TEST(RemovalText, EveryEndInBothModes) {
  // The texts are written out here because the constants they match live in an unnamed namespace
  // of the code under test. A change of wording has to be made in both places.
  const std::string permission =
      "Permission denied \u2014 another app may be using it, or the system "
      "blocked access.";
  const std::string link =
      "Its location changed since the scan (a folder in its path is now a "
      "link).";
  const std::string moved =
      "Its location changed since the scan (a folder in its path was moved or "
      "replaced).";
  const std::string link_inside =
      "A folder inside it was replaced by a link during the removal; Vantrel "
      "never follows links.";
  const std::string moved_inside =
      "A folder inside it was moved or replaced during the removal.";
  const std::string kept_filling =
      "Files kept appearing in it during the removal, so something is "
      "still using it. Close the program using it and try again.";
  // Tails shared by many trash cases: unused ends every TrashUnusable and TrashDenied text, and
  // deletable is added only where the item's folder allows a permanent deletion.
  const std::string unused = ", so that trash is not used.";
  const std::string deletable = " It can still be deleted permanently.";
  const std::string no_trash_there =
      ", where the desktop keeps no trash. It can only be deleted permanently.";
  // Written as a plain string so it can be appended to for TrashRemoved and TrashUnusable folders;
  // it shows as "~/.local/share/Trash/files".
  const std::string files = "/home/u/.local/share/Trash/files";
  // The label names the case in failure output, and an empty text means every path went.
  struct Case {
    const char* label;
    RemovalOutcome outcome;
    std::optional<std::string> text;
  };
  // Each expected trash text spells the trash "trash", the word used off macOS. A permanent step
  // with removed 0 and no later step reads without "Partly removed: ". The trash mode's EACCES
  // keeps the system's "Permission denied (os error 13)", not the permanent mode's wording. The
  // two-step trash cases show that Trashed paths of earlier steps are listed before the last
  // step's text.
  const std::vector<Case> cases = {
      {"deleted", permanent({after(4, ends::Deleted{})}), std::nullopt},
      {"moved to the trash", trash({ends::Trashed{kInTrash}}), std::nullopt},
      {"both paths went",
       trash({ends::Trashed{kInTrash}, ends::Trashed{kInTrash + ".ini"}}),
       std::nullopt},
      {"gone", permanent({{ends::Gone{}}}), "It no longer exists."},
      {"gone, trash", trash({ends::Gone{}}), "It no longer exists."},
      {"a link on the path", permanent({{ends::LinkOnPath{}}}), link},
      {"a link on the path, trash", trash({ends::LinkOnPath{}}), link},
      {"moved or replaced", permanent({{ends::Moved{}}}), moved},
      {"moved or replaced, trash", trash({ends::Moved{}}), moved},
      {"moved after some went", permanent({after(3, ends::Moved{})}),
       "Partly removed: " + moved},
      {"a link met after some went", permanent({after(1, ends::LinkOnPath{})}),
       "Partly removed: " + link},
      {"a link inside, nothing went", permanent({{ends::LinkInside{}}}),
       link_inside},
      {"a link inside after some went",
       permanent({after(5, ends::LinkInside{})}),
       "Partly removed: " + link_inside},
      {"a folder inside moved after some went",
       permanent({after(5, ends::MovedInside{})}),
       "Partly removed: " + moved_inside},
      {"a folder inside moved, nothing went",
       permanent({{ends::MovedInside{}}}), moved_inside},
      {"files kept appearing after some went",
       permanent({after(40, ends::KeptFilling{})}),
       "Partly removed: " + kept_filling},
      {"files kept appearing, nothing went", permanent({{ends::KeptFilling{}}}),
       kept_filling},
      {"permission", permanent({{ends::Failed{EACCES}}}), permission},
      {"operation not permitted after some went",
       permanent({after(9, ends::Failed{EPERM})}),
       "Partly removed: " + permission},
      {"another system error", permanent({{ends::Failed{EIO}}}),
       "Input/output error (os error 5)"},
      {"the second path fails, the first deleted",
       permanent({after(7, ends::Deleted{}), {ends::Failed{EPERM}}}),
       "Partly removed: " + permission},
      {"the item is a mount point", permanent({{ends::MountedItem{}}}),
       "It's a mounted folder; unmount it first."},
      {"a mount inside it, met after some went",
       permanent({after(2, ends::HoldsMount{kItem + "/z/mnt"})}),
       "Partly removed: It holds a mounted folder "
       "(~/code/web/node_modules/z/mnt); unmount it first."},
      {"a mount onto it, nothing moved", trash({ends::MountedItem{}}),
       "It's a mounted folder; unmount it first."},
      {"a mount inside it, moved back",
       trash({ends::HoldsMount{kItem + "/a/mnt"}}),
       "It holds a mounted folder (~/code/web/node_modules/a/mnt); unmount it "
       "first."},
      {"moved with a mount it holds",
       trash({ends::TrashedWithMount{kInTrash, kInTrash + "/a/mnt"}}),
       "It was moved to the trash but holds a mounted folder "
       "(~/.local/share/Trash/files/node_modules/a/mnt); unmount it before "
       "emptying the trash."},
      {"moved and mounted onto",
       trash({ends::TrashedWithMount{kInTrash, kInTrash}}),
       "It was moved to the trash but is a mounted folder "
       "(~/.local/share/Trash/files/node_modules); unmount it before emptying "
       "the trash."},
      {"replaced, nothing moved", trash({ends::Replaced{}}),
       "It was replaced since the scan; nothing was moved to the trash."},
      {"replaced, what replaced it moved",
       trash({ends::ReplacementTrashed{kInTrash}}),
       "It was replaced while being moved; what replaced it is in the trash "
       "(~/.local/share/Trash/files/node_modules)."},
      {"what the rename took could not be looked at",
       trash({ends::TakenUnchecked{kInTrash, EMFILE}}),
       "It was moved to the trash (~/.local/share/Trash/files/node_modules) "
       "but couldn't be checked there: Too many open files (os error 24)"},
      {"the item's mounts could not be told",
       trash({ends::ItemUnchecked{kInTrash, EAGAIN}}),
       "It was moved to the trash (~/.local/share/Trash/files/node_modules) "
       "but couldn't be checked there: Resource temporarily unavailable (os "
       "error 11)"},
      {"a failure before the rename", trash({ends::Failed{EROFS}}),
       "Couldn't move to trash: Read-only file system (os error 30)"},
      {"a permission failure keeps the system's text",
       trash({ends::Failed{EACCES}}),
       "Couldn't move to trash: Permission denied (os error 13)"},
      {"the platform's own words",
       trash({ends::PlatformRefused{"the file manager gave no reason"}}),
       "Couldn't move to trash: the file manager gave no reason"},
      {"the trash folder removed during the move",
       trash({ends::TrashRemoved{files}}),
       "Couldn't move to trash: the trash folder (~/.local/share/Trash/files) "
       "was removed during the move, so nothing was moved."},
      {"trash folder a link",
       trash({ends::TrashUnusable{TrashFault::kLink, files}}),
       "Couldn't move to trash: the trash folder (~/.local/share/Trash/files) "
       "is a link" +
           unused},
      {"trash folder a file",
       trash({ends::TrashUnusable{TrashFault::kNotFolder,
                                  "/home/u/.local/share/Trash"}}),
       "Couldn't move to trash: the trash folder (~/.local/share/Trash) is not "
       "a folder" +
           unused},
      {"trash folder of another user",
       trash({ends::TrashUnusable{TrashFault::kOtherUser,
                                  "/mnt/disk/.Trash-1000"}}),
       "Couldn't move to trash: the trash folder (/mnt/disk/.Trash-1000) "
       "belongs to another user" +
           unused},
      {"trash folder others can write",
       trash({ends::TrashUnusable{TrashFault::kWritableByOthers,
                                  "/mnt/disk/.Trash-1000/info"}}),
       "Couldn't move to trash: the trash folder (/mnt/disk/.Trash-1000/info) "
       "can be written by other users" +
           unused},
      {"trash folder of another mount",
       trash({ends::TrashUnusable{TrashFault::kOtherMount,
                                  "/mnt/disk/.Trash-1000/files"}}),
       "Couldn't move to trash: the trash folder (/mnt/disk/.Trash-1000/files) "
       "lies on another mount than the item" +
           unused},
      {"trash folder the user cannot write",
       trash({ends::TrashDenied{DeniedFolder::kTrashNotWritable,
                                "/home/u/.local/share/Trash/files", true}}),
       "Couldn't move to trash: the trash folder (~/.local/share/Trash/files) "
       "can't be written" +
           unused + deletable},
      {"trash folder the user cannot open",
       trash({ends::TrashDenied{DeniedFolder::kTrashUnopenable,
                                "/mnt/disk/.Trash-1000", true}}),
       "Couldn't move to trash: the trash folder (/mnt/disk/.Trash-1000) "
       "can't be opened" +
           unused + deletable},
      {"no room for the trash",
       trash({ends::TrashDenied{DeniedFolder::kNoRoom, "/home/u/.local/share",
                                true}}),
       "Couldn't move to trash: the folder (~/.local/share) can't be written, "
       "so the trash can't be made there." +
           deletable},
      {"no room for the trash, nor deletable",
       trash({ends::TrashDenied{DeniedFolder::kNoRoom, "/mnt/disk", false}}),
       "Couldn't move to trash: the folder (/mnt/disk) can't be written, so "
       "the trash can't be made there."},
      {"the trash out of reach",
       trash({ends::TrashDenied{DeniedFolder::kOutOfReach,
                                "/home/u/.local/share", true}}),
       "Couldn't move to trash: the folder (~/.local/share) can't be opened, "
       "so the trash in it can't be reached." +
           deletable},
      {"a tmpfs",
       trash({no_volume_trash(TrashlessVolume::kSystemType, "tmpfs")}),
       "Couldn't move to trash: it lies on a tmpfs file system (/mnt/scratch)" +
           no_trash_there},
      {"a system mount",
       trash({no_volume_trash(TrashlessVolume::kSystemMount, "ext4")}),
       "Couldn't move to trash: it lies on a system mount (/mnt/scratch)" +
           no_trash_there},
      {"a bind-mounted folder",
       trash({no_volume_trash(TrashlessVolume::kSubfolder, "ext4")}),
       "Couldn't move to trash: it lies on a folder mounted from elsewhere on "
       "its disk (/mnt/scratch)" +
           no_trash_there},
      {"a volume with x-gvfs-notrash",
       trash({no_volume_trash(TrashlessVolume::kNoTrashOption, "ext4")}),
       "Couldn't move to trash: it lies on a volume mounted with the "
       "x-gvfs-notrash option (/mnt/scratch)" +
           no_trash_there},
      {"the second path fails, the first in the trash",
       trash({ends::Trashed{kPixel}, ends::Failed{ENAMETOOLONG}}),
       "Partly moved to the trash (~/.local/share/Trash/files/Pixel.avd): "
       "Couldn't move to trash: File name too long (os error 36)"},
      {"the second path gone, the first in the trash",
       trash({ends::Trashed{kPixel}, ends::Gone{}}),
       "Partly moved to the trash (~/.local/share/Trash/files/Pixel.avd): It "
       "no longer exists."},
  };
  // One pass over every case; any mismatch is reported under its label.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Holds only if went_whole and removal_text agree on what counts as fully done.
    EXPECT_EQ(went_whole(c.outcome), !c.text.has_value());
    // Compares optionals, so a text made where none was expected fails, as does none made where
    // one was expected.
    EXPECT_EQ(removal_text(c.outcome, kHome), c.text);
  }
}

// The item's own bytes count where they went, also when its step failed.
TEST(RemovalText, FirstPathTakenCountsWhatWent) {
  // Compares only the variant's index; the path inside an InTrash is checked once, after the
  // table.
  const auto kind = [](const RemovalOutcome& outcome) {
    return first_path_taken(outcome).index();
  };
  // These values are built only so their indices can stand for each kind in the table.
  const Taken whole = taken::Whole{};
  const Taken nothing = taken::Nothing{};
  const Taken part = taken::Part{};
  const Taken in_trash = taken::InTrash{kInTrash};
  struct Case {
    const char* label;
    RemovalOutcome outcome;
    std::size_t taken;
  };
  // "second path failed" is Whole because a second step means the first path went. "moved holding
  // a mount" is Whole because the rename took the entry in one go. "moved, mounts untold" is
  // InTrash, since the tested entry itself was moved. "its replacement moved" is Nothing, since
  // what went to the trash was not the tested entry.
  const std::vector<Case> cases = {
      {"deleted", permanent({after(9, ends::Deleted{})}), whole.index()},
      {"part deleted", permanent({after(3, ends::KeptFilling{})}),
       part.index()},
      {"none deleted", permanent({after(0, ends::Failed{EIO})}),
       nothing.index()},
      {"second path failed",
       permanent({after(9, ends::Deleted{}), after(0, ends::Failed{EIO})}),
       whole.index()},
      {"moved holding a mount",
       trash({ends::TrashedWithMount{kInTrash, kInTrash + "/a/mnt"}}),
       whole.index()},
      {"moved, mounts untold", trash({ends::ItemUnchecked{kInTrash, EAGAIN}}),
       in_trash.index()},
      {"its replacement moved", trash({ends::ReplacementTrashed{kInTrash}}),
       nothing.index()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(kind(c.outcome), c.taken);
  }
  // The InTrash kind has to carry where the item now lies, taken from the ItemUnchecked end's
  // in_trash.
  const Taken trashed =
      first_path_taken(trash({ends::ItemUnchecked{kInTrash, EAGAIN}}));
  EXPECT_EQ(std::get<taken::InTrash>(trashed).where, kInTrash);
}

}  // namespace
}  // namespace vantrel
