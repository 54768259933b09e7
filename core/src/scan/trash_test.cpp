/*
 * Tests trashing against a throwaway home: the process-wide TrashHome points HOME and
 * XDG_DATA_HOME at a folder under /var/tmp, so each test's trash lands in its data folder. One
 * test trashes a folder with a non-UTF-8 name and a link and checks files/ and info/; one goes
 * through remove_items in trash mode and checks the byte counts; one trashes from tmpfs and
 * expects a failure that leaves the files in place. TrashHome::get must run before the first trash
 * so the environment is set in time.
 */
#include "scan/trash.hpp"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/paths.hpp"
#include "scan/remove.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using test::exists;
using test::read_all;

// GIO reads HOME and XDG_DATA_HOME once, at its first use, so one folder on
// the real disk serves every trash test of the process. The fixtures live on
// the same file system, which makes GIO use $XDG_DATA_HOME/Trash and never
// the real trash or a .Trash-uid folder at the top of the disk.
class TrashHome {
 public:
  // A function-local static, made on the first call and destroyed at exit, when its destructor
  // removes the whole base folder.
  static const TrashHome& get() {
    static const TrashHome home;
    return home;
  }
  ~TrashHome() {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  // The home trash as the code under test finds it from XDG_DATA_HOME, since data_ is the value
  // set there.
  Path trash_files() const { return data_ + "/Trash/files"; }
  Path trash_info() const { return data_ + "/Trash/info"; }
  // A fresh folder beside the home, on the same file system.
  Path fresh_folder() const {
    // mkdtemp fills in the X's in place; without a folder no test can go on, hence the abort.
    std::string pattern = base_ + "/work-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }

 private:
  TrashHome() {
    // /var/tmp rather than /tmp, which is often tmpfs; expect_not_tmpfs checks this for each test
    // that needs a real disk.
    std::string pattern = "/var/tmp/vantrel-trash-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    base_ = pattern;
    const Path home = base_ + "/home";
    data_ = home + "/.local/share";
    fs::create_directories(data_);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
  }

  Path base_;
  Path data_;
};

void make_file(const Path& path) {
  fs::create_directories(path_parent(path));
  std::ofstream(path, std::ios::binary) << "content";
}

// Being an ASSERT inside a helper, a failure here ends only this helper; the test itself goes on.
void expect_not_tmpfs(const Path& path) {
  struct statfs info;
  ASSERT_EQ(::statfs(path.c_str(), &info), 0);
  ASSERT_NE(info.f_type, static_cast<decltype(info.f_type)>(TMPFS_MAGIC))
      << "trash tests need /var/tmp on a real disk";
}

TEST(MoveToTrash, MovesTheEntryItselfAndWritesTrashInfo) {
  const TrashHome& trash = TrashHome::get();
  const Path work = trash.fresh_folder();
  expect_not_tmpfs(work);
  const Path raw_name = "caf\xff-build";  // not UTF-8: raw bytes go through
  make_file(work + "/" + raw_name + "/out/a.o");
  make_file(work + "/target-folder/keep.txt");
  ASSERT_EQ(
      ::symlink((work + "/target-folder").c_str(), (work + "/link").c_str()),
      0);

  // The link is trashed as itself: its target folder and keep.txt must stay, as checked below.
  for (const Path& name : {raw_name, Path("link")}) {
    SCOPED_TRACE(lossy_text(name));
    const Status moved = move_to_trash(work + "/" + name);
    ASSERT_TRUE(moved.ok()) << moved.message();
    EXPECT_FALSE(exists(work + "/" + name));
    EXPECT_TRUE(exists(trash.trash_files() + "/" + name));
    const std::string info =
        read_all(trash.trash_info() + "/" + name + ".trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    EXPECT_NE(info.find("Path="), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
  }
  EXPECT_TRUE(exists(trash.trash_files() + "/" + raw_name + "/out/a.o"));
  EXPECT_TRUE(exists(work + "/target-folder/keep.txt"));
}

// Only bytes matters for the counts below: 4'000'000 must come back unchanged as the trashed
// total.
Item project_item(const Path& path) {
  Item item;
  item.id = path;
  item.group = Group::kProjects;
  item.kind = "node_modules";
  item.title = "web";
  item.path = path;
  item.bytes = 4'000'000;
  item.action = Remove{{path}};
  return item;
}

// The scan root is the only allowed root, and the progress callback discards its reports.
CleanResult trash_items(const std::vector<Item>& items, const Path& root) {
  EnvPaths env;
  env.home = root + "/home";
  env.caches_dir = env.home + "/.cache";
  env.avd_home = env.home + "/.android/avd";
  std::atomic<bool> cancel{false};
  return remove_items(items, env, {root}, DeleteMode::kTrash, cancel,
                      [](uint64_t, uint64_t, const std::string&) {});
}

TEST(MoveToTrash, RemoveItemsInTrashModeCountsTrashedBytes) {
  const TrashHome& trash = TrashHome::get();
  const Path root = trash.fresh_folder();
  make_file(root + "/web/package.json");
  make_file(root + "/web/node_modules/left-pad/index.js");
  const Item item = project_item(root + "/web/node_modules");

  const CleanResult result = trash_items({item}, root);

  ASSERT_EQ(result.outcomes.size(), 1u);
  const CleanOutcome& outcome = result.outcomes[0];
  EXPECT_TRUE(outcome.ok) << outcome.error.value_or("");
  EXPECT_TRUE(outcome.trashed);
  // Trashed bytes count as trashed, never as freed, so freed stays 0.
  EXPECT_EQ(outcome.bytes, item.bytes);
  EXPECT_EQ(result.trashed, item.bytes);
  EXPECT_EQ(result.freed, 0u);
  EXPECT_FALSE(exists(item.path));
  EXPECT_TRUE(exists(root + "/web/package.json"));
  // GIO adds a number when the name is already in the trash.
  bool found = false;
  // The trashed name may carry a number, so the info file is found by its Path= line; the stem of
  // "node_modules.2.trashinfo" is "node_modules.2", the name under files/.
  for (const auto& entry : fs::directory_iterator(trash.trash_info())) {
    const std::string info = read_all(entry.path());
    if (info.find("Path=" + root + "/web/node_modules\n") !=
        std::string::npos) {
      found = true;
      const Path name = entry.path().stem().string();
      EXPECT_TRUE(
          exists(trash.trash_files() + "/" + name + "/left-pad/index.js"));
    }
  }
  EXPECT_TRUE(found);
}

// tmpfs has no trash GIO will use: the item fails and stays where it is.
TEST(MoveToTrash, RefusedMountIsAFailureNotADeletion) {
  // Called only so HOME and XDG_DATA_HOME are set before anything is trashed.
  TrashHome::get();
  std::string pattern = "/dev/shm/vantrel-trash-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const Path root = pattern;
  struct statfs info;
  ASSERT_EQ(::statfs(root.c_str(), &info), 0);
  // The test relies on /dev/shm being tmpfs; elsewhere this assertion stops it.
  ASSERT_EQ(info.f_type, static_cast<decltype(info.f_type)>(TMPFS_MAGIC));
  make_file(root + "/web/package.json");
  make_file(root + "/web/node_modules/x.js");

  const CleanResult result =
      trash_items({project_item(root + "/web/node_modules")}, root);

  ASSERT_EQ(result.outcomes.size(), 1u);
  const std::string error = result.outcomes[0].error.value_or("");
  EXPECT_TRUE(error.starts_with("Couldn't move to Trash: ")) << error;
  EXPECT_GT(error.size(), std::string("Couldn't move to Trash: ").size());
  EXPECT_EQ(result.failed, 1u);
  EXPECT_EQ(result.trashed, 0u);
  EXPECT_TRUE(exists(root + "/web/node_modules/x.js"));
  // The folder lies outside the TrashHome base, so it is removed here by hand.
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace vantrel
