#include "removal/removal_outcome.hpp"

#include <errno.h>
#include <sys/stat.h>

#include "lib/error.hpp"
#include "lib/paths.hpp"
#include "lib/platform.hpp"

namespace vantrel {

namespace {

constexpr const char* kTrashName =
    kCurrentPlatform == Platform::kMacos ? "Trash" : "trash";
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

std::string shown(const Path& path, const Path& home) {
  return display_path(path, home);
}

std::string trash_fault_text(const StepOutcome& step, const Path& home) {
  const std::string where = shown(step.folder, home);
  // A trash the user's own permissions keep from use can be put right; the
  // item need not wait for that where its folder lets it be deleted.
  const std::string still =
      step.deletable ? " It can still be deleted permanently." : "";
  std::string why;
  switch (step.fault) {
    case TrashFault::kLink:
      why = "is a link";
      break;
    case TrashFault::kNotFolder:
      why = "is not a folder";
      break;
    case TrashFault::kOtherUser:
      why = "belongs to another user";
      break;
    case TrashFault::kWritableByOthers:
      why = "can be written by other users";
      break;
    case TrashFault::kNotWritable:
      return "the trash folder (" + where +
             ") can't be written, so that trash is not used." + still;
    case TrashFault::kUnopenable:
      return "the trash folder (" + where +
             ") can't be opened, so that trash is not used." + still;
    case TrashFault::kNoRoom:
      return "the folder (" + where +
             ") can't be written, so the trash can't be made there." + still;
    case TrashFault::kOutOfReach:
      return "the folder (" + where +
             ") can't be opened, so the trash in it can't be reached." + still;
    case TrashFault::kNone:
    case TrashFault::kNoVolumeTrash: {
      std::string mount;
      switch (step.volume) {
        case VolumeKind::kSystemType:
          mount =
              "a " + lossy_text(step.fs_type) + " file system (" + where + ")";
          break;
        case VolumeKind::kSystemMount:
        case VolumeKind::kUser:
          mount = "a system mount (" + where + ")";
          break;
        case VolumeKind::kSubfolder:
          mount = "a folder mounted from elsewhere on its disk (" + where + ")";
          break;
        case VolumeKind::kNoTrash:
          mount =
              "a volume mounted with the x-gvfs-notrash option (" + where + ")";
          break;
      }
      return "it lies on " + mount +
             ", where the desktop keeps no trash. It can only be deleted "
             "permanently.";
    }
  }
  return "the trash folder (" + where + ") " + why +
         ", so that trash is not used.";
}

}  // namespace

std::string step_text(const StepOutcome& step, DeleteMode mode,
                      const Path& home) {
  const std::string trash = kTrashName;
  const std::string couldnt = "Couldn't move to " + trash + ": ";
  switch (step.end) {
    case StepEnd::kDone:
      break;
    case StepEnd::kGone:
      return kNoLongerExists;
    case StepEnd::kLinkOnPath:
      return kLinkOnPath;
    case StepEnd::kMoved:
      return kMoved;
    case StepEnd::kReplaced:
      if (step.in_trash.empty()) {
        return "It was replaced since the scan; nothing was moved to the " +
               trash + ".";
      }
      return "It was replaced while being moved; what replaced it is in the " +
             trash + " (" + shown(step.in_trash, home) + ").";
    case StepEnd::kMounted: {
      if (step.in_trash.empty())
        return mount_refusal(step.mount, step.path, home);
      const char* what = same_path(step.mount, step.in_trash) ? "is" : "holds";
      return "It was moved to the " + trash + " but " + what +
             " a mounted folder (" + shown(step.mount, home) +
             "); unmount it before emptying the " + trash + ".";
    }
    case StepEnd::kNoTrash:
      return couldnt + trash_fault_text(step, home);
    case StepEnd::kTrashRemoved:
      return couldnt + "the trash folder (" + shown(step.folder, home) +
             ") was removed during the move, so nothing was moved.";
    case StepEnd::kFailed:
      if (mode == DeleteMode::kPermanent) return io_error_message(step.err);
      if (!step.in_trash.empty()) {
        return "It was moved to the " + trash + " (" +
               shown(step.in_trash, home) +
               ") but couldn't be checked there: " + os_error_text(step.err);
      }
      return couldnt +
             (step.reason.empty() ? os_error_text(step.err) : step.reason);
  }
  return "";
}

std::string mount_refusal(const Path& where, const Path& path,
                          const Path& home) {
  if (same_path(where, path)) return kMountedItem;
  return "It holds a mounted folder (" + shown(where, home) +
         "); unmount it first.";
}

StepOutcome step_failed(Step step, int err) {
  StepOutcome outcome;
  outcome.end = StepEnd::kFailed;
  outcome.step = step;
  outcome.err = err;
  return outcome;
}

std::string io_error_message(int err) {
  if (err == EACCES || err == EPERM) return kPermission;
  return os_error_text(err);
}

std::optional<std::string> removal_text(const RemovalOutcome& outcome,
                                        const Path& home) {
  if (outcome.steps.empty() || outcome.ok()) return std::nullopt;
  const StepOutcome& last = outcome.steps.back();
  const std::string text = step_text(last, outcome.mode, home);
  const std::size_t went = outcome.steps.size() - 1;
  if (outcome.mode == DeleteMode::kPermanent) {
    if (went > 0 || last.removed > 0) return "Partly removed: " + text;
    return text;
  }
  if (went == 0) return text;
  std::string where;
  for (std::size_t i = 0; i < went; ++i) {
    if (outcome.steps[i].in_trash.empty()) continue;
    where += where.empty() ? " (" : ", ";
    where += shown(outcome.steps[i].in_trash, home);
  }
  if (!where.empty()) where += ")";
  return std::string("Partly moved to the ") + kTrashName + where + ": " + text;
}

}  // namespace vantrel
