/*
 * Tells mounts apart on macOS by device number alone. mount_id reads the device of an entry found
 * under an open folder, or of the folder itself. read_mount_table pairs each mounted file system's
 * mount point with that mount point's device.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "removal/mounts.hpp"

namespace vantrel {

// macOS has no bind mounts: a mount is told apart by its device.
std::optional<uint64_t> mount_id(int dir_fd, const char* name) {
  struct stat status;
  // An empty name stands for the folder `dir_fd` itself. Otherwise a link at `name` is read as the
  // link, not followed.
  const int rc = *name == '\0'
                     ? ::fstat(dir_fd, &status)
                     : ::fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW);
  if (rc != 0) return std::nullopt;
  return static_cast<uint64_t>(status.st_dev);
}

MountTable read_mount_table() {
  MountTable table;
  struct statfs* mounts = nullptr;
  const int count = ::getmntinfo(&mounts, MNT_NOWAIT);
  if (count <= 0) {
    // The list stays empty and the errno from getmntinfo is kept for the caller to report.
    table.err = errno;
    return table;
  }
  for (int i = 0; i < count; ++i) {
    struct stat status;
    if (::stat(mounts[i].f_mntonname, &status) != 0) continue;
    table.mounts.push_back(
        {static_cast<uint64_t>(status.st_dev), mounts[i].f_mntonname});
  }
  return table;
}

std::vector<MountPoint> parse_mountinfo(std::string_view) { return {}; }

}  // namespace vantrel
