#include "removal/trash.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "lib/paths.hpp"
#include "lib/unique_fd.hpp"
#include "removal/mount_namespace.hpp"
#include "removal/mounts.hpp"
#include "removal/remove.hpp"
#include "scan/measure.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using test::exists;
using test::id_of;
using test::read_all;

void make_file(const Path& path, const std::string& content = "content") {
  fs::create_directories(path_parent(path));
  std::ofstream(path, std::ios::binary) << content;
}

mode_t mode_of(const Path& path) {
  struct stat status;
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A home and a work folder beside it, on the real disk (the trash must be
// on the item's file system, and /var/tmp is not tmpfs here), with
// XDG_DATA_HOME unset so the trash is home/.local/share/Trash.
class TrashFixture {
 public:
  TrashFixture() {
    std::string pattern = "/var/tmp/vantrel-trash-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    base_ = fs::canonical(pattern).string();
    home_ = base_ + "/home";
    work_ = base_ + "/work";
    fs::create_directories(home_);
    fs::create_directories(work_);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    struct statfs info;
    if (::statfs(base_.c_str(), &info) != 0 ||
        info.f_type == static_cast<decltype(info.f_type)>(TMPFS_MAGIC)) {
      ADD_FAILURE() << "trash tests need /var/tmp on a real disk";
    }
  }
  ~TrashFixture() {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  const Path& base() const { return base_; }
  const Path& home() const { return home_; }
  const Path& work() const { return work_; }
  Path trash() const { return home_ + "/.local/share/Trash"; }
  Path files() const { return trash() + "/files"; }
  Path info(const std::string& name) const {
    return trash() + "/info/" + name + ".trashinfo";
  }

  TrashEnd move(const Path& path) const {
    return move_to_trash(path, id_of(path), home_, -1);
  }

 private:
  Path base_;
  Path home_;
  Path work_;
};

// The outcome's text as remove_items words it, "moved" when it went.
std::string text_of(const TrashEnd& moved, const Path& home) {
  return removal_text(TrashRemoval{moved}, home).value_or("moved");
}

// Runs the shell command with the system folders on PATH; true on exit 0.
bool run_quietly(const std::string& command) {
  const std::string line =
      "PATH=/usr/sbin:/sbin:/usr/bin:/bin; " + command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

// An empty 8 MB ext4 file system in the file `image`: a volume of its own
// for the trash tests, mounted (by the mount command, which sets up the loop
// device) only in a child's private namespace.
bool make_ext4_image(const Path& image) {
  return run_quietly("truncate -s 8M '" + image + "' && mkfs.ext4 -q -F '" +
                     image + "'");
}

bool mount_image(const Path& image, const Path& onto, bool read_only = false) {
  return run_quietly(std::string("mount -o loop") + (read_only ? ",ro" : "") +
                     " '" + image + "' '" + onto + "'");
}

// A local date and time, "2026-12-16T12:09:28".
bool is_local_date_time(std::string_view text) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

// The trash info with its Path line holding `path` and a deletion date.
void expect_info(const std::string& info, const std::string& path) {
  const std::string head = "[Trash Info]\nPath=" + path + "\nDeletionDate=";
  EXPECT_TRUE(info.starts_with(head) && info.ends_with("\n") &&
              is_local_date_time(std::string_view(info).substr(
                  head.size(), info.size() - head.size() - 1)))
      << info;
}

TEST(MoveToTrash, MovesTheEntryItselfAndWritesTrashInfo) {
  TrashFixture t;
  const Path raw_name = "caf\xff-build";  // not UTF-8: raw bytes go through
  make_file(t.work() + "/" + raw_name + "/out/a.o");
  make_file(t.work() + "/target folder/keep.txt");
  ASSERT_EQ(::symlink((t.work() + "/target folder").c_str(),
                      (t.work() + "/link").c_str()),
            0);

  for (const Path& name : {raw_name, Path("link")}) {
    SCOPED_TRACE(lossy_text(name));
    const TrashEnd moved = t.move(t.work() + "/" + name);
    ASSERT_TRUE(went_whole(moved)) << text_of(moved, t.home());
    EXPECT_EQ(left_in_trash(moved), t.files() + "/" + name);
    EXPECT_FALSE(exists(t.work() + "/" + name));
    EXPECT_TRUE(exists(t.files() + "/" + name));
  }
  expect_info(read_all(t.info(raw_name)), t.work() + "/caf%FF-build");
  expect_info(read_all(t.info("link")), t.work() + "/link");
  EXPECT_TRUE(exists(t.files() + "/" + raw_name + "/out/a.o"));
  EXPECT_TRUE(fs::is_symlink(t.files() + "/link"));
  EXPECT_TRUE(exists(t.work() + "/target folder/keep.txt"));
  // Made when missing, for the user alone.
  for (const Path& made : {t.trash(), t.files(), t.trash() + "/info"}) {
    EXPECT_EQ(mode_of(made), 0700u) << made;
  }
}

TEST(MoveToTrash, PercentEncodesThePath) {
  TrashFixture t;
  const Path name = "a b%c#d?e&f\xc3\xa9";
  make_file(t.work() + "/" + name);
  ASSERT_TRUE(went_whole(t.move(t.work() + "/" + name)));
  expect_info(read_all(t.info(name)),
              t.work() + "/a%20b%25c%23d%3Fe%26f%C3%A9");
}

// A name taken in info/ or in files/ (a stale entry without its info) moves
// on to the next number; info/ and files/ always share the name.
TEST(MoveToTrash, TakenNamesGetTheNextNumber) {
  TrashFixture t;
  make_file(t.files() + "/node_modules.2/stale");
  for (const char* proj : {"a", "b", "c"}) {
    make_file(t.work() + "/" + proj + "/node_modules/" + proj);
  }
  for (const char* proj : {"a", "b", "c"}) {
    const TrashEnd moved = t.move(t.work() + "/" + proj + "/node_modules");
    ASSERT_TRUE(went_whole(moved)) << text_of(moved, t.home());
  }
  EXPECT_TRUE(exists(t.files() + "/node_modules/a"));
  EXPECT_TRUE(exists(t.files() + "/node_modules.2/stale"));
  EXPECT_FALSE(exists(t.info("node_modules.2")));
  EXPECT_TRUE(exists(t.files() + "/node_modules.3/b"));
  EXPECT_TRUE(exists(t.files() + "/node_modules.4/c"));
  expect_info(read_all(t.info("node_modules.3")), t.work() + "/b/node_modules");
  expect_info(read_all(t.info("node_modules.4")), t.work() + "/c/node_modules");
}

TEST(MoveToTrash, XdgDataHomeWhenAbsolute) {
  TrashFixture t;
  make_file(t.work() + "/one");
  make_file(t.work() + "/two");
  ::setenv("XDG_DATA_HOME", (t.base() + "/data").c_str(), 1);
  ASSERT_TRUE(went_whole(t.move(t.work() + "/one")));
  EXPECT_TRUE(exists(t.base() + "/data/Trash/files/one"));
  EXPECT_TRUE(exists(t.base() + "/data/Trash/info/one.trashinfo"));
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  ASSERT_TRUE(went_whole(t.move(t.work() + "/two")));
  EXPECT_TRUE(exists(t.files() + "/two"));
}

// What is no longer the tested entry when the move comes (another removal
// took it, or it was swapped) stays where it is, no trash info is left
// behind, and the outcome tells deleted from moved from replaced from a
// folder on the way being a link.
TEST(MoveToTrash, AnotherEntryIsNotMoved) {
  struct Case {
    const char* label;
    std::function<void(const Path& work)> change;
    TrashEnd end;
  };
  const Case cases[] = {
      {"item deleted",
       [](const Path& w) { fs::remove_all(w + "/proj/node_modules"); },
       ends::Gone{}},
      {"item moved away",
       [](const Path& w) { fs::rename(w + "/proj/node_modules", w + "/away"); },
       ends::Moved{}},
      {"item replaced by a folder",
       [](const Path& w) {
         fs::rename(w + "/proj/node_modules", w + "/away");
         fs::rename(w + "/other", w + "/proj/node_modules");
       },
       ends::Replaced{}},
      {"item replaced by a link",
       [](const Path& w) {
         fs::rename(w + "/proj/node_modules", w + "/away");
         fs::create_directory_symlink(w + "/other", w + "/proj/node_modules");
       },
       ends::Replaced{}},
      {"its folder replaced by a link",
       [](const Path& w) {
         fs::rename(w + "/proj", w + "/away");
         fs::create_directories(w + "/other/node_modules");
         fs::create_directory_symlink(w + "/other", w + "/proj");
       },
       ends::LinkOnPath{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TrashFixture t;
    make_file(t.work() + "/proj/node_modules/x");
    make_file(t.work() + "/other/y");
    const Path item = t.work() + "/proj/node_modules";
    const EntryId tested = id_of(item);
    const UniqueFd held(::open(item.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    c.change(t.work());

    const TrashEnd moved = move_to_trash(item, tested, t.home(), held.get());

    EXPECT_EQ(text_of(moved, t.home()), text_of(c.end, t.home()));
    EXPECT_EQ(left_in_trash(moved), std::nullopt);
    const bool gone = std::holds_alternative<ends::Gone>(c.end);
    if (!gone) {
      EXPECT_TRUE(exists(t.work() + "/away"));  // the tested entry, untouched
    }
    EXPECT_EQ(exists(item),
              !gone && !std::holds_alternative<ends::Moved>(c.end));
    EXPECT_FALSE(exists(t.files() + "/node_modules"));
    EXPECT_FALSE(exists(t.info("node_modules")));
  }
}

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

CleanResult trash_items(const std::vector<Item>& items, const Path& root,
                        const Path& home) {
  EnvPaths env;
  env.home = home;
  env.caches_dir = env.home + "/.cache";
  env.avd_home = env.home + "/.android/avd";
  std::atomic<bool> cancel{false};
  return remove_items(items, env, {root}, DeleteMode::kTrash, cancel,
                      [](uint64_t, uint64_t, const std::string&) {});
}

TEST(MoveToTrash, RemoveItemsInTrashModeCountsTrashedBytes) {
  TrashFixture t;
  make_file(t.work() + "/web/package.json");
  make_file(t.work() + "/web/node_modules/left-pad/index.js");
  const Item item = project_item(t.work() + "/web/node_modules");

  const CleanResult result = trash_items({item}, t.work(), t.home());

  ASSERT_EQ(result.outcomes.size(), 1u);
  const CleanOutcome& outcome = result.outcomes[0];
  EXPECT_TRUE(outcome.ok) << outcome.error.value_or("");
  EXPECT_TRUE(outcome.trashed);
  EXPECT_EQ(outcome.bytes, item.bytes);
  EXPECT_EQ(result.trashed, item.bytes);
  EXPECT_EQ(result.freed, 0u);
  EXPECT_FALSE(exists(item.path));
  EXPECT_TRUE(exists(t.work() + "/web/package.json"));
  EXPECT_TRUE(exists(t.files() + "/node_modules/left-pad/index.js"));
  expect_info(read_all(t.info("node_modules")), item.path);
}

bool on_path(const char* program) {
  const std::string command =
      std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// What the shell command printed on standard output.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

// The file manager's view: GIO lists the item with its original path and
// puts it back there.
TEST(MoveToTrash, FileManagerListsAndRestoresIt) {
  if (!on_path("gio")) GTEST_SKIP() << "gio is not installed";
  TrashFixture t;
  make_file(t.work() + "/web/node_modules/left-pad/index.js", "module");
  const Path item = t.work() + "/web/node_modules";
  ASSERT_TRUE(went_whole(t.move(item)));
  ASSERT_FALSE(exists(item));

  const std::string out = output_of(
      "dbus-run-session -- sh -c 'gio trash --list; echo ---; "
      "gio trash --restore trash:///node_modules' 2>/dev/null");

  EXPECT_EQ(out, "trash:///node_modules\t" + item + "\n---\n");
  EXPECT_EQ(read_all(item + "/left-pad/index.js"), "module");
  EXPECT_FALSE(exists(t.files() + "/node_modules"));
  EXPECT_FALSE(exists(t.info("node_modules")));
}

// The same on a volume of its own (an ext4 image mounted in a private
// namespace, so the session's trash daemon started here sees it): GIO lists
// the item from the volume's trash and puts it back.
TEST(MoveToTrash, FileManagerListsAndRestoresItFromAVolume) {
  if (!on_path("gio")) GTEST_SKIP() << "gio is not installed";
  TrashFixture t;
  const Path vol = t.base() + "/vol";
  fs::create_directories(vol);
  ASSERT_TRUE(make_ext4_image(t.base() + "/vol.img"));

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!mount_image(t.base() + "/vol.img", vol)) return "no ext4 mount";
    make_file(vol + "/web/package.json", "{}");
    make_file(vol + "/web/node_modules/left-pad/index.js", "module");
    const Path item = vol + "/web/node_modules";
    const CleanResult result = trash_items({project_item(item)}, vol, t.home());
    if (result.outcomes.size() != 1 || !result.outcomes[0].ok) {
      return "not moved";
    }
    const std::string listed =
        output_of("dbus-run-session -- gio trash --list 2>/dev/null");
    const std::size_t tab = listed.find("\t" + item + "\n");
    if (tab == std::string::npos) return "not listed: " + listed;
    const std::size_t start = listed.rfind('\n', tab) + 1;  // npos + 1 = 0
    const std::string uri = listed.substr(start, tab - start);
    output_of("dbus-run-session -- gio trash --restore '" + uri +
              "' 2>/dev/null");
    std::string report = read_all(item + "/left-pad/index.js");
    const Path trash = vol + "/.Trash-" + std::to_string(::getuid());
    if (exists(trash + "/files/node_modules")) report += "; still in trash";
    if (exists(trash + "/info/node_modules.trashinfo")) report += "; info left";
    return report;
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "module");
}

// On another file system than the home's, the volume's own trash is used,
// with the path relative to the volume: .Trash/$uid when .Trash is a real
// sticky folder and $uid a safe folder of the user's, else .Trash-$uid. The
// volume is an ext4 image mounted in a private namespace.
TEST(MoveToTrash, AnotherFileSystemUsesTheVolumesTrash) {
  TrashFixture t;
  const Path vol = t.base() + "/vol";
  fs::create_directories(vol);
  ASSERT_TRUE(make_ext4_image(t.base() + "/vol.img"));
  const std::string uid = std::to_string(::getuid());
  struct Case {
    const char* label;
    std::function<void()> prepare;
    std::string trash;  // below vol
  };
  const std::vector<Case> cases = {
      {"no .Trash", [] {}, ".Trash-" + uid},
      {"a sticky .Trash",
       [&] {
         fs::create_directory(vol + "/.Trash");
         ::chmod((vol + "/.Trash").c_str(), 01777);
       },
       ".Trash/" + uid},
      {".Trash without the sticky bit",
       [&] {
         fs::create_directory(vol + "/.Trash");
         ::chmod((vol + "/.Trash").c_str(), 0777);
       },
       ".Trash-" + uid},
      {".Trash a link to a sticky folder",
       [&] {
         fs::create_directory(vol + "/shared");
         ::chmod((vol + "/shared").c_str(), 01777);
         fs::create_directory_symlink(vol + "/shared", vol + "/.Trash");
       },
       ".Trash-" + uid},
      {".Trash/$uid of another user",
       [&] {
         fs::create_directories(vol + "/.Trash/" + uid);
         ::chmod((vol + "/.Trash").c_str(), 01777);
         test::give_tree_to_nobody(vol + "/.Trash/" + uid);
       },
       ".Trash-" + uid},
  };

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!mount_image(t.base() + "/vol.img", vol)) return "no ext4 mount";
    std::string report;
    for (const Case& c : cases) {
      for (const auto& entry : fs::directory_iterator(vol)) {
        fs::remove_all(entry.path());
      }
      c.prepare();
      make_file(vol + "/proj/node_modules/x.js");
      const TrashEnd moved = t.move(vol + "/proj/node_modules");
      const Path trash = vol + "/" + c.trash;
      std::string line = std::string(c.label) + ": ";
      if (!went_whole(moved)) {
        line += "failed " + text_of(moved, t.home());
      } else if (!exists(trash + "/files/node_modules/x.js")) {
        line += "not in " + c.trash;
      } else if (read_all(trash + "/info/node_modules.trashinfo")
                     .find("\nPath=proj/node_modules\n") == std::string::npos) {
        line += "info " + read_all(trash + "/info/node_modules.trashinfo");
      } else if (mode_of(trash) != 0700u || exists(vol + "/shared/" + uid)) {
        line += "wrong trash folder";
      } else {
        line += "ok";
      }
      report += line + "\n";
    }
    return report + (exists(t.trash()) ? "home trash used\n" : "");
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  std::string expected;
  for (const Case& c : cases) expected += std::string(c.label) + ": ok\n";
  EXPECT_EQ(child.out, expected);
}

// The desktop lists no trash on a tmpfs, a system mount or a folder
// bind-mounted from the home's own disk, so an item there is not moved at
// all: emptying the trash would never free it, nor could the user restore
// it. Nothing is made on the mount.
TEST(MoveToTrash, NoTrashWhereTheDesktopShowsNone) {
  TrashFixture t;
  const Path vol = t.base() + "/vol";
  fs::create_directories(vol);
  fs::create_directories(t.base() + "/same-disk");
  struct Case {
    const char* label;
    std::function<bool()> mount;
    std::string where;
  };
  const std::vector<Case> cases = {
      {"tmpfs", [&] { return test::mount_tmpfs(vol); },
       "a tmpfs file system (" + vol + ")"},
      {"same-disk bind mount",
       [&] { return test::bind_mount(t.base() + "/same-disk", vol); },
       "a folder mounted from elsewhere on its disk (" + vol + ")"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto child = test::run_in_mount_namespace([&]() -> std::string {
      if (!c.mount()) return "no mount";
      make_file(vol + "/web/package.json", "{}");
      make_file(vol + "/web/node_modules/x.js");
      const CleanResult result =
          trash_items({project_item(vol + "/web/node_modules")}, vol, t.home());
      std::string report = result.outcomes.size() == 1
                               ? result.outcomes[0].error.value_or("moved")
                               : "no outcome";
      if (!exists(vol + "/web/node_modules/x.js")) report += "; item gone";
      for (const auto& entry : fs::directory_iterator(vol)) {
        if (entry.path().filename() != "web") {
          report += "; made " + entry.path().filename().string();
        }
      }
      if (exists(t.trash())) report += "; home trash used";
      return report;
    });
    SKIP_WITHOUT_MOUNT_NAMESPACE(child);
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.out, "Couldn't move to trash: it lies on " + c.where +
                             ", where the desktop keeps no trash. It can "
                             "only be deleted permanently.");
  }
}

// An item far deeper than the descriptors the child may open: the folders
// on the way to it are held in a bounded window, as those inside it are, in
// both modes and through the permission repair (the child runs as nobody
// over a tree nobody owns, with a folder it cannot write inside the item).
TEST(MoveToTrash, AnItemDeeperThanTheDescriptorLimit) {
  TrashFixture t;
  Path deep = t.work();
  for (int i = 0; i < 505; ++i) deep += "/d";
  make_file(deep + "/deleted/locked/f");
  make_file(deep + "/trashed/sub/f");
  ASSERT_EQ(::chmod((deep + "/deleted/locked").c_str(), 0500), 0);
  test::give_tree_to_nobody(t.base());
  const EntryId deleted = id_of(deep + "/deleted");
  const EntryId trashed = id_of(deep + "/trashed");

  const auto child = test::run_in_child([&]() -> std::string {
    const rlimit limit{256, 256};
    if (!test::drop_to_nobody() || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      return "no child as nobody with 256 descriptors";
    }
    const RemovalOutcome removed =
        PermanentRemoval{remove_permanently(deep + "/deleted", deleted, -1)};
    const TrashEnd moved =
        move_to_trash(deep + "/trashed", trashed, t.home(), -1);
    return removal_text(removed, t.home()).value_or("removed") + "; " +
           text_of(moved, t.home());
  });

  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "removed; moved");
  EXPECT_FALSE(exists(deep + "/deleted"));
  EXPECT_FALSE(exists(deep + "/trashed"));
  EXPECT_EQ(read_all(t.files() + "/trashed/sub/f"), "content");
}

// A volume mounted with "x-gvfs-notrash" (an option the kernel never sees:
// mount keeps it in the user-space mount table) has no trash for the
// desktop: an entry there is listed by GIO only once the volume is mounted
// without it, so the item is not moved there. The table is a file of the
// test's own; the image is mounted in a private namespace.
TEST(MoveToTrash, NoTrashOnAVolumeMountedWithNoTrash) {
  if (!on_path("gio")) GTEST_SKIP() << "gio is not installed";
  TrashFixture t;
  const Path vol = t.base() + "/vol";
  fs::create_directories(vol);
  ASSERT_TRUE(make_ext4_image(t.base() + "/vol.img"));
  const Path trash = vol + "/.Trash-" + std::to_string(::getuid());

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    ::setenv("LIBMOUNT_UTAB", (t.base() + "/utab").c_str(), 1);
    std::string report;
    for (const char* options : {"", ",x-gvfs-notrash"}) {
      if (!run_quietly(std::string("mount -o loop") + options + " '" +
                       t.base() + "/vol.img' '" + vol + "'")) {
        return "no ext4 mount";
      }
      make_file(trash + "/files/planted", "planted");
      make_file(trash + "/info/planted.trashinfo",
                "[Trash Info]\nPath=" + vol +
                    "/planted\nDeletionDate=2026-12-16T10:00:00\n");
      make_file(vol + "/web/package.json", "{}");
      make_file(vol + "/web/node_modules/x.js");
      const std::string listed =
          output_of("dbus-run-session -- gio trash --list 2>/dev/null");
      const CleanResult result =
          trash_items({project_item(vol + "/web/node_modules")}, vol, t.home());
      report +=
          std::string(*options ? "notrash" : "plain") + ": listed " +
          (listed.find("\t" + vol + "/planted\n") != std::string::npos ? "yes"
                                                                       : "no") +
          "; " +
          (result.outcomes.size() == 1
               ? result.outcomes[0].error.value_or("moved")
               : "no outcome") +
          (exists(vol + "/web/node_modules/x.js") ? "" : "; item gone") +
          (exists(trash + "/files/node_modules") ? "; in its trash" : "") +
          "\n";
      fs::remove_all(trash);
      fs::remove_all(vol + "/web");
      if (!run_quietly("umount '" + vol + "'")) return report + "no umount";
    }
    return report;
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out,
            "plain: listed yes; moved; item gone; in its trash\n"
            "notrash: listed no; Couldn't move to trash: it lies on a volume "
            "mounted with the x-gvfs-notrash option (" +
                vol +
                "), where the desktop keeps no trash. It can only be deleted "
                "permanently.\n");
}

// Another user who can write a trash folder could plant a link there that
// a failed move would put into the project: such a trash is not used, and
// the text names the folder and its fault. Home trash cases run as they
// are, volume cases on an ext4 image in a private namespace.
TEST(MoveToTrash, TrashFoldersOthersCanWriteAreNotUsed) {
  TrashFixture t;
  const Path vol = t.base() + "/vol";
  const Path elsewhere = t.base() + "/elsewhere";
  fs::create_directories(vol);
  fs::create_directories(elsewhere);
  ASSERT_TRUE(make_ext4_image(t.base() + "/vol.img"));
  const std::string own = vol + "/.Trash-" + std::to_string(::getuid());
  const auto chmod_to = [](const Path& path, mode_t mode) {
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
  };
  struct Case {
    const char* label;
    bool on_volume;
    std::function<void()> prepare;
    std::string text;  // after "the trash folder ("
  };
  const std::vector<Case> cases = {
      {"home Trash 0777", false, [&] { chmod_to(t.trash(), 0777); },
       "~/.local/share/Trash) can be written by other users"},
      {"home files/ 0770", false, [&] { chmod_to(t.files(), 0770); },
       "~/.local/share/Trash/files) can be written by other users"},
      {"home files/ of nobody", false,
       [&] {
         fs::create_directories(t.files());
         test::give_tree_to_nobody(t.files());
       },
       "~/.local/share/Trash/files) belongs to another user"},
      {"home info/ of nobody", false,
       [&] {
         fs::create_directories(t.trash() + "/info");
         test::give_tree_to_nobody(t.trash() + "/info");
       },
       "~/.local/share/Trash/info) belongs to another user"},
      {"home Trash a file", false, [&] { make_file(t.trash()); },
       "~/.local/share/Trash) is not a folder"},
      {"home files/ a link", false,
       [&] {
         fs::create_directories(t.trash());
         fs::create_directory_symlink(elsewhere, t.files());
       },
       "~/.local/share/Trash/files) is a link"},
      {"volume .Trash-$uid 0777", true, [&] { chmod_to(own, 0777); },
       own + ") can be written by other users"},
      {"volume files/ of nobody", true,
       [&] {
         chmod_to(own, 0700);
         fs::create_directories(own + "/files");
         test::give_tree_to_nobody(own + "/files");
       },
       own + "/files) belongs to another user"},
      {"volume info/ a link", true,
       [&] {
         chmod_to(own, 0700);
         fs::create_directory_symlink(elsewhere, own + "/info");
       },
       own + "/info) is a link"},
  };

  // The item's outcome, and what is wrong on the disk after it.
  const auto attempt = [&](const Path& root) {
    for (const auto& entry : fs::directory_iterator(root)) {
      if (entry.path().filename() != "lost+found") fs::remove_all(entry.path());
    }
    fs::remove_all(t.trash());
    make_file(root + "/web/package.json", "{}");
    make_file(root + "/web/node_modules/x.js");
    return root;
  };
  const auto outcome = [&](const Path& root) {
    const CleanResult result =
        trash_items({project_item(root + "/web/node_modules")}, root, t.home());
    std::string report = result.outcomes.size() == 1
                             ? result.outcomes[0].error.value_or("moved")
                             : "no outcome";
    if (!exists(root + "/web/node_modules/x.js")) report += "; item gone";
    if (!fs::is_empty(elsewhere)) report += "; written through the link";
    return report + "\n";
  };
  const auto run = [&](bool on_volume) {
    std::string report;
    for (const Case& c : cases) {
      if (c.on_volume != on_volume) continue;
      const Path root = attempt(on_volume ? vol : t.work());
      c.prepare();
      report += c.label + std::string(": ") + outcome(root);
    }
    return report;
  };
  const auto expected = [&](bool on_volume) {
    std::string text;
    for (const Case& c : cases) {
      if (c.on_volume != on_volume) continue;
      text += c.label + std::string(": Couldn't move to trash: the trash ") +
              "folder (" + c.text + ", so that trash is not used.\n";
    }
    return text;
  };

  EXPECT_EQ(run(false), expected(false));
  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!mount_image(t.base() + "/vol.img", vol)) return "no ext4 mount";
    return run(true);
  });
  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, expected(true));
}

