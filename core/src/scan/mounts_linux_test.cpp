/*
 * Tests the mountinfo parser and the table lookups on a fixed text, then checks in a private mount
 * namespace that a bind mount of the same file system keeps the device but gets its own mount id
 * and shows up in the live table.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "lib/unique_fd.hpp"
#include "scan/mount_namespace.hpp"
#include "scan/mounts.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

TEST(Mounts, ParsesTheTableWithEscapedPaths) {
  // Octal escapes \040, \134 and \011 become space, backslash and tab. The malformed line is
  // dropped, so four lines give three mounts, and the last line is parsed without a trailing
  // newline.
  const std::string text =
      "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
      "66 46 254:0 /x /home/me/my\\040code/mnt\\134z rw - ext4 /dev/vda rw\n"
      "bad line\n"
      "67 46 0:50 / /tmp/tab\\011end rw shared:1 - tmpfs tmpfs rw";
  const std::vector<MountPoint> mounts = parse_mountinfo(text);
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].id, 22u);
  EXPECT_EQ(mounts[0].path, "/proc");
  EXPECT_EQ(mounts[1].id, 66u);
  EXPECT_EQ(mounts[1].path, "/home/me/my code/mnt\\z");
  EXPECT_EQ(mounts[2].path, "/tmp/tab\tend");

  const MountTable table{0, mounts};
  EXPECT_EQ(mount_at_or_below(table, "/home/me/my code"),
            "/home/me/my code/mnt\\z");
  EXPECT_EQ(mount_at_or_below(table, "/proc"), "/proc");
  // "/home/me/my" is a text prefix of "/home/me/my code" but not a whole path component, so no
  // mount is found below it.
  EXPECT_EQ(mount_at_or_below(table, "/home/me/my"), std::nullopt);
  EXPECT_EQ(mount_path(table, 67), "/tmp/tab\tend");
  EXPECT_EQ(mount_path(table, 5), std::nullopt);
}

// A bind mount of the same file system has the same device but another
// mount id, and the live table lists it.
TEST(Mounts, ABindMountHasAMountIdOfItsOwn) {
  test::TempTree tree;
  tree.dir("source");
  tree.dir("item/mnt");
  // The namespace keeps the bind mount out of the host; each failed check adds its own words to
  // the report, so one comparison shows which part failed.
  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!test::bind_mount(tree.path("source"), tree.path("item/mnt"))) {
      return "no bind mount";
    }
    UniqueFd item(::open(tree.path("item").c_str(), O_RDONLY | O_DIRECTORY));
    struct stat a, b;
    ::stat(tree.path("item").c_str(), &a);
    ::stat(tree.path("item/mnt").c_str(), &b);
    std::string report = a.st_dev == b.st_dev ? "same device" : "devices";
    // Mount ids are read relative to the open folder: "" for the folder itself and "mnt" for the
    // mounted entry.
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
  // Skipped where no mount namespace can be made.
  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "same device, other mount");
}

}  // namespace
}  // namespace vantrel
