/*
 * Turns what a removal step found into its end, and each end into the text the user reads and into
 * how much of the item counts as taken. deletion_step and unreached_end map the tree functions'
 * findings to ends. Where the entry was no longer found, they first take fresh looks at the path
 * through settle_change. removal_text visits an outcome's steps in whichever mode it has. It words
 * the last step with a visitor: SharedTexts covers the ends both modes share, and PermanentTexts
 * or TrashTexts add their own mode's. It adds a "Partly" lead when earlier steps or deleted
 * entries show that some of the item already went.
 */
#include "removal/removal_outcome.hpp"

#include <errno.h>

#include "lib/error.hpp"
#include "lib/paths.hpp"
#include "lib/platform.hpp"
#include "lib/variants.hpp"
#include "removal/path_looks.hpp"

namespace vantrel {

namespace {

// "Trash" on macOS, "trash" elsewhere; every trash-mode text that names the trash uses this word.
constexpr const char* kTrashName =
    kCurrentPlatform == Platform::kMacos ? "Trash" : "trash";
// Used only through io_error_message, so only permanent mode rewords EACCES and EPERM. The trash
// mode's Failed keeps the system's own text.
constexpr char kPermission[] =
    "Permission denied \u2014 another app may be using it, or the system "
    "blocked access.";
constexpr char kNoLongerExists[] = "It no longer exists.";
constexpr char kLinkOnPath[] =
    "Its location changed since the scan (a folder in its path is now a "
    "link).";
constexpr char kMoved[] =
    "Its location changed since the scan (a folder in its path was moved or "
    "replaced).";
constexpr char kMountedItem[] = "It's a mounted folder; unmount it first.";
constexpr char kLinkInside[] =
    "A folder inside it was replaced by a link during the removal; Vantrel "
    "never follows links.";
constexpr char kMovedInside[] =
    "A folder inside it was moved or replaced during the removal.";
constexpr char kKeptFilling[] =
    "Files kept appearing in it during the removal, so something is "
    "still using it. Close the program using it and try again.";

std::string shown(const Path& path, const Path& home) {
  return display_path(path, home);
}

// The lead of every trash failure that moved nothing: Failed, TrashUnusable, TrashDenied,
// NoVolumeTrash, TrashRemoved and PlatformRefused.
std::string couldnt_move() {
  return std::string("Couldn't move to ") + kTrashName + ": ";
}

// kOtherMount has its text after the switch, so a value outside the listed ones gets that text
// too, and the function always returns.
std::string fault_text(TrashFault fault) {
  switch (fault) {
    case TrashFault::kLink:
      return "is a link";
    case TrashFault::kNotFolder:
      return "is not a folder";
    case TrashFault::kOtherUser:
      return "belongs to another user";
    case TrashFault::kWritableByOthers:
      return "can be written by other users";
    case TrashFault::kOtherMount:
      break;
  }
  return "lies on another mount than the item";
}

// A trash the user's own permissions keep from use can be put right; the
// item need not wait for that where its folder lets it be deleted.
std::string denied_text(const ends::TrashDenied& end, const Path& home) {
  // Every case puts the folder, shown as under `home`, in parentheses right after its subject.
  const std::string where = " (" + shown(end.folder, home) + ")";
  std::string text;
  switch (end.what) {
    case DeniedFolder::kTrashNotWritable:
      text = "the trash folder" + where +
             " can't be written, so that trash is not used.";
      break;
    case DeniedFolder::kTrashUnopenable:
      text = "the trash folder" + where +
             " can't be opened, so that trash is not used.";
      break;
    case DeniedFolder::kNoRoom:
      text = "the folder" + where +
             " can't be written, so the trash can't be made there.";
      break;
    case DeniedFolder::kOutOfReach:
      text = "the folder" + where +
             " can't be opened, so the trash in it can't be reached.";
      break;
  }
  // The closing sentence is added for all four denied folders alike when `deletable` is set.
  return end.deletable ? text + " It can still be deleted permanently." : text;
}

std::string volume_text(const ends::NoVolumeTrash& end, const Path& home) {
  const std::string where = " (" + shown(end.mount, home) + ")";
  switch (end.volume) {
    case TrashlessVolume::kSystemType:
      // The file-system type is turned into text by lossy_text; for "tmpfs" this gives "a tmpfs
      // file system (/mnt/scratch)".
      return "a " + lossy_text(end.fs_type) + " file system" + where;
    case TrashlessVolume::kSystemMount:
      return "a system mount" + where;
    case TrashlessVolume::kSubfolder:
      return "a folder mounted from elsewhere on its disk" + where;
    case TrashlessVolume::kNoTrashOption:
      break;
  }
  return "a volume mounted with the x-gvfs-notrash option" + where;
}

// TakenUnchecked and ItemUnchecked read alike: both moved something that could not be looked at
// afterwards, and only the errno differs.
std::string unchecked_text(const Path& in_trash, int err, const Path& home) {
  return std::string("It was moved to the ") + kTrashName + " (" +
         shown(in_trash, home) +
         ") but couldn't be checked there: " + os_error_text(err);
}

// The texts of the ends both modes share; a system error is worded by each
// mode's own.
struct SharedTexts {
  // Held by reference: a visitor lives only for the one std::visit call that step_text makes.
  const Path& home;
  std::string operator()(const ends::Gone&) const { return kNoLongerExists; }
  std::string operator()(const ends::LinkOnPath&) const { return kLinkOnPath; }
  std::string operator()(const ends::Moved&) const { return kMoved; }
  std::string operator()(const ends::MountedItem&) const {
    return kMountedItem;
  }
  std::string operator()(const ends::HoldsMount& end) const {
    return "It holds a mounted folder (" + shown(end.mount, home) +
           "); unmount it first.";
  }
};

// The using-declaration brings the shared overloads into scope; without it, the operator()
// declared here would hide them, and the shared ends would no longer be handled.
struct PermanentTexts : SharedTexts {
  using SharedTexts::operator();
  // Never shown: text_of returns no text first when the last step went whole.
  std::string operator()(const ends::Deleted&) const { return ""; }
  std::string operator()(const ends::Failed& end) const {
    return io_error_message(end.err);
  }
  std::string operator()(const ends::LinkInside&) const { return kLinkInside; }
  std::string operator()(const ends::MovedInside&) const {
    return kMovedInside;
  }
  std::string operator()(const ends::KeptFilling&) const {
    return kKeptFilling;
  }
};

struct TrashTexts : SharedTexts {
  using SharedTexts::operator();
  std::string operator()(const ends::Trashed&) const { return ""; }
  std::string operator()(const ends::Failed& end) const {
    return couldnt_move() + os_error_text(end.err);
  }
  std::string operator()(const ends::Replaced&) const {
    return std::string(
               "It was replaced since the scan; nothing was moved to "
               "the ") +
           kTrashName + ".";
  }
  std::string operator()(const ends::ReplacementTrashed& end) const {
    return std::string(
               "It was replaced while being moved; what replaced it "
               "is in the ") +
           kTrashName + " (" + shown(end.in_trash, home) + ").";
  }
  std::string operator()(const ends::TrashedWithMount& end) const {
    // When the mount point is the moved entry's own path, the entry is the mounted folder;
    // otherwise the mount lies inside it.
    const char* what = same_path(end.mount, end.in_trash) ? "is" : "holds";
    return std::string("It was moved to the ") + kTrashName + " but " + what +
           " a mounted folder (" + shown(end.mount, home) +
           "); unmount it before emptying the " + kTrashName + ".";
  }
  std::string operator()(const ends::TakenUnchecked& end) const {
    return unchecked_text(end.in_trash, end.err, home);
  }
  std::string operator()(const ends::ItemUnchecked& end) const {
    return unchecked_text(end.in_trash, end.err, home);
  }
  std::string operator()(const ends::TrashUnusable& end) const {
    return couldnt_move() + "the trash folder (" + shown(end.folder, home) +
           ") " + fault_text(end.fault) + ", so that trash is not used.";
  }
  std::string operator()(const ends::TrashDenied& end) const {
    return couldnt_move() + denied_text(end, home);
  }
  std::string operator()(const ends::NoVolumeTrash& end) const {
    return couldnt_move() + "it lies on " + volume_text(end, home) +
           ", where the desktop keeps no trash. It can only be deleted "
           "permanently.";
  }
  std::string operator()(const ends::TrashRemoved& end) const {
    return couldnt_move() + "the trash folder (" + shown(end.folder, home) +
           ") was removed during the move, so nothing was moved.";
  }
  std::string operator()(const ends::PlatformRefused& end) const {
    return couldnt_move() + end.reason;
  }
};

// Only the last step can have failed, since all earlier ones went whole. A single step that
// deleted nothing gets the plain text. One that deleted some entries (removed 3, Moved), or any
// second step (Deleted with 7 removed, then Failed EPERM), gets "Partly removed: " before it.
std::optional<std::string> text_of(const PermanentRemoval& steps,
                                   const Path& home) {
  if (steps.empty() || went_whole(steps.back())) return std::nullopt;
  const std::string text = step_text(steps.back().end, home);
  if (steps.size() > 1 || steps.back().removed > 0) {
    return "Partly removed: " + text;
  }
  return text;
}

// Earlier steps went to the trash; their places there are listed before the last step's text. With
// Trashed{Pixel.avd} then Failed{ENAMETOOLONG}, this gives "Partly moved to the trash
// (~/.local/share/Trash/files/Pixel.avd): Couldn't move to trash: ...".
std::optional<std::string> text_of(const TrashRemoval& steps,
                                   const Path& home) {
  if (steps.empty() || went_whole(steps.back())) return std::nullopt;
  const std::string text = step_text(steps.back(), home);
  if (steps.size() == 1) return text;
  std::string where;
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    const std::optional<Path> in_trash = left_in_trash(steps[i]);
    // An empty path is a Trashed whose platform did not tell where the entry went. With every
    // earlier path empty, no parentheses are written at all.
    if (!in_trash || in_trash->empty()) continue;  // where the platform said
    where += where.empty() ? " (" : ", ";
    where += shown(*in_trash, home);
  }
  if (!where.empty()) where += ")";
  return std::string("Partly moved to the ") + kTrashName + where + ": " + text;
}

// A step that deleted some entries but did not end whole took part of the path. The rest, if any,
// is still at it.
Taken taken_by(const PermanentStep& step) {
  if (went_whole(step)) return taken::Whole{};
  if (step.removed > 0) return taken::Part{};
  return taken::Nothing{};
}

// ItemUnchecked moved the tested entry itself, so its bytes count as in the trash.
// ReplacementTrashed and TakenUnchecked count as Nothing, since what they moved was not shown to
// be the tested entry.
Taken taken_by(const TrashEnd& step) {
  // Moved whole in one rename, even where it holds a mount.
  if (went_whole(step) || std::holds_alternative<ends::TrashedWithMount>(step))
    return taken::Whole{};
  if (const auto* unchecked = std::get_if<ends::ItemUnchecked>(&step)) {
    return taken::InTrash{unchecked->in_trash};
  }
  return taken::Nothing{};
}

// When the tree vanished under the step, the step still counts as a deletion if it removed any
// entries itself. Otherwise the item was already gone.
PermanentEnd gone_or_deleted(uint64_t removed) {
  if (removed > 0) return ends::Deleted{};
  return ends::Gone{};
}

}  // namespace