// No trash can be made on the item's file system (read-only): the item
// fails and stays; nothing is copied to the home's trash.
TEST(MoveToTrash, NoTrashOnItsFileSystemIsAFailure) {
  TrashFixture t;
  const Path vol = t.base() + "/vol";
  const Path image = t.base() + "/vol.img";
  fs::create_directories(vol);
  ASSERT_TRUE(make_ext4_image(image));

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!mount_image(image, vol)) return "no ext4 mount";
    make_file(vol + "/web/package.json", "{}");
    make_file(vol + "/web/node_modules/x.js");
    if (!run_quietly("umount '" + vol + "'") ||
        !mount_image(image, vol, true)) {
      return "no read-only mount";
    }
    const CleanResult result =
        trash_items({project_item(vol + "/web/node_modules")}, vol, t.home());
    std::string report = result.outcomes.size() == 1
                             ? result.outcomes[0].error.value_or("ok")
                             : "no outcome";
    if (!exists(vol + "/web/node_modules/x.js")) report += "; item gone";
    if (exists(t.trash())) report += "; home trash used";
    return report;
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out,
            "Couldn't move to trash: Read-only file system (os error 30)");
}

// A rename takes a mount inside the folder along, so a move that turns out
// to hold one (a mount made after the tests) is moved back: nothing stays
// in the trash, and the outside files stay untouched.
TEST(MoveToTrash, AFolderHoldingAMountIsMovedBack) {
  TrashFixture t;
  make_file(t.work() + "/outside/keep.txt");
  make_file(t.work() + "/proj/node_modules/a/x.js");
  fs::create_directories(t.work() + "/proj/node_modules/a/mnt");
  const Path item = t.work() + "/proj/node_modules";

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!test::bind_mount(t.work() + "/outside", item + "/a/mnt")) {
      return "no bind mount";
    }
    const TrashEnd moved = t.move(item);
    const auto* mounted = std::get_if<ends::HoldsMount>(&moved);
    std::string report = mounted != nullptr
                             ? "mounted at " + mounted->mount
                             : "outcome " + text_of(moved, t.home());
    if (!exists(item + "/a/mnt/keep.txt")) report += "; not moved back";
    if (exists(t.files() + "/node_modules")) report += "; left in the trash";
    if (exists(t.info("node_modules"))) report += "; trash info left";
    return report;
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "mounted at " + item + "/a/mnt");
  EXPECT_TRUE(exists(t.work() + "/outside/keep.txt"));
  EXPECT_FALSE(exists(t.work() + "/outside/x.js"));
}

