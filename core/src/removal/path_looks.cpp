#include "removal/path_looks.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "lib/error.hpp"
#include "lib/paths.hpp"
#include "lib/unique_fd.hpp"

namespace vantrel {

namespace {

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

// A clean-up's allowance: this many pauses first (four full series, so
// that each path of an item can be looked at in full at the tests and at
// its step), then one more for each kWorkPerPause of other work, so the
// pauses never take more than about a third of a long clean-up.
constexpr int kFirstPauses = 4 * (kLooks - 1);
constexpr std::chrono::milliseconds kWorkPerPause{2};

// The allowance of the clean-up under way on this thread, if any.
thread_local LookBudget* current_budget = nullptr;

// The pause before look number `look` (none before the first); false when
// the clean-up's allowance has no room left for it.
bool pause_before(int look) {
  if (look == 0) return true;
  thread_local std::minstd_rand jitter(
      static_cast<std::minstd_rand::result_type>(
          std::chrono::steady_clock::now().time_since_epoch().count()));
  const std::chrono::microseconds length(500 + jitter() % 1000);
  if (current_budget != nullptr) return current_budget->pause(length);
  std::this_thread::sleep_for(length);
  return true;
}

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

LookBudget::LookBudget()
    : start_(std::chrono::steady_clock::now()), outer_(current_budget) {
  current_budget = this;
}

LookBudget::~LookBudget() { current_budget = outer_; }

bool LookBudget::pause(std::chrono::steady_clock::duration length) {
  const auto before = std::chrono::steady_clock::now();
  const auto work = before - start_ - paused_;
  if (pauses_ >= kFirstPauses + work / kWorkPerPause) return false;
  ++pauses_;
  std::this_thread::sleep_for(length);
  paused_ += std::chrono::steady_clock::now() - before;
  return true;
}

Settled settle_change(const Path& path, const EntryId& tested, int held) {
  for (int look = 0; look < kLooks && pause_before(look); ++look) {
    const PathNow now = look_along(path, tested);
    if (now == PathNow::kLink) return Settled::kLink;
    if (now == PathNow::kOther || now == PathNow::kInPlace) {
      return Settled::kMoved;
    }
    if (now == PathNow::kMissingLong) break;
  }
  struct stat status;
  if (held >= 0 && ::fstat(held, &status) == 0 && status.st_nlink > 0) {
    return Settled::kMoved;
  }
  return Settled::kGone;
}

int open_settled(const Path& path, UniqueFd& held, struct stat& status) {
  for (int look = 0; look < kLooks && pause_before(look); ++look) {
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

}  // namespace vantrel