bool went_whole(const PermanentStep& step) {
  return std::holds_alternative<ends::Deleted>(step.end);
}

bool went_whole(const TrashEnd& step) {
  return std::holds_alternative<ends::Trashed>(step);
}

// An outcome went whole when its last step did, since the ones before it went whole. An outcome
// with no steps never counts as whole.
bool went_whole(const RemovalOutcome& outcome) {
  return std::visit(
      [](const auto& steps) {
        return !steps.empty() && went_whole(steps.back());
      },
      outcome);
}

// Picks out, at compile time, the ends that carry an in_trash member: Trashed, ReplacementTrashed,
// TrashedWithMount, TakenUnchecked and ItemUnchecked. Every other end yields none. A Trashed may
// yield an empty path.
std::optional<Path> left_in_trash(const TrashEnd& step) {
  return std::visit(
      [](const auto& end) -> std::optional<Path> {
        if constexpr (requires { end.in_trash; }) {
          return end.in_trash;
        } else {
          return std::nullopt;
        }
      },
      step);
}

// More than one step means the first path went whole, since only the last can fail. One step is
// judged by how it ended, and no steps means nothing was taken.
Taken first_path_taken(const RemovalOutcome& outcome) {
  return std::visit(
      [](const auto& steps) -> Taken {
        if (steps.empty()) return taken::Nothing{};
        if (steps.size() > 1) return taken::Whole{};
        return taken_by(steps.front());
      },
      outcome);
}