// Detaches every mount at `path` or below it.
void unmount_all(const Path& path) {
  for (;;) {
    const std::optional<Path> mount =
        mount_at_or_below(read_mount_table(), path);
    if (!mount || ::umount2(mount->c_str(), MNT_DETACH) != 0) return;
  }
}

// A mount inside the item is met in the trash, and the item cannot be put
// back: its name was taken at once. It stays in the trash with its trash
// info, and the outcome says where the mount now is.
TEST(MoveToTrash, AnItemThatCannotBePutBackStaysInTheTrash) {
  TrashFixture t;
  const Path outside = t.work() + "/outside";
  make_file(outside + "/keep.txt", "keep");
  const Path item = t.work() + "/proj/node_modules";
  const Path trashed = t.files() + "/node_modules";

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    for (int round = 0; round < 100; ++round) {
      make_file(item + "/a/mnt/.keep");
      if (!test::bind_mount(outside, item + "/a/mnt")) return "no bind mount";
      const EntryId tested = id_of(item);
      std::atomic<bool> stop{false};
      std::thread taker([&] {
        while (!stop.load() && ::mkdir(item.c_str(), 0755) != 0) {
        }
      });
      const TrashEnd moved = move_to_trash(item, tested, t.home(), -1);
      stop = true;
      taker.join();
      const auto* kept = std::get_if<ends::TrashedWithMount>(&moved);
      if (kept == nullptr && id_of(item) != tested) {
        return "said to be put back, but it is not";
      }
      if (kept != nullptr) {
        std::string report = kept->mount + " in " + kept->in_trash;
        if (!exists(t.info("node_modules"))) report += "; no trash info";
        if (mount_at_or_below(read_mount_table(), trashed) !=
            trashed + "/a/mnt") {
          report += "; the mount is elsewhere";
        }
        return report;
      }
      unmount_all(t.work());
      fs::remove_all(item);
      fs::remove_all(t.trash());
    }
    return "always put back";
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  if (child.out == "always put back")
    GTEST_SKIP() << "the name was never taken";
  EXPECT_EQ(child.out, trashed + "/a/mnt in " + trashed);
  EXPECT_EQ(read_all(outside + "/keep.txt"), "keep");
}

