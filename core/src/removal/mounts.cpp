/*
 * Scans a mount table in its order to find the first mount point at or below a path, or the mount
 * point of a given mount id.
 */
#include "removal/mounts.hpp"

#include "lib/paths.hpp"

namespace vantrel {

std::optional<Path> mount_at_or_below(const MountTable& table,
                                      std::string_view path) {
  for (const MountPoint& mount : table.mounts) {
    // Whole path components must match, so "/home/me/my" finds nothing below "/home/me/my
    // code/mnt".
    if (path_inside(mount.path, path)) return mount.path;
  }
  return std::nullopt;
}

std::optional<Path> mount_path(const MountTable& table, uint64_t id) {
  for (const MountPoint& mount : table.mounts) {
    if (mount.id == id) return mount.path;
  }
  return std::nullopt;
}

}  // namespace vantrel