std::optional<std::string> removal_text(const RemovalOutcome& outcome,
                                        const Path& home) {
  return std::visit([&](const auto& steps) { return text_of(steps, home); },
                    outcome);
}

std::string step_text(const PermanentEnd& end, const Path& home) {
  // The doubled braces aggregate-initialise the SharedTexts base with `home`.
  return std::visit(PermanentTexts{{home}}, end);
}

std::string step_text(const TrashEnd& end, const Path& home) {
  return std::visit(TrashTexts{{home}}, end);
}

// A mount at the item's own path makes the item the mounted folder; one anywhere below it is named
// in the end.
Unreached mount_end(const Path& where, const Path& path) {
  if (same_path(where, path)) return ends::MountedItem{};
  return ends::HoldsMount{where};
}

// Fresh looks decide among a link, something else in place, or nothing. Only nothing there reads
// as Gone.
Unreached settled_end(const Path& path, const EntryId& tested, int held) {
  switch (settle_change(path, tested, held)) {
    case Settled::kLink:
      return ends::LinkOnPath{};
    case Settled::kMoved:
      return ends::Moved{};
    case Settled::kGone:
      break;
  }
  return ends::Gone{};
}

// Gone and Changed both mean the tested entry was no longer found, so both go to the fresh looks.
// The other findings already say what stood in the way and are mapped directly.
Unreached unreached_end(const Blocked& blocked, const Path& path,
                        const EntryId& tested, int held) {
  return std::visit(
      Overloaded{
          [&](const tree::Gone&) { return settled_end(path, tested, held); },
          [&](const tree::Changed&) { return settled_end(path, tested, held); },
          [](const tree::LinkOnPath&) -> Unreached {
            return ends::LinkOnPath{};
          },
          [&](const tree::Mounted& mounted) {
            return mount_end(mounted.where, path);
          },
          [](const tree::Failed& failed) -> Unreached {
            return ends::Failed{failed.err};
          },
      },
      blocked);
}

