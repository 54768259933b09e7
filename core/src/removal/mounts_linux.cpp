#include <errno.h>
#include <fcntl.h>
#include <libmount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "lib/file_read.hpp"
#include "lib/unique_fd.hpp"
#include "removal/mounts.hpp"

namespace vantrel {

namespace {

// "\040" and the like stand for the space, tab, newline and backslash.
Path unescape(std::string_view field) {
  const auto is_octal = [](char c) { return c >= '0' && c <= '7'; };
  Path out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) &&
        is_octal(field[i + 2]) && is_octal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 +
                               (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The fields of one line, split at spaces.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t end = std::min(line.find(' ', i), line.size());
    if (end > i) fields.push_back(line.substr(i, end - i));
    i = end + 1;
  }
  return fields;
}

// The desktop's own rules for mounts that are part of the system rather
// than a user's volume: it neither lists a trash on them nor makes one.
constexpr std::string_view kSystemTypes[] = {
    "adfs",        "afs",       "auto",        "autofs",
    "autofs4",     "cgroup",    "cgroup2",     "configfs",
    "cxfs",        "debugfs",   "devfs",       "devpts",
    "devtmpfs",    "ecryptfs",  "fdescfs",     "fuse.gvfsd-fuse",
    "fuse.portal", "fusectl",   "gfs",         "gfs2",
    "gpfs",        "hugetlbfs", "kernfs",      "linprocfs",
    "linsysfs",    "lustre",    "lustre_lite", "mfs",
    "mqueue",      "ncpfs",     "nfsd",        "nullfs",
    "ocfs2",       "overlay",   "proc",        "procfs",
    "pstore",      "ptyfs",     "rootfs",      "rpc_pipefs",
    "securityfs",  "selinuxfs", "sysfs",       "tmpfs",
    "usbfs",
};
constexpr std::string_view kSystemSources[] = {
    "/dev/loop", "/dev/vn", "devpts", "nfsd", "none", "sunrpc",
};
constexpr std::string_view kSystemMountPaths[] = {
    "/",
    "/bin",
    "/boot",
    "/compat/linux/proc",
    "/compat/linux/sys",
    "/dev",
    "/etc",
    "/home",
    "/lib",
    "/lib64",
    "/libexec",
    "/live/cow",
    "/live/image",
    "/media",
    "/mnt",
    "/net",
    "/opt",
    "/proc",
    "/rescue",
    "/root",
    "/run",
    "/sbin",
    "/srv",
    "/sys",
    "/tmp",
    "/usr",
    "/usr/X11R6",
    "/usr/local",
    "/usr/obj",
    "/usr/ports",
    "/usr/src",
    "/usr/xobj",
    "/var",
    "/var/crash",
    "/var/local",
    "/var/log",
    "/var/log/audit",
    "/var/mail",
    "/var/run",
    "/var/tmp",
};
// Everything below these is the system's too.
constexpr std::string_view kSystemMountPrefixes[] = {"/dev/", "/proc/",
                                                     "/sys/"};

template <std::size_t N>
bool listed(const std::string_view (&table)[N], std::string_view text) {
  return std::find(std::begin(table), std::end(table), text) != std::end(table);
}

bool is_system_mount_path(std::string_view path) {
  if (listed(kSystemMountPaths, path) || path.ends_with("/.gvfs")) return true;
  return std::any_of(
      std::begin(kSystemMountPrefixes), std::end(kSystemMountPrefixes),
      [&](std::string_view prefix) { return path.starts_with(prefix); });
}

}  // namespace

VolumeKind volume_kind(const MountPoint& mount) {
  if (listed(kSystemTypes, mount.type)) return VolumeKind::kSystemType;
  if (listed(kSystemSources, mount.source) ||
      is_system_mount_path(mount.path)) {
    return VolumeKind::kSystemMount;
  }
  // A bind mount of a folder, or a subvolume: the desktop keeps the trash
  // at the file system's own root only.
  if (mount.root != "/") return VolumeKind::kSubfolder;
  return VolumeKind::kUser;
}