// Other threads keep bind-mounting an outside folder onto the item (and
// taking it off) while it is tested and moved. Wherever a mount lands, the
// text tells where the item is: refused in its place, or in the trash with
// the mount in it. A success may still meet a mount made after its last
// look (the mount call found the item before it moved and attached only
// then); no check can see that one coming, so those are only counted.
TEST(MoveToTrash, AMountMadeDuringTheMoveIsReportedWhereItIs) {
  TrashFixture t;
  const Path outside = t.work() + "/outside";
  make_file(outside + "/keep.txt", "keep");
  make_file(t.work() + "/web/package.json", "{}");
  const Path item = t.work() + "/web/node_modules";
  const Path trashed = t.files() + "/node_modules";
  const std::string in_trash =
      "It was moved to the trash but is a mounted folder "
      "(~/.local/share/Trash/files/node_modules); unmount it before emptying "
      "the trash.";
  const std::string refused = "It's a mounted folder; unmount it first.";
  constexpr int kRounds = 300;

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    std::string wrong;
    int trashed_with_mount = 0;
    int late = 0;
    for (int round = 0; round < kRounds; ++round) {
      make_file(item + "/x.js");
      std::atomic<bool> stop{false};
      std::vector<std::thread> mounters;
      for (int i = 0; i < 2; ++i) {
        mounters.emplace_back([&] {
          while (!stop.load()) {
            if (test::bind_mount(outside, item)) {
              ::umount2(item.c_str(), MNT_DETACH);
            }
          }
        });
      }
      const CleanResult result =
          trash_items({project_item(item)}, t.work(), t.home());
      stop = true;
      for (std::thread& mounter : mounters) mounter.join();
      const std::string text = result.outcomes.empty()
                                   ? "no outcome"
                                   : result.outcomes[0].error.value_or("moved");
      const bool mount_in_trash =
          mount_at_or_below(read_mount_table(), trashed).has_value();
      const bool matches =
          text == "moved"    ? exists(trashed)
          : text == in_trash ? mount_in_trash && exists(t.info("node_modules"))
          : text == refused  ? exists(item) && !exists(trashed)
                             : !exists(trashed);
      if (!matches) wrong += "round " + std::to_string(round) + ": " + text;
      trashed_with_mount += text == in_trash;
      late += text == "moved" && mount_in_trash;
      unmount_all(t.work());
      unmount_all(t.trash());
      fs::remove_all(t.trash());
      fs::remove_all(item);
    }
    return wrong + "\n" + std::to_string(trashed_with_mount) + " " +
           std::to_string(late);
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  const std::size_t end = child.out.rfind('\n');
  ASSERT_NE(end, std::string::npos) << child.out;
  EXPECT_EQ(child.out.substr(0, end), "");
  EXPECT_EQ(read_all(outside + "/keep.txt"), "keep");
  int trashed_with_mount = 0;
  int late = 0;
  std::sscanf(child.out.c_str() + end + 1, "%d %d", &trashed_with_mount, &late);
  std::printf(
      "of %d runs, %d in the trash with a mount, %d mounted after the "
      "last look\n",
      kRounds, trashed_with_mount, late);
  if (trashed_with_mount == 0) {
    GTEST_SKIP() << "no mount landed on the item in the trash";
  }
}