// Ends that finish the tree map one to one. A blocked deletion gets its end from unreached_end,
// widened into a PermanentEnd. The count of entries removed goes along with the end, so text_of
// and taken_by can tell a part removal.
PermanentStep deletion_step(const Deletion& deletion, const Path& path,
                            const EntryId& tested, int held) {
  const uint64_t removed = deletion.removed;
  const auto blocked = [&](const Blocked& why) {
    const PermanentEnd end =
        widen<PermanentEnd>(unreached_end(why, path, tested, held));
    // Gone after some entries went becomes Deleted: with removed 3 and nothing at the path, the
    // item went whole. With removed 0 it stays Gone.
    if (std::holds_alternative<ends::Gone>(end))
      return gone_or_deleted(removed);
    return end;
  };
  const PermanentEnd end = std::visit(
      Overloaded{
          [](const tree::Done&) -> PermanentEnd { return ends::Deleted{}; },
          [&](const tree::DeletedByOther&) { return gone_or_deleted(removed); },
          [](const tree::LinkInside&) -> PermanentEnd {
            return ends::LinkInside{};
          },
          [](const tree::MovedInside&) -> PermanentEnd {
            return ends::MovedInside{};
          },
          [](const tree::KeptFilling&) -> PermanentEnd {
            return ends::KeptFilling{};
          },
          [&](const tree::Gone& why) { return blocked(why); },
          [&](const tree::Changed& why) { return blocked(why); },
          [&](const tree::LinkOnPath& why) { return blocked(why); },
          [&](const tree::Mounted& why) { return blocked(why); },
          [&](const tree::Failed& why) { return blocked(why); },
      },
      deletion.end);
  return {end, removed};
}

// Both EACCES and EPERM get the permission text. Any other errno, such as EIO, keeps
// os_error_text's wording, "Input/output error (os error 5)".
std::string io_error_message(int err) {
  if (err == EACCES || err == EPERM) return kPermission;
  return os_error_text(err);
}

}  // namespace vantrel
