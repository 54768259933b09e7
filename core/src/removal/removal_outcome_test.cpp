#include "removal/removal_outcome.hpp"

#include <errno.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

const Path kHome = "/home/u";
const Path kItem = "/home/u/code/web/node_modules";
const Path kInTrash = "/home/u/.local/share/Trash/files/node_modules";

StepOutcome step(StepEnd end) {
  StepOutcome outcome;
  outcome.end = end;
  outcome.path = kItem;
  return outcome;
}

StepOutcome failed(int err, Step at = Step::kDelete) {
  StepOutcome outcome = step_failed(at, err);
  outcome.path = kItem;
  return outcome;
}

StepOutcome with(StepOutcome outcome, auto&& change) {
  change(outcome);
  return outcome;
}

StepOutcome moved_to_trash(const Path& where) {
  StepOutcome outcome = step(StepEnd::kDone);
  outcome.in_trash = where;
  outcome.item_in_trash = true;
  return outcome;
}

StepOutcome no_trash(TrashFault fault, const Path& folder) {
  StepOutcome outcome = step(StepEnd::kNoTrash);
  outcome.fault = fault;
  outcome.folder = folder;
  return outcome;
}

StepOutcome no_volume_trash(VolumeKind kind, const std::string& type) {
  StepOutcome outcome = no_trash(TrashFault::kNoVolumeTrash, "/mnt/scratch");
  outcome.volume = kind;
  outcome.fs_type = type;
  return outcome;
}

