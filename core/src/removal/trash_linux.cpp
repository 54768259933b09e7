// The freedesktop.org trash, done here rather than by path through GIO: the
// entry is moved with renameat from the very folder that was tested, so a
// folder on the way swapped for a link cannot redirect the move. The
// .trashinfo file the file managers restore from is written first, and what
// the rename took is checked in the trash before the move counts.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "lib/error.hpp"
#include "lib/paths.hpp"
#include "lib/unique_fd.hpp"
#include "lib/variants.hpp"
#include "removal/mounts.hpp"
#include "removal/path_looks.hpp"
#include "removal/trash.hpp"
#include "removal/trash_folder.hpp"

namespace vantrel {

namespace {

// Names tried in the trash before giving up: "x", "x.2", "x.3", ...
constexpr int kMaxNames = 1000;
// Every byte but the unreserved ones and "/" as %XX.
std::string percent_encoded(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' ||
        c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// `path` below `top`, without a leading "/".
std::string relative_to(const Path& path, const Path& top) {
  const auto parts = path_components(path);
  const std::size_t skip = path_components(top).size();
  std::string rel;
  for (std::size_t i = skip; i < parts.size(); ++i) {
    if (!rel.empty()) rel += '/';
    rel.append(parts[i]);
  }
  return rel;
}

std::string trash_info(const Path& original) {
  const time_t now = ::time(nullptr);
  struct tm local;
  char date[32] = "";
  if (::localtime_r(&now, &local) != nullptr) {
    ::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  }
  return "[Trash Info]\nPath=" + percent_encoded(original) +
         "\nDeletionDate=" + date + "\n";
}

// Creates info/`name` holding `text`: 0, EEXIST when the name is taken, or
// the errno of the failure (nothing left behind).
int write_info(int info_fd, const std::string& name, const std::string& text) {
  int fd;
  do {
    fd = ::openat(info_fd, name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  std::size_t done = 0;
  int err = 0;
  while (done < text.size() && err == 0) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    if (n < 0 && errno != EINTR) err = errno;
  }
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) ::unlinkat(info_fd, name.c_str(), 0);
  return err;
}

// renameat that never replaces what stands at the new name (EEXIST).
int rename_new(int from_fd, const char* from, int to_fd, const char* to) {
  if (::renameat2(from_fd, from, to_fd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // The file system cannot refuse to replace: the name is looked at first.
  struct stat status;
  if (::fstatat(to_fd, to, &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::renameat(from_fd, from, to_fd, to) == 0 ? 0 : errno;
}

// Whether the entry `name` of `dir_fd` is a mount point (a failure to tell
// counts as one).
bool is_mount_point(int dir_fd, const std::string& name) {
  const std::optional<uint64_t> own = mount_id(dir_fd, name.c_str());
  return !own || own != mount_id(dir_fd, "");
}

// Whether the open entry `fd` lies on another mount than the folder
// `dir_fd` (a mount made onto it), a failure to tell counting as one.
bool on_other_mount(int fd, int dir_fd) {
  const std::optional<uint64_t> own = mount_id(fd, "");
  return !own || own != mount_id(dir_fd, "");
}

// Where the open entry `fd` is now; none when that cannot be told.
std::optional<Path> current_path(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  if (n <= 0 || n == sizeof target) return std::nullopt;
  return Path(target, static_cast<std::size_t>(n));
}

// The first mount point at the open entry `fd` or below it, wherever the
// entry is now, as the path below it ("" for the entry itself); none when
// there is none. The table only counts when the entry stayed where it was
// while it was read; `err` tells why it could not be told (an unreadable
// table, or EAGAIN for an entry that keeps moving).
struct MountBelow {
  int err = 0;
  std::optional<std::string> below;
};

MountBelow mount_below(int fd) {
  for (int tries = 0; tries < 3; ++tries) {
    const std::optional<Path> before = current_path(fd);
    if (!before) return {errno != 0 ? errno : ENAMETOOLONG, std::nullopt};
    const MountTable table = read_mount_table();
    if (table.err != 0) return {table.err, std::nullopt};
    if (current_path(fd) != before) continue;
    const std::optional<Path> below = mount_at_or_below(table, *before);
    if (!below) return {};
    return {0, relative_to(*below, *before)};
  }
  return {EAGAIN, std::nullopt};
}

Path below_path(const Path& base, const std::string& rel) {
  return rel.empty() ? base : path_join(base, rel);
}

// Whether the open folder `fd` was removed (a removed folder has no links).
bool removed_folder(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && status.st_nlink == 0;
}

// Puts files/`name` back at the item's place, provided it is still the
// tested entry and no mount point; should another entry have taken the
// name in the instant between, it goes straight back to the trash.
bool move_back(const TrashDir& trash, const std::string& name,
               const EntryParent& parent, const EntryId& tested) {
  const int files = trash.files.get();
  if (!names_entry(files, name, tested) || is_mount_point(files, name) ||
      rename_new(files, name.c_str(), parent.fd.get(), parent.name.c_str()) !=
          0) {
    return false;
  }
  if (names_entry(parent.fd.get(), parent.name, tested)) return true;
  rename_new(parent.fd.get(), parent.name.c_str(), files, name.c_str());
  return false;
}

// What the rename took to files/`name`: done when it is the tested entry
// holding no mount. The tested entry holding one is put back when it can
// be; anything else stays in the trash, where it can be restored from, for
// only the tested entry is ever moved into the project. The mount checks
// come last, just before the outcome is reported.
TrashEnd check_moved(const EntryParent& parent, const EntryId& tested,
                     const TrashDir& trash, const std::string& name,
                     const Path& path) {
  const int files = trash.files.get();
  const Path trashed = path_join(trash.files_path, name);
  // Held open, so the checks concern the moved entry wherever it goes.
  UniqueFd moved(open_at(files, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  if (!moved.valid() || ::fstat(moved.get(), &status) != 0) {
    return ends::TakenUnchecked{trashed, errno};
  }
  MountBelow mount;
  if (on_other_mount(moved.get(), files)) {
    mount.below = "";  // mounted onto while it moved: a mount point cannot move
  } else if (entry_id(status) != tested) {
    return ends::ReplacementTrashed{trashed};  // what stood in its place
  } else {
    mount = mount_below(moved.get());
    if (!mount.below && on_other_mount(moved.get(), files)) mount = {0, ""};
  }
  if (mount.err == 0 && !mount.below) return ends::Trashed{trashed};
  // A mount seen, or no telling: the item goes back when it can, for a
  // mount emptied with the trash would lose files that are not the item's.
  const std::string rel = mount.below.value_or("");
  const bool back = move_back(trash, name, parent, tested);
  if (mount.err != 0) {
    if (back) return ends::Failed{mount.err};
    return ends::ItemUnchecked{trashed, mount.err};
  }
  if (back) return widen<TrashEnd>(mount_end(below_path(path, rel), path));
  return ends::TrashedWithMount{trashed, below_path(trashed, rel)};
}

// What stands at the item's place, from one look: nothing, a mount point
// (another mount's root, so a mount made and removed in between cannot
// pass for a replaced entry), an entry, or no telling.
namespace place {
struct Empty {};
struct MountPoint {};
struct Entry {
  EntryId id;
};
struct Unseen {
  int err;
};
}  // namespace place
using Place =
    std::variant<place::Empty, place::MountPoint, place::Entry, place::Unseen>;

Place look_at(const EntryParent& parent) {
  struct statx status;
  const std::optional<uint64_t> own = mount_id(parent.fd.get(), "");
  if (!own || ::statx(parent.fd.get(), parent.name.c_str(), AT_SYMLINK_NOFOLLOW,
                      STATX_INO | STATX_MNT_ID, &status) != 0) {
    if (errno == ENOENT) return place::Empty{};
    return place::Unseen{errno};
  }
  const bool mount_point =
      (status.stx_mask & STATX_MNT_ID) != 0
          ? status.stx_mnt_id != *own
          : (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  if (mount_point) return place::MountPoint{};
  return place::Entry{EntryId{
      makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino}};
}

// The end of a step that found something other than the tested entry, or
// nothing, at the item's name: a mount only when one is seen there.
TrashEnd not_the_entry(const EntryParent& parent, const EntryId& tested,
                       const Path& path, int held) {
  return std::visit(
      Overloaded{
          [](const place::MountPoint&) -> TrashEnd {
            return ends::MountedItem{};
          },
          [](const place::Unseen& unseen) -> TrashEnd {
            return ends::Failed{unseen.err};
          },
          [&](const place::Entry& entry) -> TrashEnd {
            if (entry.id != tested) return ends::Replaced{};
            return widen<TrashEnd>(settled_end(path, tested, held));
          },
          [&](const place::Empty&) -> TrashEnd {
            return widen<TrashEnd>(settled_end(path, tested, held));
          },
      },
      look_at(parent));
}

// Moves the tested entry to files/`name`; none when that name is taken.
std::optional<TrashEnd> move_entry(const EntryParent& parent,
                                   const EntryId& tested, const TrashDir& trash,
                                   const std::string& name, const Path& path,
                                   int held) {
  const Place place = look_at(parent);
  const auto* entry = std::get_if<place::Entry>(&place);
  if (entry == nullptr || entry->id != tested) {
    return not_the_entry(parent, tested, path, held);
  }
  const int err = rename_new(parent.fd.get(), parent.name.c_str(),
                             trash.files.get(), name.c_str());
  if (err == EEXIST) return std::nullopt;
  if (err == ENOENT && removed_folder(trash.files.get())) {
    return ends::TrashRemoved{trash.files_path};
  }
  if (err == ENOENT) return not_the_entry(parent, tested, path, held);
  // A mount point cannot be renamed: one may have been made onto the item.
  if (err == EBUSY &&
      std::holds_alternative<place::MountPoint>(look_at(parent))) {
    return ends::MountedItem{};
  }
  if (err != 0) return ends::Failed{err};
  return check_moved(parent, tested, trash, name, path);
}

// The outcome when the tested entry could not be reached: a folder on the
// way changed, or the entry itself is gone, replaced or a mount point.
TrashEnd not_reached(const EntryParent& parent, const EntryId& tested,
                     const Path& path, int held) {
  const Blocked& blocked = *parent.blocked;
  const bool at_its_name = std::holds_alternative<tree::Gone>(blocked) ||
                           std::holds_alternative<tree::Changed>(blocked);
  if (at_its_name && parent.fd.valid()) {
    return not_the_entry(parent, tested, path, held);
  }
  return widen<TrashEnd>(unreached_end(blocked, path, tested, held));
}

}  // namespace

TrashEnd move_to_trash(const Path& path, const EntryId& tested,
                       const Path& home, int held) {
  const EntryParent parent = open_entry_parent(path, tested);
  if (parent.blocked) return not_reached(parent, tested, path, held);
  const std::optional<uint64_t> mount = mount_id(parent.fd.get(), "");
  if (!mount) return ends::Failed{errno};
  // Never a copy to another file system: only a trash on the item's mount.
  const TrashChoice choice = trash_for_mount(home, *mount);
  if (const auto* none = std::get_if<NoTrash>(&choice)) {
    if (const auto* denied = std::get_if<ends::TrashDenied>(none)) {
      ends::TrashDenied told = *denied;
      told.deletable = entries_deletable(parent.fd.get());
      return told;
    }
    return widen<TrashEnd>(*none);
  }
  const TrashDir& trash = std::get<TrashDir>(choice);

  const std::string info =
      trash_info(trash.top.empty() ? path : relative_to(path, trash.top));
  for (int n = 1; n <= kMaxNames; ++n) {
    const std::string name =
        n == 1 ? parent.name : parent.name + "." + std::to_string(n);
    const std::string info_name = name + ".trashinfo";
    const int err = write_info(trash.info.get(), info_name, info);
    if (err == EEXIST) continue;
    if (err == ENOENT && removed_folder(trash.info.get())) {
      return ends::TrashRemoved{trash.info_path};
    }
    if (err != 0) return ends::Failed{err};
    const std::optional<TrashEnd> moved =
        move_entry(parent, tested, trash, name, path, held);
    // An entry left in the trash keeps its info, so it can be restored.
    if (!moved || !left_in_trash(*moved)) {
      ::unlinkat(trash.info.get(), info_name.c_str(), 0);
    }
    if (moved) return *moved;
  }
  return ends::Failed{EEXIST};
}

}  // namespace vantrel
