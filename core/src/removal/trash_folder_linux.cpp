// Choosing the trash an item may go to: the home trash when it lies on the
// item's mount, else the volume's own where the desktop lists one, and
// only trash folders of the user's alone.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/error.hpp"
#include "lib/paths.hpp"
#include "lib/platform_dirs.hpp"
#include "lib/unique_fd.hpp"
#include "removal/mounts.hpp"
#include "removal/trash_folder.hpp"

namespace vantrel {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool denied(int err) { return err == EACCES || err == EPERM; }

// 0 when the user may `mode` (W_OK, X_OK) the open folder `fd`, else the
// errno.
int access_error(int fd, int mode) {
  return ::faccessat(fd, ".", mode, AT_EACCESS) == 0 ? 0 : errno;
}

// Filled in with whether the item can be deleted instead once its folder
// is known.
ends::TrashDenied denial(DeniedFolder what, Path folder) {
  return ends::TrashDenied{what, std::move(folder), false};
}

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

TrashChoice trash_error(int err) { return NoTrash{ends::Failed{err}}; }

bool other_mount(const TrashChoice& choice) {
  const auto* none = std::get_if<NoTrash>(&choice);
  const auto* unusable =
      none ? std::get_if<ends::TrashUnusable>(none) : nullptr;
  return unusable && unusable->fault == TrashFault::kOtherMount;
}

// Why the trash folder `path` may not be used (none when it may): another
// user who can write it could plant entries that a failed move would then
// put back into the project.
std::optional<TrashFault> unsafe_folder(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return TrashFault::kLink;
  if (!S_ISDIR(status.st_mode)) return TrashFault::kNotFolder;
  if (status.st_uid != ::getuid()) return TrashFault::kOtherUser;
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return TrashFault::kWritableByOthers;
  }
  return std::nullopt;
}

// The trash folder at `path` as `status` shows it: refused when unsafe or
// when `err` says the user may not open it, else the failure `err` (0:
// usable, none).
std::optional<NoTrash> judge_folder(const struct stat& status, const Path& path,
                                    int err) {
  if (const std::optional<TrashFault> fault = unsafe_folder(status)) {
    return ends::TrashUnusable{*fault, path};
  }
  if (denied(err)) return denial(DeniedFolder::kTrashUnopenable, path);
  if (err != 0) return ends::Failed{err};
  return std::nullopt;
}

// The open folder `fd` as a trash folder: usable (none), refused (at
// `path`) or a failure to look at it.
std::optional<NoTrash> check_folder(int fd, const Path& path) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return ends::Failed{errno};
  return judge_folder(status, path, 0);
}

// The trash folder `name` of `dir_fd` (at `path`), made (0700) when
// missing, provided it is a real folder of the user's that nobody else can
// write (none). One that cannot be opened is named with its fault when it
// has one; one missing that the user may not make names `dir_fd` with
// `no_room`.
std::optional<NoTrash> open_trash_folder(int dir_fd, const char* name,
                                         const Path& path, UniqueFd& fd,
                                         DeniedFolder no_room) {
  int err = 0;
  fd = open_or_make(dir_fd, name, err);
  if (!fd.valid()) {
    struct stat status;
    if (::fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      return judge_folder(status, path, err);
    }
    if (denied(err)) return denial(no_room, path_parent(path));
    return ends::Failed{err};
  }
  std::optional<NoTrash> checked = check_folder(fd.get(), path);
  if (checked) fd.reset();
  return checked;
}

// files/ or info/ of the trash folder `dir_fd`, as open_trash_folder, and
// one the user can write: what goes to the trash goes into both.
std::optional<NoTrash> open_part(int dir_fd, const char* name, const Path& path,
                                 UniqueFd& fd) {
  std::optional<NoTrash> problem = open_trash_folder(
      dir_fd, name, path, fd, DeniedFolder::kTrashNotWritable);
  if (!problem && denied(access_error(fd.get(), W_OK | X_OK))) {
    fd.reset();
    return denial(DeniedFolder::kTrashNotWritable, path);
  }
  return problem;
}

// files/ and info/ of the trash folder `dir_fd` (at `path`), made when
// missing, both safe, writable and on the mount `mount`.
TrashChoice open_parts(int dir_fd, uint64_t mount, Path top, const Path& path) {
  TrashDir trash;
  trash.files_path = path_join(path, "files");
  trash.info_path = path_join(path, "info");
  std::optional<NoTrash> problem =
      open_part(dir_fd, "files", trash.files_path, trash.files);
  if (!problem) {
    problem = open_part(dir_fd, "info", trash.info_path, trash.info);
  }
  if (problem) return TrashChoice{std::move(*problem)};
  for (const auto& [fd, part] :
       {std::pair(trash.files.get(), trash.files_path),
        std::pair(trash.info.get(), trash.info_path)}) {
    if (mount_id(fd, "") != mount) {
      return NoTrash{ends::TrashUnusable{TrashFault::kOtherMount, part}};
    }
  }
  trash.top = std::move(top);
  return TrashChoice{std::move(trash)};
}

// The home trash's folder `path` (no trash folder itself) or one above it
// cannot be opened: the deepest the user can look at is the one at fault,
// on `mount`; none when it lies on another mount, whose trash is not this.
std::optional<TrashChoice> out_of_reach(Path path, uint64_t mount) {
  struct stat status;
  while (::stat(path.c_str(), &status) != 0 && !path_file_name(path).empty()) {
    path = path_parent(path);
  }
  // O_PATH needs no permission on the folder itself, and follows links as
  // the way to the home trash does.
  const UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!fd.valid()) return trash_error(errno);
  if (mount_id(fd.get(), "") != mount) return std::nullopt;
  return NoTrash{denial(DeniedFolder::kOutOfReach, std::move(path))};
}

