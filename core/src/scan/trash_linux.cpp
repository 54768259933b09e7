// The freedesktop.org trash, done here rather than by path through GIO: the
// entry is moved with renameat from the very folder that was tested, so a
// folder on the way swapped for a link cannot redirect the move. The
// .trashinfo file the file managers restore from is written first.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>

#include "lib/error.hpp"
#include "lib/paths.hpp"
#include "lib/platform_dirs.hpp"
#include "lib/unique_fd.hpp"
#include "scan/mounts.hpp"
#include "scan/trash.hpp"

namespace vantrel {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Names tried in the trash before giving up: "x", "x.2", "x.3", ...
constexpr int kMaxNames = 1000;

// The folder `name` of `dir_fd`, made (0700) when missing; a link there is
// refused. Sets `err` on failure.
UniqueFd open_or_make(int dir_fd, const char* name, int& err) {
  if (::mkdirat(dir_fd, name, 0700) != 0 && errno != EEXIST) {
    err = errno;
    return UniqueFd();
  }
  UniqueFd fd(open_at(dir_fd, name, kDirFlags));
  if (!fd.valid()) err = errno;
  return fd;
}

struct TrashDir {
  int err = 0;  // EXDEV: not on the item's mount
  UniqueFd files;
  UniqueFd info;
  Path top;  // the mount point of a volume's trash; empty for the home trash
};

TrashDir trash_error(int err) {
  TrashDir trash;
  trash.err = err;
  return trash;
}

// files/ and info/ of the trash folder `dir_fd`, made when missing, both on
// the mount `mount`.
TrashDir open_parts(int dir_fd, uint64_t mount, Path top) {
  TrashDir trash;
  trash.top = std::move(top);
  trash.files = open_or_make(dir_fd, "files", trash.err);
  if (trash.err == 0) trash.info = open_or_make(dir_fd, "info", trash.err);
  if (trash.err != 0) return trash;
  if (mount_id(trash.files.get(), "") != mount ||
      mount_id(trash.info.get(), "") != mount) {
    trash.err = EXDEV;
  }
  return trash;
}

// $XDG_DATA_HOME/Trash (made when missing), when it lies on `mount`. Links
// on the way there are the user's own and are followed.
TrashDir home_trash(const Path& home, uint64_t mount) {
  const std::optional<std::string> xdg = env_var_nonempty("XDG_DATA_HOME");
  const Path data =
      xdg && xdg->front() == '/' ? *xdg : path_join(home, ".local/share");
  Path existing = path_join(data, "Trash");
  std::vector<std::string> missing;
  UniqueFd fd;
  for (;;) {
    fd.reset(::open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) break;
    if (errno != ENOENT || path_file_name(existing).empty()) {
      return trash_error(errno);
    }
    missing.emplace_back(path_file_name(existing));
    existing = path_parent(existing);
  }
  if (mount_id(fd.get(), "") != mount) return trash_error(EXDEV);
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
    int err = 0;
    fd = open_or_make(fd.get(), name->c_str(), err);
    if (err != 0) return trash_error(err);
  }
  return open_parts(fd.get(), mount, Path());
}

// A folder of the trash that must belong to the user.
bool owned_folder(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::getuid();
}

