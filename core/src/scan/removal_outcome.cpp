#include "scan/removal_outcome.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <random>
#include <thread>

#include "lib/error.hpp"
#include "lib/paths.hpp"
#include "lib/platform.hpp"
#include "lib/unique_fd.hpp"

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

#if defined(O_PATH)
constexpr int kLookFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kHoldFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kLookFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kHoldFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
#endif

// Looks at a path now are this many, about a millisecond apart, before
// nothing there counts as gone: a name swapped back and forth may have
// nothing at it half the time, so each look may miss it at even odds. The
// pauses vary, so that no rhythm of the swaps can meet every look.
constexpr int kLooks = 20;

// A folder whose entries have not changed for this long (every rename in or
// out of it sets its change time) has had the missing name missing all that
// time: no swap is under way there, and one look is enough. A minute, longer
// than a network file system caches a folder's times (NFS: 60 s at most).
constexpr std::chrono::seconds kQuiet{60};

void pause_before(int look) {
  if (look == 0) return;
  thread_local std::minstd_rand jitter(
      static_cast<std::minstd_rand::result_type>(
          std::chrono::steady_clock::now().time_since_epoch().count()));
  std::this_thread::sleep_for(std::chrono::microseconds(500 + jitter() % 1000));
}

std::string shown(const Path& path, const Path& home) {
  return display_path(path, home);
}

std::string trash_fault_text(const StepOutcome& step, const Path& home) {
  const std::string where = shown(step.folder, home);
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

namespace {

// kMissingLong: missing from a folder that has not changed for kQuiet.
enum class PathNow { kInPlace, kLink, kOther, kMissing, kMissingLong };

// Whether the open folder `fd`, read after a name was found missing from
// it, has not changed since well before: then the name was not there at any
// moment since. A change time ahead of the clock does not count as old.
bool quiet_since_long(int fd) {
  struct stat folder;
  struct timespec now;
  if (::fstat(fd, &folder) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
    return false;
  }
  const auto at = [](const struct timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  return at(now) - at(folder.st_ctim) >= kQuiet;
}

// One look along `path` from "/", no link followed.
PathNow look_along(const Path& path, const EntryId& tested) {
  const auto parts = path_components(path);
  UniqueFd fd(open_at(AT_FDCWD, "/", kLookFlags));
  if (!fd.valid() || parts.size() < 2) return PathNow::kOther;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string part(parts[i]);
    struct stat status;
    if (::fstatat(fd.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return PathNow::kOther;
      return quiet_since_long(fd.get()) ? PathNow::kMissingLong
                                        : PathNow::kMissing;
    }
    if (S_ISLNK(status.st_mode)) return PathNow::kLink;
    if (i + 1 == parts.size()) {
      return entry_id(status) == tested ? PathNow::kInPlace : PathNow::kOther;
    }
    if (!S_ISDIR(status.st_mode)) return PathNow::kOther;
    UniqueFd next(open_at(fd.get(), part.c_str(), kLookFlags));
    if (!next.valid()) {
      if (errno == ENOENT) return PathNow::kMissing;
      return errno == ENOTDIR || errno == ELOOP ? PathNow::kLink
                                                : PathNow::kOther;
    }
    fd = std::move(next);
  }
  return PathNow::kOther;
}

}  // namespace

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

StepEnd settle_change(const Path& path, const EntryId& tested, int held) {
  for (int look = 0; look < kLooks; ++look) {
    pause_before(look);
    const PathNow now = look_along(path, tested);
    if (now == PathNow::kLink) return StepEnd::kLinkOnPath;
    if (now == PathNow::kOther || now == PathNow::kInPlace) {
      return StepEnd::kMoved;
    }
    if (now == PathNow::kMissingLong) break;
  }
  struct stat status;
  if (held >= 0 && ::fstat(held, &status) == 0 && status.st_nlink > 0) {
    return StepEnd::kMoved;
  }
  return StepEnd::kGone;
}

int open_settled(const Path& path, UniqueFd& held, struct stat& status) {
  for (int look = 0; look < kLooks; ++look) {
    pause_before(look);
    held.reset(open_at(AT_FDCWD, path.c_str(), kHoldFlags));
    if (held.valid()) {
      if (::fstat(held.get(), &status) == 0) return 0;
      held.reset();
      return errno;
    }
    // Without O_PATH a link or an unreadable entry cannot be opened; its
    // status is read by name, and nothing is held.
    if (errno != ENOENT && ::lstat(path.c_str(), &status) == 0) return 0;
    if (errno != ENOENT) return errno;
    // Only the kind of absence matters here, not which entry was tested.
    if (look_along(path, EntryId{}) == PathNow::kMissingLong) break;
  }
  return ENOENT;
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
