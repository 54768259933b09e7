#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

#include "lib/unique_fd.hpp"
#include "removal/mount_namespace.hpp"
#include "removal/mounts.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

TEST(Mounts, ParsesTheTableWithEscapedPaths) {
  const std::string text =
      "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
      "66 46 254:0 /x /home/me/my\\040code/mnt\\134z rw - ext4 /dev/vda rw\n"
      "bad line\n"
      "67 46 0:50 / /tmp/tab\\011end rw shared:1 - tmpfs tmpfs rw";
  const std::vector<MountPoint> mounts = parse_mountinfo(text);
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].id, 22u);
  EXPECT_EQ(mounts[0].path, "/proc");
  EXPECT_EQ(mounts[0].type, "proc");
  EXPECT_EQ(mounts[1].id, 66u);
  EXPECT_EQ(mounts[1].path, "/home/me/my code/mnt\\z");
  EXPECT_EQ(mounts[1].root, "/x");
  EXPECT_EQ(mounts[1].type, "ext4");
  EXPECT_EQ(mounts[1].source, "/dev/vda");
  EXPECT_EQ(mounts[2].path, "/tmp/tab\tend");
  EXPECT_EQ(mounts[2].root, "/");
  EXPECT_EQ(mounts[2].type, "tmpfs");
  EXPECT_EQ(mounts[2].source, "tmpfs");

  const MountTable table{0, mounts};
  EXPECT_EQ(mount_at_or_below(table, "/home/me/my code"),
            "/home/me/my code/mnt\\z");
  EXPECT_EQ(mount_at_or_below(table, "/proc"), "/proc");
  EXPECT_EQ(mount_at_or_below(table, "/home/me/my"), std::nullopt);
  EXPECT_EQ(mount_path(table, 67), "/tmp/tab\tend");
  EXPECT_EQ(mount_path(table, 5), std::nullopt);
}

// A mount the kernel's table does not hold (its options unknown there) is
// read from fstab's entry for its mount point, the last one when there are
// several, as GLib falls back to it; mount points are matched decoded.
TEST(Mounts, OptionsFallBackToFstab) {
  test::TempTree tree;
  const std::string fstab = tree.path("fstab");
  std::ofstream(fstab)
      << "# a comment\n"
         "UUID=1 /media/my\\040disk ext4 defaults,x-gvfs-notrash 0 2\n"
         "UUID=2 /srv/data xfs noatime 0 2\n"
         "UUID=3 /srv/data xfs noatime,x-gvfs-show 0 2\n";
  ::setenv("LIBMOUNT_FSTAB", fstab.c_str(), 1);
  const uint64_t unknown = uint64_t{1} << 62;  // no mount has this id
  struct Case {
    const char* path;
    std::optional<std::string> options;
  };
  const Case cases[] = {
      {"/media/my disk", "defaults,x-gvfs-notrash"},
      {"/srv/data", "noatime,x-gvfs-show"},
      {"/srv/other", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mount_options({unknown, c.path, "/", "ext4", "/dev/sdz1"}),
              c.options);
  }
  EXPECT_TRUE(options_refuse_trash("defaults,x-gvfs-notrash"));
  EXPECT_FALSE(options_refuse_trash("noatime,x-gvfs-show"));
}

// Only a user volume has a trash the desktop lists: not a file system or
// mount point of the system's, nor a folder bind-mounted on its own.
TEST(Mounts, TellsUserVolumesFromTheSystemsMounts) {
  struct Case {
    const char* line;  // a /proc/self/mountinfo line
    VolumeKind kind;
  };
  constexpr Case kCases[] = {
      {"70 1 8:17 / /media/me/USB rw - vfat /dev/sdb1 rw", VolumeKind::kUser},
      {"71 1 7:0 / /var/tmp/x/vol rw - ext4 /dev/loop0 rw", VolumeKind::kUser},
      {"72 1 0:50 / /home/me/scratch rw - tmpfs tmpfs rw",
       VolumeKind::kSystemType},
      {"73 1 0:51 / /home/me/merged rw - overlay overlay rw",
       VolumeKind::kSystemType},
      {"74 1 0:52 / /run/user/1000/doc rw - fuse.portal portal rw",
       VolumeKind::kSystemType},
      {"75 1 8:1 / / rw - ext4 /dev/sda1 rw", VolumeKind::kSystemMount},
      {"76 1 8:2 / /home rw - ext4 /dev/sda2 rw", VolumeKind::kSystemMount},
      {"77 1 8:3 / /var rw - xfs /dev/sda3 rw", VolumeKind::kSystemMount},
      {"79 1 0:53 / /sys/fs/pstore rw - ext4 /dev/sdc1 rw",
       VolumeKind::kSystemMount},
      {"80 1 0:54 / /home/me/.gvfs rw - ext4 /dev/sdc2 rw",
       VolumeKind::kSystemMount},
      {"81 1 0:55 / /srv/data rw - nfs4 none rw", VolumeKind::kSystemMount},
      {"82 1 8:1 /home/me/code /home/me/mnt rw - ext4 /dev/sda1 rw",
       VolumeKind::kSubfolder},
      {"83 1 0:56 /@data /data rw - btrfs /dev/sdd1 rw",
       VolumeKind::kSubfolder},
  };
  for (const Case& c : kCases) {
    const std::vector<MountPoint> mounts = parse_mountinfo(c.line);
    ASSERT_EQ(mounts.size(), 1u) << c.line;
    EXPECT_EQ(volume_kind(mounts[0]), c.kind) << c.line;
  }
}

// A bind mount of the same file system has the same device but another
// mount id, and the live table lists it.
TEST(Mounts, ABindMountHasAMountIdOfItsOwn) {
  test::TempTree tree;
  tree.dir("source");
  tree.dir("item/mnt");
  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!test::bind_mount(tree.path("source"), tree.path("item/mnt"))) {
      return "no bind mount";
    }
    UniqueFd item(::open(tree.path("item").c_str(), O_RDONLY | O_DIRECTORY));
    struct stat a, b;
    ::stat(tree.path("item").c_str(), &a);
    ::stat(tree.path("item/mnt").c_str(), &b);
    std::string report = a.st_dev == b.st_dev ? "same device" : "devices";
    report += mount_id(item.get(), "") != mount_id(item.get(), "mnt")
                  ? ", other mount"
                  : ", same mount";
    const MountTable table = read_mount_table();
    if (table.err != 0 ||
        mount_at_or_below(table, tree.path("item")) != tree.path("item/mnt")) {
      report += ", not in the table";
    }
    return report;
  });
  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "same device, other mount");
}

}  // namespace
}  // namespace vantrel