// $XDG_DATA_HOME/Trash (made when missing); none when it does not lie on
// `mount`. Links on the way there are the user's own and are followed.
std::optional<TrashChoice> home_trash(const Path& home, uint64_t mount) {
  const std::optional<std::string> xdg = env_var_nonempty("XDG_DATA_HOME");
  const Path data =
      xdg && xdg->front() == '/' ? *xdg : path_join(home, ".local/share");
  const Path trash_path = path_join(data, "Trash");
  Path existing = trash_path;
  std::vector<std::string> missing;
  UniqueFd fd;
  for (;;) {
    fd.reset(::open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) break;
    const int err = errno;
    if (err != ENOENT || path_file_name(existing).empty()) {
      struct stat status;
      if (same_path(existing, trash_path) &&
          ::stat(existing.c_str(), &status) == 0) {
        if (std::optional<NoTrash> judged =
                judge_folder(status, existing, err)) {
          return TrashChoice{std::move(*judged)};
        }
      }
      if (denied(err)) return out_of_reach(existing, mount);
      return trash_error(err);
    }
    missing.emplace_back(path_file_name(existing));
    existing = path_parent(existing);
  }
  if (mount_id(fd.get(), "") != mount) return std::nullopt;
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
    int err = 0;
    fd = open_or_make(fd.get(), name->c_str(), err);
    if (denied(err)) return NoTrash{denial(DeniedFolder::kNoRoom, existing)};
    if (err != 0) return trash_error(err);
    existing = path_join(existing, *name);
  }
  if (std::optional<NoTrash> checked = check_folder(fd.get(), trash_path)) {
    return TrashChoice{std::move(*checked)};
  }
  TrashChoice parts = open_parts(fd.get(), mount, Path(), trash_path);
  // files/ or info/ mounted from elsewhere: the volume's own trash may serve.
  if (other_mount(parts)) return std::nullopt;
  return parts;
}

// How the desktop sees the volume when it keeps no trash there; none for a
// user volume whose options leave the trash on.
std::optional<TrashlessVolume> trashless(const MountPoint& volume) {
  switch (volume_kind(volume)) {
    case VolumeKind::kSystemType:
      return TrashlessVolume::kSystemType;
    case VolumeKind::kSystemMount:
      return TrashlessVolume::kSystemMount;
    case VolumeKind::kSubfolder:
      return TrashlessVolume::kSubfolder;
    case VolumeKind::kUser:
      break;
  }
  const std::optional<std::string> options = mount_options(volume);
  if (options && options_refuse_trash(*options)) {
    return TrashlessVolume::kNoTrashOption;
  }
  return std::nullopt;
}

// The volume's $topdir/.Trash/$uid, used only when .Trash is a real folder
// with the sticky bit and $uid a safe folder of the user's, else
// $topdir/.Trash-$uid; only on a mount the desktop shows as a user volume,
// whose trash it lists and empties, and whose options do not turn that off.
TrashChoice volume_trash(uint64_t mount) {
  const MountTable table = read_mount_table();
  if (table.err != 0) return trash_error(table.err);
  const auto volume =
      std::find_if(table.mounts.begin(), table.mounts.end(),
                   [&](const MountPoint& m) { return m.id == mount; });
  if (volume == table.mounts.end()) return trash_error(ENOENT);
  if (const std::optional<TrashlessVolume> kind = trashless(*volume)) {
    return NoTrash{ends::NoVolumeTrash{*kind, volume->path, volume->type}};
  }
  const Path& top = volume->path;
  UniqueFd top_fd(::open(top.c_str(), kDirFlags));
  if (!top_fd.valid()) return trash_error(errno);
  const std::string uid = std::to_string(::getuid());
  const std::string name = ".Trash-" + uid;
  const Path own_path = path_join(top, name);
  // Another mount made over the volume's: its trash is out of sight there.
  if (mount_id(top_fd.get(), "") != mount) {
    return NoTrash{ends::TrashUnusable{TrashFault::kOtherMount, own_path}};
  }

  struct stat shared;
  if (::fstatat(top_fd.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
    UniqueFd admin(open_at(top_fd.get(), ".Trash", kDirFlags));
    const Path shared_path = path_join(path_join(top, ".Trash"), uid);
    UniqueFd own;
    if (admin.valid() &&
        !open_trash_folder(admin.get(), uid.c_str(), shared_path, own,
                           DeniedFolder::kNoRoom)) {
      TrashChoice trash = open_parts(own.get(), mount, top, shared_path);
      if (std::holds_alternative<TrashDir>(trash)) return trash;
    }
  }
  UniqueFd own;
  if (std::optional<NoTrash> problem = open_trash_folder(
          top_fd.get(), name.c_str(), own_path, own, DeniedFolder::kNoRoom)) {
    return std::move(*problem);
  }
  return open_parts(own.get(), mount, top, own_path);
}

}  // namespace

TrashChoice trash_for_mount(const Path& home, uint64_t mount) {
  if (std::optional<TrashChoice> trash = home_trash(home, mount)) {
    return std::move(*trash);
  }
  return volume_trash(mount);
}

bool entries_deletable(int fd) { return access_error(fd, W_OK | X_OK) == 0; }

}  // namespace vantrel