// The item holds a mount, so it is moved back; but as soon as it reaches
// the trash, another thread exchanges its trash entry with a planted link
// (only the user can write there, so this stands for the user's own doing).
// The move back takes only the tested entry: the link never reaches the
// project, and an item that cannot be put back is said to be in the trash.
TEST(MoveToTrash, TheMoveBackTakesOnlyTheTestedEntry) {
  TrashFixture t;
  const Path outside = t.work() + "/outside";
  const Path attacker = t.work() + "/attacker";
  make_file(outside + "/keep.txt", "keep");
  make_file(attacker + "/evil.js", "evil");
  const Path item = t.work() + "/proj/node_modules";
  const Path trashed = t.files() + "/node_modules";
  const Path rogue = t.files() + "/rogue";
  constexpr int kRounds = 100;

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    std::string wrong;
    int kept_in_trash = 0;
    for (int round = 0; round < kRounds; ++round) {
      make_file(item + "/a/mnt/.keep");
      make_file(t.info("seed"));  // makes files/ as well
      fs::create_directories(t.files());
      fs::create_directory_symlink(attacker, rogue);
      if (!test::bind_mount(outside, item + "/a/mnt")) return "no bind mount";
      const EntryId tested = id_of(item);
      std::atomic<bool> stop{false};
      std::thread swapper([&] {
        while (!stop.load() &&
               ::renameat2(AT_FDCWD, trashed.c_str(), AT_FDCWD, rogue.c_str(),
                           RENAME_EXCHANGE) != 0) {
        }
      });
      const TrashEnd moved = move_to_trash(item, tested, t.home(), -1);
      stop = true;
      swapper.join();
      const bool reported_in_trash = left_in_trash(moved).has_value();
      const auto is_tested = [&](const Path& path) {
        return exists(path) && id_of(path) == tested;
      };
      const bool at_place = is_tested(item);
      const bool in_trash = is_tested(trashed) || is_tested(rogue);
      const std::string label = "round " + std::to_string(round) + ": ";
      if (fs::is_symlink(item)) {
        wrong += label + "link put back\n";
      } else if (!reported_in_trash ? !at_place : at_place || !in_trash) {
        wrong += label + "reported " + (!reported_in_trash ? "" : "not ") +
                 "put back\n";
      }
      kept_in_trash += reported_in_trash;
      unmount_all(t.work());
      unmount_all(t.trash());
      fs::remove_all(t.trash());
      fs::remove_all(item);
    }
    return wrong.empty() && kept_in_trash == 0 ? "never kept" : wrong;
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_TRUE(exists(attacker + "/evil.js"));
  if (child.out == "never kept") {
    GTEST_SKIP() << "the exchange never landed before the move back";
  }
  EXPECT_EQ(child.out, "");
}