// The volume's $topdir/.Trash/$uid, used only when .Trash is a real folder
// with the sticky bit, else $topdir/.Trash-$uid.
TrashDir volume_trash(uint64_t mount) {
  const MountTable table = read_mount_table();
  if (table.err != 0) return trash_error(table.err);
  const std::optional<Path> top = mount_path(table, mount);
  if (!top) return trash_error(ENOENT);
  UniqueFd top_fd(::open(top->c_str(), kDirFlags));
  if (!top_fd.valid()) return trash_error(errno);
  if (mount_id(top_fd.get(), "") != mount) return trash_error(EXDEV);
  const std::string uid = std::to_string(::getuid());

  struct stat shared;
  if (::fstatat(top_fd.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
    int err = 0;
    UniqueFd admin(open_at(top_fd.get(), ".Trash", kDirFlags));
    UniqueFd own = admin.valid() ? open_or_make(admin.get(), uid.c_str(), err)
                                 : UniqueFd();
    if (own.valid() && owned_folder(own.get())) {
      TrashDir trash = open_parts(own.get(), mount, *top);
      if (trash.err == 0) return trash;
    }
  }
  int err = 0;
  const std::string name = ".Trash-" + uid;
  UniqueFd own = open_or_make(top_fd.get(), name.c_str(), err);
  if (err != 0) return trash_error(err);
  if (!owned_folder(own.get())) return trash_error(EPERM);
  return open_parts(own.get(), mount, *top);
}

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

bool names_entry(int dir_fd, const std::string& name, const EntryId& id) {
  struct stat status;
  return ::fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         entry_id(status) == id;
}

// The mount point below the entry `name` of `dir_fd`, as a path below
// `original`; an unreadable table counts as a mount.
std::optional<Path> mount_below(int dir_fd, const std::string& name,
                                const Path& original) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(dir_fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  const MountTable table = read_mount_table();
  if (n <= 0 || table.err != 0) return original;
  const Path moved = path_join(std::string_view(target, n), name);
  const std::optional<Path> below = mount_at_or_below(table, moved);
  if (!below) return std::nullopt;
  return path_join(original, relative_to(*below, moved));
}

struct Move {
  TreeResult result;
  bool in_trash = false;  // the entry stayed in the trash: keep its info
};

// Moves the tested entry to files/`name`; what turns out to be another
// entry, or to hold a mount point, is moved back.
Move move_entry(const EntryParent& parent, const EntryId& tested,
                const TrashDir& trash, const std::string& name,
                const Path& path) {
  if (!names_entry(parent.fd.get(), parent.name, tested)) {
    return {{TreeOutcome::kChanged, 0, {}}};
  }
  const int err = rename_new(parent.fd.get(), parent.name.c_str(),
                             trash.files.get(), name.c_str());
  if (err == ENOENT) return {{TreeOutcome::kGone, 0, {}}};
  if (err != 0) return {{TreeOutcome::kFailed, err, {}}};
  TreeResult result{TreeOutcome::kDone, 0, {}};
  if (!names_entry(trash.files.get(), name, tested)) {
    result.outcome = TreeOutcome::kChanged;
  } else if (std::optional<Path> where =
                 mount_below(trash.files.get(), name, path)) {
    result = {TreeOutcome::kMounted, 0, std::move(*where)};
  }
  if (result.outcome == TreeOutcome::kDone) return {result, true};
  const bool back = rename_new(trash.files.get(), name.c_str(), parent.fd.get(),
                               parent.name.c_str()) == 0;
  return {result, !back};
}

TrashResult from_tree(const TreeResult& result) {
  TrashResult out;
  out.outcome = result.outcome;
  if (result.outcome == TreeOutcome::kFailed) {
    out.reason = os_error_text(result.err);
  }
  out.where = result.where;
  return out;
}

TrashResult failure(int err) {
  return from_tree({TreeOutcome::kFailed, err, {}});
}

}  // namespace

TrashResult move_to_trash(const Path& path, const EntryId& tested,
                          const Path& home) {
  const EntryParent parent = open_entry_parent(path, tested);
  if (parent.result.outcome != TreeOutcome::kDone) {
    return from_tree(parent.result);
  }
  const std::optional<uint64_t> mount = mount_id(parent.fd.get(), "");
  if (!mount) return failure(errno);
  // Never a copy to another file system: only a trash on the item's mount.
  TrashDir trash = home_trash(home, *mount);
  if (trash.err == EXDEV) trash = volume_trash(*mount);
  if (trash.err != 0) return failure(trash.err);

  const std::string info =
      trash_info(trash.top.empty() ? path : relative_to(path, trash.top));
  for (int n = 1; n <= kMaxNames; ++n) {
    const std::string name =
        n == 1 ? parent.name : parent.name + "." + std::to_string(n);
    const std::string info_name = name + ".trashinfo";
    const int err = write_info(trash.info.get(), info_name, info);
    if (err == EEXIST) continue;
    if (err != 0) return failure(err);
    const Move move = move_entry(parent, tested, trash, name, path);
    if (!move.in_trash) ::unlinkat(trash.info.get(), info_name.c_str(), 0);
    if (move.result.outcome != TreeOutcome::kFailed ||
        move.result.err != EEXIST) {
      return from_tree(move.result);
    }
  }
  return failure(EEXIST);
}

}  // namespace vantrel