TEST(RemovalText, EveryEndInBothModes) {
  constexpr auto kPermanent = DeleteMode::kPermanent;
  constexpr auto kTrash = DeleteMode::kTrash;
  const std::string permission =
      "Permission denied \u2014 another app may be using it, or the system "
      "blocked access.";
  const std::string link =
      "Its location changed since the scan (a folder in its path is now a "
      "link).";
  const std::string moved =
      "Its location changed since the scan (a folder in its path was moved or "
      "replaced).";
  const std::string unused = ", so that trash is not used.";
  const std::string deletable = " It can still be deleted permanently.";
  const std::string no_trash_there =
      ", where the desktop keeps no trash. It can only be deleted permanently.";
  struct Case {
    const char* label;
    DeleteMode mode;
    std::vector<StepOutcome> steps;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"deleted", kPermanent, {step(StepEnd::kDone)}, std::nullopt},
      {"moved to the trash", kTrash, {moved_to_trash(kInTrash)}, std::nullopt},
      {"both paths went",
       kTrash,
       {moved_to_trash(kInTrash), moved_to_trash(kInTrash + ".ini")},
       std::nullopt},
      {"gone", kPermanent, {step(StepEnd::kGone)}, "It no longer exists."},
      {"gone, trash", kTrash, {step(StepEnd::kGone)}, "It no longer exists."},
      {"a link on the path", kPermanent, {step(StepEnd::kLinkOnPath)}, link},
      {"a link on the path, trash", kTrash, {step(StepEnd::kLinkOnPath)}, link},
      {"moved or replaced", kPermanent, {step(StepEnd::kMoved)}, moved},
      {"moved after some went",
       kPermanent,
       {with(step(StepEnd::kMoved), [](auto& s) { s.removed = 3; })},
       "Partly removed: " + moved},
      {"a link met after some went",
       kPermanent,
       {with(step(StepEnd::kLinkOnPath), [](auto& s) { s.removed = 1; })},
       "Partly removed: " + link},
      {"permission", kPermanent, {failed(EACCES)}, permission},
      {"operation not permitted after some went",
       kPermanent,
       {with(failed(EPERM), [](auto& s) { s.removed = 9; })},
       "Partly removed: " + permission},
      {"another system error",
       kPermanent,
       {failed(ENOTEMPTY)},
       "Directory not empty (os error 39)"},
      {"the second path fails, the first deleted",
       kPermanent,
       {step(StepEnd::kDone), failed(EPERM)},
       "Partly removed: " + permission},
      {"the item is a mount point",
       kPermanent,
       {with(step(StepEnd::kMounted), [](auto& s) { s.mount = kItem; })},
       "It's a mounted folder; unmount it first."},
      {"a mount inside it, met after some went",
       kPermanent,
       {with(step(StepEnd::kMounted),
             [](auto& s) {
               s.mount = kItem + "/z/mnt";
               s.removed = 2;
             })},
       "Partly removed: It holds a mounted folder "
       "(~/code/web/node_modules/z/mnt); unmount it first."},
      {"a mount onto it, nothing moved",
       kTrash,
       {with(step(StepEnd::kMounted), [](auto& s) { s.mount = kItem; })},
       "It's a mounted folder; unmount it first."},
      {"moved with a mount it holds",
       kTrash,
       {with(step(StepEnd::kMounted),
             [](auto& s) {
               s.in_trash = kInTrash;
               s.mount = kInTrash + "/a/mnt";
             })},
       "It was moved to the trash but holds a mounted folder "
       "(~/.local/share/Trash/files/node_modules/a/mnt); unmount it before "
       "emptying the trash."},
      {"moved and mounted onto",
       kTrash,
       {with(step(StepEnd::kMounted),
             [](auto& s) {
               s.in_trash = kInTrash;
               s.mount = kInTrash;
             })},
       "It was moved to the trash but is a mounted folder "
       "(~/.local/share/Trash/files/node_modules); unmount it before emptying "
       "the trash."},
      {"replaced, nothing moved",
       kTrash,
       {step(StepEnd::kReplaced)},
       "It was replaced since the scan; nothing was moved to the trash."},
      {"replaced, what replaced it moved",
       kTrash,
       {with(step(StepEnd::kReplaced), [](auto& s) { s.in_trash = kInTrash; })},
       "It was replaced while being moved; what replaced it is in the trash "
       "(~/.local/share/Trash/files/node_modules)."},
      {"a failure after the rename",
       kTrash,
       {with(failed(EMFILE, Step::kInTrash),
             [](auto& s) { s.in_trash = kInTrash; })},
       "It was moved to the trash (~/.local/share/Trash/files/node_modules) "
       "but couldn't be checked there: Too many open files (os error 24)"},
      {"a failure before the rename",
       kTrash,
       {failed(EROFS, Step::kMove)},
       "Couldn't move to trash: Read-only file system (os error 30)"},
      {"a permission failure keeps the system's text",
       kTrash,
       {failed(EACCES, Step::kTrashFolder)},
       "Couldn't move to trash: Permission denied (os error 13)"},
      {"the platform's own words",
       kTrash,
       {with(step(StepEnd::kFailed),
             [](auto& s) { s.reason = "the file manager gave no reason"; })},
       "Couldn't move to trash: the file manager gave no reason"},
      {"the trash folder removed during the move",
       kTrash,
       {with(step(StepEnd::kTrashRemoved),
             [](auto& s) { s.folder = "/home/u/.local/share/Trash/files"; })},
       "Couldn't move to trash: the trash folder (~/.local/share/Trash/files) "
       "was removed during the move, so nothing was moved."},
      {"trash folder a link",
       kTrash,
       {no_trash(TrashFault::kLink, "/home/u/.local/share/Trash/files")},
       "Couldn't move to trash: the trash folder (~/.local/share/Trash/files) "
       "is a link" +
           unused},
      {"trash folder a file",
       kTrash,
       {no_trash(TrashFault::kNotFolder, "/home/u/.local/share/Trash")},
       "Couldn't move to trash: the trash folder (~/.local/share/Trash) is not "
       "a folder" +
           unused},
      {"trash folder of another user",
       kTrash,
       {no_trash(TrashFault::kOtherUser, "/mnt/disk/.Trash-1000")},
       "Couldn't move to trash: the trash folder (/mnt/disk/.Trash-1000) "
       "belongs to another user" +
           unused},
      {"trash folder others can write",
       kTrash,
       {no_trash(TrashFault::kWritableByOthers, "/mnt/disk/.Trash-1000/info")},
       "Couldn't move to trash: the trash folder (/mnt/disk/.Trash-1000/info) "
       "can be written by other users" +
           unused},
      {"trash folder the user cannot write",
       kTrash,
       {with(no_trash(TrashFault::kNotWritable,
                      "/home/u/.local/share/Trash/files"),
             [](auto& s) { s.deletable = true; })},
       "Couldn't move to trash: the trash folder (~/.local/share/Trash/files) "
       "can't be written" +
           unused + deletable},
      {"trash folder the user cannot open",
       kTrash,
       {with(no_trash(TrashFault::kUnopenable, "/mnt/disk/.Trash-1000"),
             [](auto& s) { s.deletable = true; })},
       "Couldn't move to trash: the trash folder (/mnt/disk/.Trash-1000) "
       "can't be opened" +
           unused + deletable},
      {"no room for the trash",
       kTrash,
       {with(no_trash(TrashFault::kNoRoom, "/home/u/.local/share"),
             [](auto& s) { s.deletable = true; })},
       "Couldn't move to trash: the folder (~/.local/share) can't be written, "
       "so the trash can't be made there." +
           deletable},
      {"no room for the trash, nor deletable",
       kTrash,
       {no_trash(TrashFault::kNoRoom, "/mnt/disk")},
       "Couldn't move to trash: the folder (/mnt/disk) can't be written, so "
       "the trash can't be made there."},
      {"the trash out of reach",
       kTrash,
       {with(no_trash(TrashFault::kOutOfReach, "/home/u/.local/share"),
             [](auto& s) { s.deletable = true; })},
       "Couldn't move to trash: the folder (~/.local/share) can't be opened, "
       "so the trash in it can't be reached." +
           deletable},
      {"a tmpfs",
       kTrash,
       {no_volume_trash(VolumeKind::kSystemType, "tmpfs")},
       "Couldn't move to trash: it lies on a tmpfs file system (/mnt/scratch)" +
           no_trash_there},
      {"a system mount",
       kTrash,
       {no_volume_trash(VolumeKind::kSystemMount, "ext4")},
       "Couldn't move to trash: it lies on a system mount (/mnt/scratch)" +
           no_trash_there},
      {"a bind-mounted folder",
       kTrash,
       {no_volume_trash(VolumeKind::kSubfolder, "ext4")},
       "Couldn't move to trash: it lies on a folder mounted from elsewhere on "
       "its disk (/mnt/scratch)" +
           no_trash_there},
      {"a volume with x-gvfs-notrash",
       kTrash,
       {no_volume_trash(VolumeKind::kNoTrash, "ext4")},
       "Couldn't move to trash: it lies on a volume mounted with the "
       "x-gvfs-notrash option (/mnt/scratch)" +
           no_trash_there},
      {"the second path fails, the first in the trash",
       kTrash,
       {moved_to_trash("/home/u/.local/share/Trash/files/Pixel.avd"),
        failed(ENAMETOOLONG, Step::kTrashInfo)},
       "Partly moved to the trash (~/.local/share/Trash/files/Pixel.avd): "
       "Couldn't move to trash: File name too long (os error 36)"},
      {"the second path gone, the first in the trash",
       kTrash,
       {moved_to_trash("/home/u/.local/share/Trash/files/Pixel.avd"),
        step(StepEnd::kGone)},
       "Partly moved to the trash (~/.local/share/Trash/files/Pixel.avd): It "
       "no longer exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemovalOutcome outcome;
    outcome.mode = c.mode;
    outcome.steps = c.steps;
    EXPECT_EQ(outcome.ok(), !c.text.has_value());
    EXPECT_EQ(removal_text(outcome, kHome), c.text);
  }
}

}  // namespace
}  // namespace vantrel
