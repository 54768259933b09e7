#include "removal/delete_tree.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "lib/paths.hpp"
#include "lib/variants.hpp"
#include "removal/mount_namespace.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using test::exists;
using test::id_of;
using test::TempTree;

mode_t mode_of(const std::string& path) {
  struct stat status;
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// What a tree function found, in words.
std::string said(const DeletionEnd& end) {
  return std::visit(
      Overloaded{
          [](const tree::Done&) -> std::string { return "done"; },
          [](const tree::Gone&) -> std::string { return "gone"; },
          [](const tree::Changed&) -> std::string { return "changed"; },
          [](const tree::LinkOnPath&) -> std::string { return "link on path"; },
          [](const tree::Mounted& m) { return "mounted at " + m.where; },
          [](const tree::Failed& f) {
            return "failed " + std::to_string(f.err);
          },
          [](const tree::DeletedByOther&) -> std::string {
            return "deleted by another";
          },
          [](const tree::LinkInside&) -> std::string { return "link inside"; },
          [](const tree::MovedInside&) -> std::string {
            return "moved inside";
          },
          [](const tree::KeptFilling&) -> std::string {
            return "kept filling";
          },
      },
      end);
}

std::string said(const std::optional<Blocked>& blocked) {
  return blocked ? said(widen<DeletionEnd>(*blocked)) : "done";
}

TEST(DeleteTree, DeletesTreeAndLinksAsLinks) {
  TempTree tree;
  tree.file("outside/keep.txt", 4096);
  tree.file("item/a.txt", 8192);
  tree.file("item/sub/deeper/b.txt");
  tree.dir("item/empty");
  tree.link(tree.path("outside"), "item/sub/to_folder");
  tree.link(tree.path("outside/keep.txt"), "item/to_file");
  tree.link("/nonexistent/target", "item/dangling");
  const std::string item = tree.path("item");

  const Deletion deletion = delete_tree(item, id_of(item));

  EXPECT_EQ(said(deletion.end), "done");
  EXPECT_EQ(deletion.removed, 9u);  // 4 folders with the item, 2 files, 3 links
  EXPECT_FALSE(exists(item));
  EXPECT_TRUE(exists(tree.path("outside/keep.txt")));
}

TEST(DeleteTree, DeletesSingleFileAndReportsGone) {
  TempTree tree;
  const std::string file = tree.file("device.ini");
  const EntryId id = id_of(file);
  const Deletion first = delete_tree(file, id);
  EXPECT_EQ(said(first.end), "done");
  EXPECT_EQ(first.removed, 1u);
  EXPECT_FALSE(exists(file));
  const Deletion again = delete_tree(file, id);
  EXPECT_EQ(said(again.end), "gone");
  EXPECT_EQ(again.removed, 0u);
  EXPECT_EQ(said(delete_tree(tree.path("no/such/parent/x"), id).end), "gone");
}

// Every way the path can stop naming the tested folder leaves everything
// in place, what a link points to included.
TEST(DeleteTree, RefusesWhatIsNoLongerTheTestedEntry) {
  struct Case {
    const char* label;
    void (*swap)(const TempTree&);
    const char* kept[2];
    std::string found;
  };
  const Case cases[] = {
      {"item replaced by a link",
       [](const TempTree& t) {
         ::rename(t.path("proj/item").c_str(), t.path("moved").c_str());
         t.link(t.path("outside"), "proj/item");
       },
       {"outside/keep.txt", "moved/a.txt"},
       "changed"},
      {"item replaced by another folder",
       [](const TempTree& t) {
         ::rename(t.path("proj/item").c_str(), t.path("moved").c_str());
         ::rename(t.path("outside").c_str(), t.path("proj/item").c_str());
       },
       {"proj/item/keep.txt", "moved/a.txt"},
       "changed"},
      {"parent replaced by a link",
       [](const TempTree& t) {
         ::rename(t.path("proj").c_str(), t.path("moved").c_str());
         ::rename(t.path("outside").c_str(), t.path("elsewhere").c_str());
         t.dir("elsewhere/item");
         t.file("elsewhere/item/keep.txt");
         t.link(t.path("elsewhere"), "proj");
       },
       {"elsewhere/item/keep.txt", "moved/item/a.txt"},
       "link on path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    tree.file("proj/item/a.txt");
    tree.file("outside/keep.txt");
    const std::string item = tree.path("proj/item");
    const EntryId tested = id_of(item);
    c.swap(tree);

    EXPECT_EQ(said(delete_tree(item, tested).end), c.found);
    EXPECT_EQ(said(check_entry(item, tested)), c.found);
    for (const char* kept : c.kept)
      EXPECT_TRUE(exists(tree.path(kept))) << kept;
  }
}

TEST(DeleteTree, CheckEntrySeesTheSameEntry) {
  TempTree tree;
  const std::string item = tree.dir("proj/item");
  EXPECT_EQ(check_entry(item, id_of(item)), std::nullopt);
  EXPECT_EQ(said(check_entry(tree.path("proj/none"), id_of(item))), "gone");
}

// Longer than PATH_MAX and far deeper than the descriptors the child may
// open: only a walk relative to a bounded set of open folders gets through.
TEST(DeleteTree, DeepTreeWithFewDescriptors) {
  TempTree tree;
  const std::string item = tree.dir("item");
  const std::string name(100, 'd');
  constexpr int kDepth = 80;  // 80 * 101 bytes > PATH_MAX
  int fd = ::open(item.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    ::close(::openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    const int next =
        ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);
  const EntryId id = id_of(item);

  const auto child = test::run_in_child([&]() -> std::string {
    const rlimit limit{32, 32};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit failed";
    return said(delete_tree(item, id).end);
  });

  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "done");
  EXPECT_FALSE(exists(item));
}

// The item at the foot of a path longer than PATH_MAX, with few
// descriptors: the folders above it are reached, and checked while it
// goes, one at a time.
TEST(DeleteTree, AnItemBelowAPathLongerThanPathMax) {
  TempTree tree;
  const std::string top = tree.dir("top");
  const std::string name(100, 'd');
  std::string item = top;
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 60; ++i) {  // 60 * 101 bytes > PATH_MAX, closed too
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next =
        ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    item += "/" + name;
  }
  item += "/item";
  ASSERT_EQ(::mkdirat(fd, "item", 0755), 0);
  for (int i = 0; i < 100; ++i) {
    ::close(::openat(fd, ("item/f" + std::to_string(i)).c_str(),
                     O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
  struct stat status;
  ASSERT_EQ(::fstatat(fd, "item", &status, AT_SYMLINK_NOFOLLOW), 0);
  ::close(fd);

  const auto child = test::run_in_child([&]() -> std::string {
    const rlimit limit{32, 32};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit failed";
    const Deletion d = delete_tree(item, entry_id(status));
    return std::holds_alternative<tree::Done>(d.end)
               ? std::to_string(d.removed) + " removed"
               : said(d.end);
  });

  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "101 removed");
  // The rest goes the same way, as TempTree cannot remove so long a path.
  EXPECT_EQ(said(delete_tree(top, id_of(top)).end), "done");
}

// Another program (a second removal, or the file manager, to the trash)
// moves the item, its project folder, or a folder so far above it that the
// deletion holds it closed, away as soon as the deletion has removed its
// first file: the deletion stops with kChanged instead of emptying the
// moved folder: the moved folder loses at most 32 files after the move, and
// the count of removed entries is all it lost.
TEST(DeleteTree, StopsWhenTheTreeIsMovedAway) {
  struct Case {
    const char* label;
    std::string item;   // under the tree
    std::string moved;  // under the tree
    std::string files;  // the item's files where they went, under trash/
  };
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "d/";
  const Case cases[] = {
      {"the item", "proj/item", "proj/item", "files/item/a"},
      {"its project folder", "proj/item", "proj", "files/proj/item/a"},
      {"a folder far above it", "proj/" + deep + "item", "proj",
       "files/proj/" + deep + "item/a"},
  };
  constexpr int kFiles = 20000;
  int missed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    const std::string folder = tree.dir(c.item + "/a");
    for (int i = 0; i < kFiles; ++i) {
      ::close(::open((folder + "/f" + std::to_string(i)).c_str(),
                     O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    tree.dir("trash/files");
    const std::string item = tree.path(c.item);
    const std::string from = tree.path(c.moved);
    const std::string to =
        tree.path("trash/files/" + std::string(path_file_name(from)));
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const int deletes = ::inotify_add_watch(watch, folder.c_str(), IN_DELETE);
    const int moves = ::inotify_add_watch(watch, from.c_str(), IN_MOVE_SELF);
    ASSERT_GE(deletes, 0);
    ASSERT_GE(moves, 0);
    bool moved_in_time = false;
    std::thread mover([&] {
      char events[4096];
      if (::read(watch, events, sizeof events) > 0) {
        moved_in_time = ::rename(from.c_str(), to.c_str()) == 0;
      }
    });

    const Deletion deletion = delete_tree(item, id_of(item));
    mover.join();

    // The files deleted after the move, from the events in the order they
    // came: the move, then each deletion.
    int after_move = -1;
    alignas(inotify_event) char events[65536];
    ::fcntl(watch, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->wd == moves && (event->mask & IN_MOVE_SELF)) after_move = 0;
        if (event->wd == deletes && (event->mask & IN_DELETE) &&
            after_move >= 0) {
          ++after_move;
        }
        at += sizeof(inotify_event) + event->len;
      }
    }
    ::close(watch);

    if (!moved_in_time) {
      ++missed;
      continue;
    }
    EXPECT_EQ(said(deletion.end), "changed");
    EXPECT_GE(after_move, 0) << "the move was not seen";
    EXPECT_LE(after_move, 32);
    uint64_t left = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(tree.path("trash/" + c.files))) {
      (void)entry;
      ++left;
    }
    EXPECT_GT(left, 0u);
    EXPECT_EQ(deletion.removed + left, static_cast<uint64_t>(kFiles));
  }
  if (missed > 0) GTEST_SKIP() << missed << " deletions ended before the move";
}

// Another program deletes the lower half of a chain of folders, far
// deeper than the folders the deletion keeps open, while the deletion
// works at its foot (it is stopped meanwhile, as soon as it enters the
// deepest folder): what vanished counts as done, even where the deletion
// climbs back to folders it had closed and finds them gone, and the rest
// of the tree goes; nothing is reported moved.
TEST(DeleteTree, APartDeletedByAnotherFarBelowCountsAsDone) {
  TempTree tree;
  constexpr int kDepth = 34;
  std::string rel = "item";
  std::string cut;  // the folder the other program deletes, level 10
  for (int level = 0; level < kDepth; ++level) {
    rel += "/d";
    if (level == 10) cut = tree.path(rel);
    for (int i = 0; i < 20; ++i) tree.file(rel + "/f" + std::to_string(i));
  }
  for (int i = 0; i < 5000; ++i) tree.file(rel + "/g" + std::to_string(i));
  const std::string item = tree.path("item");
  const EntryId id = id_of(item);
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(::inotify_add_watch(watch, tree.path(rel).c_str(), IN_OPEN), 0);
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string said_now = said(delete_tree(item, id).end);
    (void)!::write(report[1], said_now.data(), said_now.size());
    ::_exit(0);
  }
  ::close(report[1]);
  ASSERT_GT(child, 0);
  char event[4096];
  const bool entered = ::read(watch, event, sizeof event) > 0;
  ::kill(child, SIGSTOP);
  int status = 0;
  ::waitpid(child, &status, WUNTRACED);
  fs::remove_all(cut);
  ::kill(child, SIGCONT);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  ::close(watch);
  ::waitpid(child, &status, 0);

  ASSERT_TRUE(entered);
  EXPECT_EQ(text, "done");
  EXPECT_FALSE(exists(item));
}

TEST(GrantOwnerAccess, OpensEveryFolderWithoutFollowingLinks) {
  TempTree tree;
  tree.file("item/a/b/file.txt");
  tree.dir("item/c");
  tree.dir("outside");
  tree.link(tree.path("outside"), "item/a/link");
  ASSERT_EQ(::chmod(tree.path("item/a/b/file.txt").c_str(), 0400), 0);
  ASSERT_EQ(::chmod(tree.path("item/a/b").c_str(), 0),
            0);  // root still lists it
  ASSERT_EQ(::chmod(tree.path("item/a").c_str(), 0050), 0);
  ASSERT_EQ(::chmod(tree.path("item/c").c_str(), 01500), 0);
  ASSERT_EQ(::chmod(tree.path("item").c_str(), 0500), 0);
  ASSERT_EQ(::chmod(tree.path("outside").c_str(), 0500), 0);

  grant_owner_access(tree.path("item"), id_of(tree.path("item")));

  EXPECT_EQ(mode_of(tree.path("item")), 0700u);
  EXPECT_EQ(mode_of(tree.path("item/a")), 0750u);
  EXPECT_EQ(mode_of(tree.path("item/a/b")), 0700u);
  EXPECT_EQ(mode_of(tree.path("item/c")), 01700u);
  EXPECT_EQ(mode_of(tree.path("item/a/b/file.txt")), 0400u);
  EXPECT_EQ(mode_of(tree.path("outside")), 0500u);
}

TEST(GrantOwnerAccess, LeavesALinkAtTheTopAlone) {
  TempTree tree;
  tree.dir("outside");
  ASSERT_EQ(::chmod(tree.path("outside").c_str(), 0500), 0);
  tree.link(tree.path("outside"), "item");
  grant_owner_access(tree.path("item"), id_of(tree.path("item")));
  EXPECT_EQ(mode_of(tree.path("outside")), 0500u);
}

// Only the tested entry is repaired: when another of the user's folders
// has taken the item's name (the item renamed away, the folder moved in),
// neither that folder's tree nor the item where it went changes mode, and
// nor does a tree moved away from below a folder on the way.
TEST(GrantOwnerAccess, RepairsOnlyTheTestedEntryAtItsPath) {
  struct Case {
    const char* label;
    std::function<void(const TempTree&)> change;
    mode_t item, locked, other, closed;  // afterwards
  };
  const Case cases[] = {
      {"unchanged", [](const TempTree&) {}, 0700, 0700, 0500, 0},
      {"the item swapped for another folder",
       [](const TempTree& t) {
         fs::rename(t.path("proj/item"), t.path("away"));
         fs::rename(t.path("other"), t.path("proj/item"));
       },
       0500, 0, 0500, 0},
      {"its project folder swapped for another folder",
       [](const TempTree& t) {
         fs::rename(t.path("proj"), t.path("away-proj"));
         fs::create_directory(t.path("proj"));
         fs::rename(t.path("other"), t.path("proj/item"));
       },
       0500, 0, 0500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempTree tree;
    tree.file("proj/item/locked/a.txt");
    tree.file("other/closed/b.txt");
    const std::string item = tree.path("proj/item");
    const EntryId tested = id_of(item);
    ASSERT_EQ(::chmod(tree.path("proj/item/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod(item.c_str(), 0500), 0);
    ASSERT_EQ(::chmod(tree.path("other/closed").c_str(), 0), 0);
    ASSERT_EQ(::chmod(tree.path("other").c_str(), 0500), 0);
    c.change(tree);
    // Where the tested item and the other folder are now.
    const std::string moved = exists(tree.path("away")) ? tree.path("away")
                              : exists(tree.path("away-proj"))
                                  ? tree.path("away-proj/item")
                                  : item;
    const std::string other = moved == item ? tree.path("other") : item;

    grant_owner_access(item, tested);

    EXPECT_EQ(mode_of(moved), c.item);
    EXPECT_EQ(mode_of(moved + "/locked"), c.locked);
    EXPECT_EQ(mode_of(other), c.other);
    EXPECT_EQ(mode_of(other + "/closed"), c.closed);
  }
}

// A mount made inside the tree after the tests (here a bind mount of a
// folder of the same file system, so the devices agree): its folder is
// neither entered nor removed, nor are its modes changed.
TEST(DeleteTree, NeverEntersAnotherMount) {
  TempTree tree;
  tree.file("outside/keep.txt", 4096);
  tree.file("outside/sub/deeper.txt");
  ASSERT_EQ(::chmod(tree.path("outside/sub").c_str(), 0500), 0);
  tree.file("item/a.txt");
  tree.file("item/b/c.txt");
  tree.dir("item/b/mnt");
  tree.dir("mounted");
  const std::string item = tree.path("item");

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!test::bind_mount(tree.path("outside"), item + "/b/mnt") ||
        !test::bind_mount(tree.path("outside"), tree.path("mounted"))) {
      return "no bind mount";
    }
    grant_owner_access(item, id_of(item));
    const Deletion inside = delete_tree(item, id_of(item));
    const Deletion top =
        delete_tree(tree.path("mounted"), id_of(tree.path("mounted")));
    return said(inside.end) + "\n" + said(top.end);
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "mounted at " + item + "/b/mnt\nmounted at " +
                           tree.path("mounted"));
  EXPECT_TRUE(exists(tree.path("outside/keep.txt")));
  EXPECT_TRUE(exists(tree.path("outside/sub/deeper.txt")));
  EXPECT_EQ(mode_of(tree.path("outside/sub")), 0500u);
  EXPECT_FALSE(exists(item + "/a.txt"));  // files go first
  EXPECT_TRUE(exists(item + "/b/mnt"));
}

}  // namespace
}  // namespace vantrel
