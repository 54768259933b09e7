// Mounts: which mount an entry lies on, and the system's table of mount
// points, so that removal never reaches into another mount.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/records.hpp"

namespace vantrel {

struct MountPoint {
  uint64_t id = 0;
  Path path;  // where it is mounted, as the process sees it
  Path root;  // the folder of its file system shown there; "/" for the whole
  std::string type;    // the file-system type: "ext4", "tmpfs", "fuse.sshfs"
  std::string source;  // the device or what stands for it: "/dev/sda1"
};

struct MountTable {
  int err = 0;  // the errno when the table could not be read
  std::vector<MountPoint> mounts;
};

// The id of the mount holding the entry `name` of the open folder `dir_fd`
// (the folder itself when `name` is empty), links not followed; none, with
// errno set, on failure. A bind mount of the same file system has an id of
// its own, so two entries of one device can still differ.
std::optional<uint64_t> mount_id(int dir_fd, const char* name);

MountTable read_mount_table();

// The first mount point at `path` or below it; none when there is none.
std::optional<Path> mount_at_or_below(const MountTable& table,
                                      std::string_view path);

// The mount point of the mount `id`; none when the table does not hold it.
std::optional<Path> mount_path(const MountTable& table, uint64_t id);

// Linux's /proc/self/mountinfo text as a table (octal escapes decoded).
std::vector<MountPoint> parse_mountinfo(std::string_view text);

// How the desktop (GIO and the file managers built on it) sees a mount:
// only a user volume has a trash of its own that it lists and empties.
enum class VolumeKind {
  kUser,
  kSystemType,   // a file system only the system uses: tmpfs, proc, overlay
  kSystemMount,  // a system mount point or source: "/", "/var", "none"
  kSubfolder,    // a folder of a file system mounted on its own (bind mount)
};

// Linux only, from the fields of /proc/self/mountinfo.
VolumeKind volume_kind(const MountPoint& mount);

// Linux only: the options of the mount `mount` as the desktop reads them,
// through libmount: the kernel's with the user-space ones of its table
// (/run/mount/utab), or, when that table gives none, those of /etc/fstab's
// entry for its mount point. None when neither holds any.
std::optional<std::string> mount_options(const MountPoint& mount);

// Whether the options keep the desktop's trash off the mount, as GLib tells:
// "x-gvfs-notrash" anywhere in them.
bool options_refuse_trash(std::string_view options);

}  // namespace vantrel