namespace {

struct TableFree {
  void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterFree {
  void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};
using Table = std::unique_ptr<libmnt_table, TableFree>;

// The options of the first entry, in `direction`, that `pick` takes; none
// when it takes none or that entry has none.
template <typename Pick>
std::optional<std::string> options_of(libmnt_table* table, int direction,
                                      Pick pick) {
  std::unique_ptr<libmnt_iter, IterFree> iter(mnt_new_iter(direction));
  libmnt_fs* fs = nullptr;
  while (iter && mnt_table_next_fs(table, iter.get(), &fs) == 0) {
    if (!pick(fs)) continue;
    const char* options = mnt_fs_get_options(fs);
    if (options == nullptr || *options == '\0') return std::nullopt;
    return std::string(options);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> mount_options(const MountPoint& mount) {
  // The mount table with the user-space options merged in, as GLib reads
  // it; LIBMOUNT_UTAB and LIBMOUNT_FSTAB move the two files, as for mount.
  if (Table table(mnt_new_table());
      table && mnt_table_parse_mtab(table.get(), nullptr) == 0) {
    if (std::optional<std::string> options =
            options_of(table.get(), MNT_ITER_FORWARD, [&](libmnt_fs* fs) {
              const int id = mnt_fs_get_id(fs);
              return id >= 0 && static_cast<uint64_t>(id) == mount.id;
            })) {
      return options;
    }
  }
  Table fstab(mnt_new_table());
  if (!fstab || mnt_table_parse_fstab(fstab.get(), nullptr) != 0) {
    return std::nullopt;
  }
  // The last entry for the mount point wins, as for mount itself.
  return options_of(fstab.get(), MNT_ITER_BACKWARD, [&](libmnt_fs* fs) {
    const char* target = mnt_fs_get_target(fs);
    return target != nullptr && mount.path == target;
  });
}

bool options_refuse_trash(std::string_view options) {
  return options.find("x-gvfs-notrash") != std::string_view::npos;
}

std::optional<uint64_t> mount_id(int dir_fd, const char* name) {
  const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
  struct statx status;
  if (::statx(dir_fd, name, flags, STATX_MNT_ID, &status) != 0) {
    return std::nullopt;
  }
  // Kernels before 5.8 give no mount id; the device is the next best.
  if ((status.stx_mask & STATX_MNT_ID) == 0) {
    return (uint64_t{1} << 63) | (uint64_t{status.stx_dev_major} << 32) |
           status.stx_dev_minor;
  }
  return status.stx_mnt_id;
}

std::vector<MountPoint> parse_mountinfo(std::string_view text) {
  std::vector<MountPoint> mounts;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::vector<std::string_view> fields = fields_of(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (fields.size() < 5) continue;
    char* last = nullptr;
    const std::string id_text(fields[0]);
    const unsigned long long id = std::strtoull(id_text.c_str(), &last, 10);
    if (last == id_text.c_str() || *last != '\0') continue;
    MountPoint mount{id, unescape(fields[4]), unescape(fields[3]), {}, {}};
    // Optional fields end with "-", then the type, the source (possibly
    // empty, so missing) and the super-block options.
    const auto dash = std::find(fields.begin() + 5, fields.end(), "-");
    if (fields.end() - dash >= 2) mount.type = unescape(dash[1]);
    if (fields.end() - dash >= 4) mount.source = unescape(dash[2]);
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

MountTable read_mount_table() {
  MountTable table;
  UniqueFd fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    table.err = errno;
    return table;
  }
  std::string text;
  if (int err = read_to_end(fd.get(), text)) {
    table.err = err;
    return table;
  }
  table.mounts = parse_mountinfo(text);
  return table;
}

}  // namespace vantrel