// An Android device is two paths, its folder and its .ini. The folder goes
// to the trash; the .ini's 255-byte name leaves no room for its .trashinfo.
// The outcome says that part went and where, the folder keeps its info, and
// the trashed bytes are the folder's.
TEST(MoveToTrash, ATwoPathItemThatHalfWentSaysWhere) {
  TrashFixture t;
  const Path avd_home = t.home() + "/.android/avd";
  const Path folder = avd_home + "/Pixel.avd";
  const Path ini = avd_home + "/" + std::string(251, 'p') + ".ini";
  make_file(folder + "/config.ini", "avd.ini.displayname=Pixel");
  make_file(folder + "/userdata.img", std::string(100'000, 'x'));
  make_file(ini, "path=" + folder + "\n");
  const Item item = test::avd_item(folder, ini);

  const CleanResult result = trash_items({item}, t.work(), t.home());

  ASSERT_EQ(result.outcomes.size(), 1u);
  const CleanOutcome& outcome = result.outcomes[0];
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error,
            "Partly moved to the trash (~/.local/share/Trash/files/Pixel.avd): "
            "Couldn't move to trash: File name too long (os error 36)");
  EXPECT_EQ(result.failed, 1u);
  EXPECT_EQ(result.trashed, item.bytes);
  EXPECT_EQ(result.freed, 0u);
  EXPECT_TRUE(exists(t.files() + "/Pixel.avd/userdata.img"));
  expect_info(read_all(t.info("Pixel.avd")), folder);
  EXPECT_TRUE(exists(ini));
}

// Whatever the descriptor limit, a move that fails says where the item is:
// in its place with nothing left in the trash, or in the trash with its
// .trashinfo, so the file manager lists and restores it; no mount is named,
// for none is there. A limit that lets the rename through and stops the
// mount check after it is among them: the item goes back, unless another
// thread, taking the item's name as soon as it is free, keeps it from
// going back, and then it stays in the trash with its info.
TEST(MoveToTrash, ADescriptorLimitNeverHidesTheItem) {
  TrashFixture t;
  // Few folders above it, so that the folders held open on the way there
  // are fewer than those the move holds after the rename.
  const Path item = t.base() + "/node_modules";
  const Path trashed = t.files() + "/node_modules";
  std::string wrong;
  int failed = 0;
  int kept_in_trash = 0;
  // The first pass, without the name taker, from a limit too low for
  // anything; then up to ten with it, from just below the highest limit that
  // failed (the last open of a move is the one after the rename), until it
  // takes the name in time.
  rlim_t last_failed = 3;
  for (int pass = 0; pass < 11 && (pass < 2 || kept_in_trash == 0); ++pass) {
    const bool taker = pass > 0;
    for (rlim_t limit = taker ? std::max<rlim_t>(3, last_failed - 1) : 3;
         limit < 48; ++limit) {
      fs::remove_all(t.trash());
      fs::remove_all(item);
      make_file(item + "/x.js");
      fs::create_directories(t.files());
      fs::create_directories(t.trash() + "/info");
      const auto child = test::run_in_child([&]() -> std::string {
        // The thread runs before the limit, which starting one may need.
        std::atomic<bool> stop{false};
        std::atomic<bool> running{false};
        std::thread name_taker;
        if (taker) {
          name_taker = std::thread([&] {
            running = true;
            while (!stop.load()) ::mkdir(item.c_str(), 0755);
          });
          while (!running.load()) sched_yield();
        }
        const struct rlimit low = {limit, limit};
        std::string text = "no limit";
        if (::setrlimit(RLIMIT_NOFILE, &low) == 0) {
          text = text_of(t.move(item), t.home());
        }
        stop = true;
        if (name_taker.joinable()) name_taker.join();
        return text;
      });
      const std::string label = "limit " + std::to_string(limit) + ": ";
      const std::string& text = child.out;
      const bool in_place = exists(item + "/x.js");
      const bool in_trash = exists(trashed + "/x.js");
      const bool info = exists(t.info("node_modules"));
      const bool said_in_trash = text.starts_with(
          "It was moved to the trash (~/.local/share/Trash/"
          "files/node_modules) but couldn't be checked there");
      if (child.code != 0) {
        wrong += label + "child failed\n";
      } else if (text.find("mounted") != std::string::npos) {
        wrong += label + text + "\n";
      } else if (text == "moved" || said_in_trash) {
        if (in_place || !in_trash || !info) {
          wrong += label + text + ", not so\n";
        }
      } else if (!in_place || in_trash || info || exists(trashed)) {
        wrong += label + text + ", but not in place\n";
      }
      failed += text != "moved";
      if (!taker && text != "moved") last_failed = limit;
      kept_in_trash += said_in_trash;
      if (text == "moved") break;
    }
  }
  EXPECT_EQ(wrong, "");
  EXPECT_GT(failed, 0);
  EXPECT_TRUE(exists(trashed + "/x.js")) << "no limit was high enough";
  if (kept_in_trash == 0) GTEST_SKIP() << "the name was never taken in time";
}

// Another program keeps removing the trash's (empty) files/ while items are
// moved: an item whose rename meets a removed files/ stays whole in its
// place and the text says that the trash folder went, never that the item
// is gone; one reported moved is in files/ and no longer in its place.
TEST(MoveToTrash, ATrashFolderRemovedDuringTheMoveIsNamed) {
  TrashFixture t;
  const Path item = t.work() + "/proj/node_modules";
  const std::string removed =
      "Couldn't move to trash: the trash folder (~/.local/share/Trash/files) "
      "was removed during the move, so nothing was moved.";
  std::string wrong;
  int named = 0;
  for (int round = 0; round < 400 && named < 3; ++round) {
    fs::remove_all(t.trash());
    make_file(item + "/x.js");
    fs::create_directories(t.files());
    std::atomic<bool> stop{false};
    std::thread remover([&] {
      while (!stop.load()) ::rmdir(t.files().c_str());
    });
    const std::string text = text_of(t.move(item), t.home());
    stop = true;
    remover.join();
    const bool in_place = exists(item + "/x.js");
    if (text == removed) {
      ++named;
      if (!in_place) wrong += "round " + std::to_string(round) + ": moved\n";
    } else if (text == "moved") {
      if (in_place || !exists(t.files() + "/node_modules/x.js")) {
        wrong += "round " + std::to_string(round) + ": moved, not so\n";
      }
    } else if (in_place == (text == "It no longer exists.")) {
      wrong += "round " + std::to_string(round) + ": " + text + "\n";
    }
  }
  EXPECT_EQ(wrong, "");
  if (named == 0) GTEST_SKIP() << "files/ was never removed mid-move";
}

// A trash folder that belongs to another user cannot even be opened by the
// user (mode 0700): it is named with its fault like the others, not with
// the system's "Permission denied". The user is nobody, in a home of its
// own.
TEST(MoveToTrash, TrashFoldersOfAnotherUserAreNamedWhenUnopenable) {
  TrashFixture t;
  struct Case {
    const char* label;
    Path owned_by_root;  // made 0700, owned by root; the rest is nobody's
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"the home Trash", t.trash(), "~/.local/share/Trash"},
      {"its files/", t.files(), "~/.local/share/Trash/files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(t.trash());
    fs::remove_all(t.work());
    make_file(t.work() + "/web/package.json", "{}");
    make_file(t.work() + "/web/node_modules/x.js");
    fs::create_directories(t.trash());
    test::give_tree_to_nobody(t.base());
    fs::create_directories(c.owned_by_root);
    ASSERT_EQ(::lchown(c.owned_by_root.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(c.owned_by_root.c_str(), 0700), 0);
    const auto child = test::run_as_nobody([&]() -> std::string {
      const CleanResult result = trash_items(
          {project_item(t.work() + "/web/node_modules")}, t.work(), t.home());
      return result.outcomes.size() == 1
                 ? result.outcomes[0].error.value_or("moved")
                 : "no outcome";
    });
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.out, "Couldn't move to trash: the trash folder (" +
                             c.folder +
                             ") belongs to another user, so that trash is not "
                             "used.");
    EXPECT_TRUE(exists(t.work() + "/web/node_modules/x.js"));
  }
}

// A trash the user cannot make or write (a ~/.local/share left to root by a
// program run with sudo, a files/ or info/ made read-only) is named with
// the folder and its fault, and the text says the item can still be
// deleted permanently where its own folder allows that, as a permanent
// removal then shows. The user is nobody, in a home of its own.
TEST(MoveToTrash, TrashFoldersTheUserCannotWriteAreNamed) {
  TrashFixture t;
  const Path share = t.home() + "/.local/share";
  // The folder made, the tree it is in given to nobody, and the folder
  // itself to `owner` with `mode`.
  const auto folder = [](const Path& path, uid_t owner, mode_t mode) {
    fs::create_directories(path);
    test::give_tree_to_nobody(path_parent(path));
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  constexpr uid_t kRoot = 0;
  constexpr uid_t kNobody = 65534;
  const std::string deletable = " It can still be deleted permanently.";
  struct Case {
    const char* label;
    std::function<void()> prepare;
    std::string text;  // after "Couldn't move to trash: "
    bool deletable;
  };
  const std::vector<Case> cases = {
      {"~/.local/share of root", [&] { folder(share, kRoot, 0755); },
       "the folder (~/.local/share) can't be written, so the trash can't be "
       "made there.",
       true},
      {"~/.local/share of root, unreadable",
       [&] {
         folder(t.trash(), kNobody, 0700);
         folder(share, kRoot, 0700);
       },
       "the folder (~/.local/share) can't be opened, so the trash in it "
       "can't be reached.",
       true},
      {"Trash read-only, no files/", [&] { folder(t.trash(), kNobody, 0500); },
       "the trash folder (~/.local/share/Trash) can't be written, so that "
       "trash is not used.",
       true},
      {"files/ read-only", [&] { folder(t.files(), kNobody, 0500); },
       "the trash folder (~/.local/share/Trash/files) can't be written, so "
       "that trash is not used.",
       true},
      {"info/ read-only", [&] { folder(t.trash() + "/info", kNobody, 0500); },
       "the trash folder (~/.local/share/Trash/info) can't be written, so "
       "that trash is not used.",
       true},
      {"files/ unreadable", [&] { folder(t.files(), kNobody, 0300); },
       "the trash folder (~/.local/share/Trash/files) can't be opened, so "
       "that trash is not used.",
       true},
      {"~/.local/share and the project of root",
       [&] {
         folder(share, kRoot, 0755);
         folder(t.work() + "/web", kRoot, 0755);
       },
       "the folder (~/.local/share) can't be written, so the trash can't be "
       "made there.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(t.home() + "/.local");
    fs::remove_all(t.work());
    make_file(t.work() + "/web/package.json", "{}");
    make_file(t.work() + "/web/node_modules/x.js");
    fs::create_directories(share);
    test::give_tree_to_nobody(t.base());
    c.prepare();
    const auto child = test::run_as_nobody([&]() -> std::string {
      const Item item = project_item(t.work() + "/web/node_modules");
      const CleanResult trashed = trash_items({item}, t.work(), t.home());
      std::string report = trashed.outcomes.size() == 1
                               ? trashed.outcomes[0].error.value_or("moved")
                               : "no outcome";
      if (!exists(t.work() + "/web/node_modules/x.js")) report += "; item gone";
      EnvPaths env;
      env.home = t.home();
      const std::atomic<bool> cancel{false};
      const CleanResult deleted =
          remove_items({item}, env, {t.work()}, DeleteMode::kPermanent, cancel,
                       [](uint64_t, uint64_t, const std::string&) {});
      const bool gone = deleted.outcomes.size() == 1 && deleted.outcomes[0].ok;
      return report + (gone ? "; then deleted" : "; then not deleted");
    });
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.out,
              "Couldn't move to trash: " + c.text +
                  (c.deletable ? deletable : "") +
                  (c.deletable ? "; then deleted" : "; then not deleted"));
    // Nothing of the home's made where the user could not.
    EXPECT_FALSE(exists(t.files() + "/node_modules"));
  }
}

// On a volume whose top folder the user cannot write (an ext4 disk's is
// root's), no trash can be made: that folder is named the same way. The
// home's trash plays no part for an item on another volume, even where the
// user cannot open it. The image is mounted in a private namespace; the
// removals run as nobody.
TEST(MoveToTrash, AVolumeTheUserCannotWriteIsNamed) {
  TrashFixture t;
  const Path vol = t.base() + "/vol";
  const Path share = t.home() + "/.local/share";
  fs::create_directories(vol);
  fs::create_directories(share);
  ASSERT_TRUE(make_ext4_image(t.base() + "/vol.img"));
  test::give_tree_to_nobody(t.base());

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!mount_image(t.base() + "/vol.img", vol)) return "no ext4 mount";
    make_file(vol + "/web/package.json", "{}");
    make_file(vol + "/web/node_modules/x.js");
    test::give_tree_to_nobody(vol + "/web");
    const auto attempt = [&] {
      return test::run_as_nobody([&]() -> std::string {
               const CleanResult result = trash_items(
                   {project_item(vol + "/web/node_modules")}, vol, t.home());
               return result.outcomes.size() == 1
                          ? result.outcomes[0].error.value_or("moved")
                          : "no outcome";
             }).out +
             "\n";
    };
    std::string report = attempt();
    // Its own trash made for it, and the home's share closed to it.
    const Path own = vol + "/.Trash-65534";
    fs::create_directories(own);
    test::give_tree_to_nobody(own);
    if (::chmod(own.c_str(), 0700) != 0 || ::lchown(share.c_str(), 0, 0) != 0 ||
        ::chmod(share.c_str(), 0700) != 0) {
      return report + "no second case";
    }
    report += attempt();
    return report + (exists(own + "/files/node_modules/x.js") ? "in its trash"
                                                              : "not there");
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "Couldn't move to trash: the folder (" + vol +
                           ") can't be written, so the trash can't be made "
                           "there. It can still be deleted permanently.\n"
                           "moved\nin its trash");
}

// A volume whose trash has files/ mounted from elsewhere: the move would
// copy, so that trash is named and nothing is moved.
TEST(MoveToTrash, ATrashFolderOfAnotherMountIsNamed) {
  TrashFixture t;
  const Path vol = t.base() + "/vol";
  fs::create_directories(vol);
  fs::create_directories(t.home() + "/.local/share");
  ASSERT_TRUE(make_ext4_image(t.base() + "/vol.img"));
  test::give_tree_to_nobody(t.base());

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!mount_image(t.base() + "/vol.img", vol)) return "no ext4 mount";
    make_file(vol + "/web/package.json", "{}");
    make_file(vol + "/web/node_modules/x.js");
    const Path files = vol + "/.Trash-65534/files";
    fs::create_directories(files);
    test::give_tree_to_nobody(vol);
    if (::chmod((vol + "/.Trash-65534").c_str(), 0700) != 0 ||
        ::mount("tmpfs", files.c_str(), "tmpfs", 0,
                "size=1m,mode=0700,uid=65534,gid=65534") != 0) {
      return "no tmpfs on files/";
    }
    return test::run_as_nobody([&]() -> std::string {
             const CleanResult result = trash_items(
                 {project_item(vol + "/web/node_modules")}, vol, t.home());
             return result.outcomes.size() == 1
                        ? result.outcomes[0].error.value_or("moved")
                        : "no outcome";
           }).out +
           (exists(vol + "/web/node_modules/x.js") ? "\nin place"
                                                   : "\nnot there");
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "Couldn't move to trash: the trash folder (" + vol +
                           "/.Trash-65534/files) lies on another mount than "
                           "the item, so that trash is not used.\nin place");
}

}  // namespace
}  // namespace vantrel
