#include "removal/remove.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib/paths.hpp"
#include "lib/unique_fd.hpp"
#include "removal/mount_namespace.hpp"
#include "removal/test_removal_race.hpp"
#include "scan/measure.hpp"
#include "scan/test_env.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

constexpr char kUdid[] = "0123ABCD-4567-89ab-cdef-0123456789AB";

using test::exists;
using test::id_of;

// One path removed for good, worded as remove_items words it; `held` an
// open descriptor of the tested entry, or -1.
std::string remove_for_good(const Path& path, const EntryId& tested,
                            const Path& home = "/nonexistent", int held = -1) {
  const RemovalOutcome outcome =
      PermanentRemoval{remove_permanently(path, tested, held)};
  return removal_text(outcome, home).value_or("removed");
}

Item remove_item(Group group, const std::string& kind, const Path& path,
                 std::vector<Path> paths) {
  Item item;
  item.id = lossy_text(path);
  item.group = group;
  item.kind = kind;
  item.title = "title of " + lossy_text(path_file_name(path));
  item.path = path;
  item.bytes = 5'000'000;
  item.action = Remove{std::move(paths)};
  return item;
}

Item project(const Path& path, const std::string& kind = "node_modules") {
  return remove_item(Group::kProjects, kind, path, {path});
}

Item device_item(Action action) {
  Item item;
  item.id = "sim:x";
  item.group = Group::kDevices;
  item.kind = "ios-simulator";
  item.title = "iPhone";
  item.bytes = 7'000'000;
  item.action = std::move(action);
  return item;
}

// A home, a scan root "code" beside it and the Android device folder.
struct Fixture {
  TestEnv env;
  EnvPaths paths = env.env_paths();
  Path code = env.mkdir(env.root() + "/code");
  std::vector<Path> roots = {code};

  // code/<proj>/<name> next to the marker file.
  Path leftover(const std::string& proj, const std::string& name,
                const std::string& marker) const {
    env.write_file(code + "/" + proj + "/" + marker, "{}");
    env.write_file(code + "/" + proj + "/" + name + "/lib/index.js", "x");
    return code + "/" + proj + "/" + name;
  }

  // An Android device pair in avd_home; the lock names pid 4242.
  std::vector<Path> device(const std::string& name) const {
    const Path folder = paths.avd_home + "/" + name + ".avd";
    const Path ini = paths.avd_home + "/" + name + ".ini";
    env.write_file(ini, "path=" + folder + "\n");
    env.write_file(folder + "/config.ini", "avd.ini.displayname=" + name);
    env.write_file(folder + "/hardware-qemu.ini.lock", "4242\n");
    return {folder, ini};
  }

  CleanResult run(const std::vector<Item>& items,
                  DeleteMode mode = DeleteMode::kPermanent) const {
    std::atomic<bool> cancel{false};
    return remove_items(items, paths, roots, mode, cancel,
                        [](uint64_t, uint64_t, const std::string&) {});
  }

  std::string refusal(const Item& item) const {
    const CleanResult result = run({item});
    if (result.outcomes.size() != 1) return "no outcome";
    const CleanOutcome& outcome = result.outcomes[0];
    if (outcome.ok) return "removed";
    EXPECT_EQ(outcome.bytes, 0u);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(result.freed, 0u);
    return outcome.error.value_or("no error text");
  }
};

struct RefusalCase {
  const char* label;
  std::function<Item(Fixture&)> build;
  std::string message;
};

const std::string kRematch =
    "It no longer looks like the same leftover (its project files changed). "
    "Scan again.";
const std::string kMoved =
    "Its location changed since the scan (a folder in its path is now a "
    "link).";
const std::string kScanFolder =
    "Refusing to remove a scan folder, your home folder, or one of their "
    "parents.";

std::vector<RefusalCase> refusal_cases() {
  return {
      {"in use, even with its path gone",
       [](Fixture& f) {
         Item item = project(f.code + "/gone/node_modules");
         item.in_use = true;
         return item;
       },
       "It's running right now. Close it and scan again."},
      {"simulator id with a letter g",
       [](Fixture&) {
         return device_item(Simulator{"0123456g-4567-89ab-cdef-0123456789ab"});
       },
       "Invalid simulator id."},
      {"simulator id with a hyphen moved",
       [](Fixture&) {
         return device_item(Simulator{"0123456-74567-89ab-cdef-0123456789ab"});
       },
       "Invalid simulator id."},
      {"runtime id too short",
       [](Fixture&) { return device_item(Runtime{"0123ABCD-4567"}); },
       "Invalid simulator id."},
      {"empty paths",
       [](Fixture& f) {
         return remove_item(Group::kProjects, "node_modules", f.code, {});
       },
       "Nothing to remove."},
      {"relative path",
       [](Fixture& f) {
         const Path path = f.leftover("app", "node_modules", "package.json");
         return remove_item(Group::kProjects, "node_modules", path,
                            {"code/app/node_modules"});
       },
       "Not an absolute path."},
      {"empty path",
       [](Fixture& f) {
         return remove_item(Group::kProjects, "node_modules", f.code, {""});
       },
       "Not an absolute path."},
      {"gone", [](Fixture& f) { return project(f.code + "/app/node_modules"); },
       "It no longer exists."},
      {"a link to a folder",
       [](Fixture& f) {
         f.env.write_file(f.code + "/app/package.json", "{}");
         f.env.mkdir(f.code + "/real_modules");
         return project(f.env.symlink(f.code + "/real_modules",
                                      f.code + "/app/node_modules"));
       },
       "It's a symbolic link; Vantrel never follows or removes links."},
      {"a parent that became a link",
       [](Fixture& f) {
         f.leftover("real", "node_modules", "package.json");
         f.env.symlink(f.code + "/real", f.code + "/app");
         return project(f.code + "/app/node_modules");
       },
       kMoved},
      {"a root itself", [](Fixture& f) { return project(f.code); },
       kScanFolder},
      {"a parent of a root",
       [](Fixture& f) {
         f.roots = {f.env.mkdir(f.code + "/a/b")};
         return project(f.code + "/a");
       },
       kScanFolder},
      {"the home folder", [](Fixture& f) { return project(f.paths.home); },
       kScanFolder},
      {"the file system root", [](Fixture&) { return project("/"); },
       kScanFolder},
      {"marker file deleted since the scan",
       [](Fixture& f) {
         const Path path = f.leftover("app", "node_modules", "package.json");
         ::unlink((f.code + "/app/package.json").c_str());
         return project(path);
       },
       kRematch},
      {"maven-target now next to a Cargo.toml",
       [](Fixture& f) {
         const Path path = f.leftover("app", "target", "pom.xml");
         f.env.write_file(f.code + "/app/Cargo.toml", "");
         return project(path, "maven-target");
       },
       kRematch},
      {"paths and path differ",
       [](Fixture& f) {
         const Path a = f.leftover("a", "node_modules", "package.json");
         const Path b = f.leftover("b", "node_modules", "package.json");
         return remove_item(Group::kProjects, "node_modules", a, {b});
       },
       kRematch},
      {"unknown kind",
       [](Fixture& f) {
         return project(f.leftover("app", "node_modules", "package.json"),
                        "left-pad");
       },
       "Unknown kind."},
      {"containing a protected folder",
       [](Fixture& f) {
         const Path path = f.leftover("app", "node_modules", "package.json");
         f.paths.android_sdk = path + "/sdk";
         return project(path);
       },
       "It contains a global cache or SDK folder."},
      {"outside the roots",
       [](Fixture& f) {
         const Path path = f.leftover("app", "node_modules", "package.json");
         f.roots = {f.env.mkdir(f.code + "/other")};
         return project(path);
       },
       "It's outside the folders you chose to scan."},
      {"a cache folder that became a file",
       [](Fixture& f) {
         const Path path =
             f.env.write_file(f.paths.home + "/.npm/_cacache", "");
         return remove_item(Group::kCaches, "npm", path, {path});
       },
       kRematch},
      {"a per-child cache folder that became a file",
       [](Fixture& f) {
         const Path path =
             f.env.write_file(f.paths.home + "/.gradle/wrapper/dists/7.6", "");
         return remove_item(Group::kCaches, "gradle-wrapper", path, {path});
       },
       kRematch},
      {"a project folder that became a file",
       [](Fixture& f) {
         f.env.write_file(f.code + "/app/package.json", "{}");
         return project(f.env.write_file(f.code + "/app/node_modules", "x"));
       },
       kRematch},
      {"a cache under another rule's kind",
       [](Fixture& f) {
         const Path path = f.env.mkdir(f.paths.home + "/.npm/_cacache");
         return remove_item(Group::kCaches, "yarn", path, {path});
       },
       kRematch},
      {"an AVD whose pair no longer matches",
       [](Fixture& f) {
         const std::vector<Path> a = f.device("Pixel");
         const std::vector<Path> b = f.device("Tablet");
         return remove_item(Group::kDevices, "android-avd", a[0], {a[0], b[1]});
       },
       kRematch},
      {"a running emulator",
       [](Fixture& f) {
         f.env.fake_program("ps", "echo qemu-system-x86_64");
         const std::vector<Path> paths = f.device("Pixel");
         return remove_item(Group::kDevices, "android-avd", paths[0], paths);
       },
       "The emulator is running. Close it and try again."},
  };
}

TEST(RemoveItems, RefusesWithTheMessageOfTheFirstFailingTest) {
  for (const RefusalCase& c : refusal_cases()) {
    SCOPED_TRACE(c.label);
    Fixture f;
    const Item item = c.build(f);
    const auto* action = std::get_if<Remove>(&item.action);
    std::vector<bool> existed;
    if (action != nullptr) {
      for (const Path& path : action->paths) existed.push_back(exists(path));
    }

    EXPECT_EQ(f.refusal(item), c.message);

    for (std::size_t i = 0; i < existed.size(); ++i) {
      EXPECT_EQ(exists(action->paths[i]), existed[i]) << action->paths[i];
    }
  }
}

TEST(RemoveItems, RemovesEachGroupPermanently) {
  Fixture f;
  const Path modules = f.leftover("app", "node_modules", "package.json");
  const Path cache = f.env.mkdir(f.paths.home + "/.gradle/wrapper/dists/7.6");
  f.env.write_file(cache + "/gradle.zip", "zip");
  f.env.fake_program("ps", "echo bash");
  const std::vector<Path> avd = f.device("Pixel");
  std::vector<Item> items = {
      project(modules),
      remove_item(Group::kCaches, "gradle-wrapper", cache, {cache}),
      remove_item(Group::kDevices, "android-avd", avd[0], avd),
  };
  items[1].bytes = 3;

  const CleanResult result = f.run(items);

  ASSERT_EQ(result.outcomes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(items[i].kind);
    const CleanOutcome& o = result.outcomes[i];
    EXPECT_EQ(o.id, items[i].id);
    EXPECT_EQ(o.title, items[i].title);
    EXPECT_TRUE(o.ok) << o.error.value_or("");
    EXPECT_EQ(o.bytes, items[i].bytes);
    EXPECT_FALSE(o.trashed);
    EXPECT_EQ(o.error, std::nullopt);
  }
  EXPECT_EQ(result.freed, 10'000'003u);
  EXPECT_EQ(result.trashed, 0u);
  EXPECT_EQ(result.failed, 0u);
  EXPECT_FALSE(result.cancelled);
  EXPECT_FALSE(exists(modules));
  EXPECT_TRUE(exists(f.code + "/app/package.json"));
  EXPECT_FALSE(exists(cache));
  EXPECT_TRUE(exists(f.paths.home + "/.gradle/wrapper/dists"));
  EXPECT_FALSE(exists(avd[0]));
  EXPECT_FALSE(exists(avd[1]));
}

struct ProgressCall {
  uint64_t done;
  uint64_t total;
  std::string current;
  bool operator==(const ProgressCall&) const = default;
};

struct Recorded {
  CleanResult result;
  std::vector<ProgressCall> calls;
};

Recorded run_recorded(const Fixture& f, const std::vector<Item>& items,
                      bool cancelled) {
  Recorded r;
  std::atomic<bool> cancel{cancelled};
  r.result = remove_items(
      items, f.paths, f.roots, DeleteMode::kPermanent, cancel,
      [&](uint64_t done, uint64_t total, const std::string& current) {
        r.calls.push_back({done, total, current});
      });
  return r;
}

TEST(RemoveItems, ProgressAndTotals) {
  Fixture f;
  {
    SCOPED_TRACE("empty request, cancel set");
    const Recorded r = run_recorded(f, {}, true);
    EXPECT_EQ(r.calls, (std::vector<ProgressCall>{{0, 0, ""}}));
    EXPECT_EQ(r.result, CleanResult{});
  }
  const Path kept = f.leftover("app", "node_modules", "package.json");
  {
    SCOPED_TRACE("cancel before the first item");
    const Recorded r = run_recorded(f, {project(kept), project(kept)}, true);
    EXPECT_EQ(r.calls, (std::vector<ProgressCall>{{0, 2, ""}}));
    EXPECT_TRUE(r.result.cancelled);
    EXPECT_TRUE(r.result.outcomes.empty());
    EXPECT_TRUE(exists(kept));
  }
  {
    SCOPED_TRACE("cancel set while the first item is under way");
    Recorded r;
    std::atomic<bool> cancel{false};
    r.result = remove_items(
        {project(f.code + "/gone/node_modules"), project(kept)}, f.paths,
        f.roots, DeleteMode::kPermanent, cancel,
        [&](uint64_t done, uint64_t total, const std::string& current) {
          r.calls.push_back({done, total, current});
          cancel.store(true);
        });
    EXPECT_EQ(r.calls, (std::vector<ProgressCall>{
                           {0, 2, "title of node_modules"}, {1, 2, ""}}));
    EXPECT_TRUE(r.result.cancelled);
    EXPECT_EQ(r.result.outcomes.size(), 1u);
    EXPECT_TRUE(exists(kept));
  }
  {
    SCOPED_TRACE("two items, the first refused");
    Item refused = project(f.code + "/gone/node_modules");
    refused.title = "first";
    Item removed = project(kept);
    removed.title = "second";
    const Recorded r = run_recorded(f, {refused, removed}, false);
    EXPECT_EQ(r.calls, (std::vector<ProgressCall>{
                           {0, 2, "first"}, {1, 2, "second"}, {2, 2, ""}}));
    ASSERT_EQ(r.result.outcomes.size(), 2u);
    EXPECT_EQ(r.result.outcomes[0].error, "It no longer exists.");
    EXPECT_TRUE(r.result.outcomes[1].ok);
    EXPECT_EQ(r.result.failed, 1u);
    EXPECT_EQ(r.result.freed, removed.bytes);
    EXPECT_FALSE(r.result.cancelled);
  }
}

// A fake xcrun that records its arguments and answers as `body` says.
void fake_xcrun(const Fixture& f, const std::string& body) {
  f.env.fake_program(
      "xcrun", "echo \"$@\" > '" + f.env.root() + "/xcrun.args'\n" + body);
}

std::string xcrun_args(const Fixture& f) {
  std::string text;
  if (FILE* file = std::fopen((f.env.root() + "/xcrun.args").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, file) != nullptr) text += buf;
    std::fclose(file);
  }
  return text;
}

TEST(RemoveItems, SimulatorsAndRuntimesGoThroughSimctl) {
  Fixture f;
  fake_xcrun(f, "echo deleted; exit 0");
  const Item simulator = device_item(Simulator{kUdid});
  CleanResult result = f.run({simulator}, DeleteMode::kTrash);
  ASSERT_EQ(result.outcomes.size(), 1u);
  EXPECT_TRUE(result.outcomes[0].ok) << result.outcomes[0].error.value_or("");
  EXPECT_FALSE(result.outcomes[0].trashed);
  EXPECT_EQ(result.freed, simulator.bytes);
  EXPECT_EQ(result.trashed, 0u);
  EXPECT_EQ(xcrun_args(f), std::string("simctl delete ") + kUdid + "\n");

  result = f.run({device_item(Runtime{kUdid})});
  ASSERT_EQ(result.outcomes.size(), 1u);
  EXPECT_TRUE(result.outcomes[0].ok);
  EXPECT_EQ(xcrun_args(f),
            std::string("simctl runtime delete ") + kUdid + "\n");
}

TEST(SimctlDelete, FailureTexts) {
  Fixture f;
  struct Case {
    const char* label;
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"first non-blank line of standard error, trimmed",
       "echo out; printf ' \\t\\r\\n  Unable to delete: busy  \\r\\nnext\\n' "
       ">&2; exit 3",
       "Unable to delete: busy"},
      {"empty standard error", "echo only stdout; exit 1", "simctl failed"},
      {"killed by a signal", "kill -9 $$", "simctl failed"},
      {"invalid bytes replaced", "printf 'bad \\377 id\\n' >&2; exit 2",
       "bad \xEF\xBF\xBD id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake_xcrun(f, c.body);
    const Status status = simctl_delete({"delete", kUdid});
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), c.message);
  }
  ::unlink((f.env.bin() + "/xcrun").c_str());
  TestEnv::set_env("PATH", f.env.bin());
  const CleanResult result = f.run({device_item(Simulator{kUdid})});
  ASSERT_EQ(result.outcomes.size(), 1u);
  EXPECT_EQ(result.outcomes[0].error,
            "Couldn't run xcrun: No such file or directory (os error 2)");
}

TEST(IoErrorMessage, PermissionErrorsAndStandardText) {
  const std::string permission =
      "Permission denied \u2014 another app may be using it, or the system "
      "blocked access.";
  EXPECT_EQ(io_error_message(EACCES), permission);
  EXPECT_EQ(io_error_message(EPERM), permission);
  EXPECT_EQ(io_error_message(ENOTEMPTY), "Directory not empty (os error 39)");
}

// A path that was there at the tests and is missing or another entry when
// the deletion starts has moved (or was removed by someone else): nothing of
// it may be reported as removed, whatever still stands elsewhere is
// untouched, and the text names a link only where there is one.
TEST(RemovePermanently, PathMissingSinceTheTestsIsGoneOrMoved) {
  const std::string moved =
      "Its location changed since the scan (a folder in its path was moved or "
      "replaced).";
  struct Case {
    const char* label;
    const char* from;  // renamed away, or deleted when `to` is null
    const char* to;
    const char* link;  // made at `from` afterwards, pointing at `to`
    const char* kept;  // a file of the item where it went
    std::string text;
  };
  const Case cases[] = {
      {"item deleted", "code/proj/item", nullptr, nullptr, nullptr,
       "It no longer exists."},
      {"item renamed", "code/proj/item", "code/proj/item2", nullptr,
       "code/proj/item2/a", moved},
      {"parent renamed", "code/proj", "code/proj2", nullptr,
       "code/proj2/item/a", moved},
      {"ancestor renamed", "code", "code2", nullptr, "code2/proj/item/a",
       moved},
      {"item moved to a trash", "code/proj/item", "trash/files/item", nullptr,
       "trash/files/item/a", moved},
      {"item swapped for another folder", "code/proj/item", "code/proj/item2",
       nullptr, "code/proj/item2/a", moved},
      {"parent swapped for a link", "code/proj", "code/proj2", "code/proj2",
       "code/proj2/item/a",
       "Its location changed since the scan (a folder in its path is now a "
       "link)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempTree tree;
    tree.file("code/proj/item/a");
    tree.file("code/proj/item/sub/b");
    tree.dir("trash/files");
    const Path item = tree.path("code/proj/item");
    const EntryId tested = id_of(item);
    const UniqueFd held(::open(item.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (c.to == nullptr) {
      std::filesystem::remove_all(tree.path(c.from));
    } else {
      ASSERT_EQ(::rename(tree.path(c.from).c_str(), tree.path(c.to).c_str()),
                0);
    }
    if (std::string_view(c.label).starts_with("item swapped")) {
      tree.file("code/proj/item/other");
    }
    if (c.link != nullptr) {
      ASSERT_EQ(::symlink(tree.path(c.link).c_str(), tree.path(c.from).c_str()),
                0);
    }
    EXPECT_EQ(remove_for_good(item, tested, "/nonexistent", held.get()),
              c.text);
    if (c.kept != nullptr) {
      EXPECT_TRUE(exists(tree.path(c.kept)));
    }
  }
}

// Root ignores modes, so the removal runs as nobody over a tree nobody
// owns, where it has to repair the permissions first.
TEST(RemovePermanently, RepairsOwnerPermissionsAndRemoves) {
  test::TempTree tree;
  tree.file("item/top.txt");
  tree.file("item/locked/inner/a.txt");
  tree.file("item/unlistable/b.txt");
  tree.file("item/readonly/c.txt");
  tree.give_to_nobody();
  ASSERT_EQ(::chmod(tree.path("item/locked/inner").c_str(), 0), 0);
  ASSERT_EQ(::chmod(tree.path("item/locked").c_str(), 0100), 0);
  ASSERT_EQ(::chmod(tree.path("item/unlistable").c_str(), 0300), 0);
  ASSERT_EQ(::chmod(tree.path("item/readonly").c_str(), 0500), 0);
  const std::string item = tree.path("item");
  const EntryId tested = id_of(item);

  const auto child = test::run_in_child([&]() -> std::string {
    if (!test::drop_to_nobody()) return "could not drop to nobody";
    return remove_for_good(item, tested);
  });

  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "removed");
  EXPECT_FALSE(exists(item));
}

// Between the first try and the repair, the item is renamed away and
// another of the user's folders is moved to its name (as soon as the first
// try has closed the folder it could not empty; the deep path gives the
// swap time to land before the repair looks at the item): that folder's
// modes stay as they were, and so do the item's where it went.
TEST(RemovePermanently, TheRepairLeavesAFolderSwappedInForTheItemAlone) {
  const auto mode_of = [](const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  };
  std::string deep;
  for (int i = 0; i < 400; ++i) deep += "d/";
  int hits = 0;
  for (int round = 0; round < 20 && hits < 3; ++round) {
    test::TempTree tree;
    tree.file(deep + "item/locked/x");
    tree.file("other/closed/y");
    tree.give_to_nobody();
    const std::string item = tree.path(deep + "item");
    const std::string away = tree.path("away");
    ASSERT_EQ(::chmod((item + "/locked").c_str(), 0500), 0);
    ASSERT_EQ(::chmod(tree.path("other/closed").c_str(), 0), 0);
    ASSERT_EQ(::chmod(tree.path("other").c_str(), 0500), 0);
    const EntryId tested = id_of(item);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (item + "/locked").c_str(),
                                  IN_CLOSE_NOWRITE),
              0);
    bool swapped = false;
    std::thread swapper([&] {
      pollfd ready{watch, POLLIN, 0};
      swapped = ::poll(&ready, 1, 10000) == 1 &&
                ::rename(item.c_str(), away.c_str()) == 0 &&
                ::rename(tree.path("other").c_str(), item.c_str()) == 0;
    });

    const auto child =
        test::run_as_nobody([&] { return remove_for_good(item, tested); });
    swapper.join();
    ::close(watch);

    EXPECT_EQ(child.code, 0);
    if (!swapped) continue;
    EXPECT_EQ(mode_of(item), 0500u);
    EXPECT_EQ(mode_of(item + "/closed"), 0u);
    EXPECT_TRUE(exists(item + "/closed/y"));
    // Still there unrepaired: the swap came before the repair reached the
    // item (a later one finds it repaired, or partly deleted).
    if (exists(away + "/locked") && mode_of(away + "/locked") == 0500u) ++hits;
  }
  if (hits == 0) GTEST_SKIP() << "no swap landed before the repair";
}

// A folder on the real disk (ext4 and the like can mark files immutable;
// tmpfs cannot), cleared of immutable flags before it is removed.
class DiskTree {
 public:
  DiskTree() {
    char pattern[] = "/var/tmp/vantrel-remove-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
  }
  ~DiskTree() {
    for (const std::string& path : immutable_) set_immutable(path, false);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string file(const std::string& rel, off_t bytes) const {
    const std::string full = root_ + "/" + rel;
    std::filesystem::create_directories(path_parent(full));
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || (bytes > 0 && ::posix_fallocate(fd, 0, bytes) != 0)) {
      std::abort();
    }
    ::close(fd);
    return full;
  }
  bool lock(const std::string& path) {
    if (!set_immutable(path, true)) return false;
    immutable_.push_back(path);
    return true;
  }
  const std::string& root() const { return root_; }

 private:
  static bool set_immutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }

  std::string root_;
  std::vector<std::string> immutable_;
};

TEST(RemovePermanently, FailureReportsWhetherAnythingWasRemoved) {
  DiskTree tree;
  struct statfs fs;
  ASSERT_EQ(::statfs(tree.root().c_str(), &fs), 0);
  ASSERT_NE(fs.f_type, static_cast<decltype(fs.f_type)>(TMPFS_MAGIC))
      << "/var/tmp must be on a real disk for immutable files";
  const std::string permission =
      "Permission denied \u2014 another app may be using it, or the system "
      "blocked access.";
  {
    SCOPED_TRACE("files go first, then the locked subfolder fails");
    tree.file("partly/big.bin", 1 << 20);
    ASSERT_TRUE(tree.lock(tree.file("partly/sub/locked", 4096)));
    const std::string item = tree.root() + "/partly";
    EXPECT_EQ(remove_for_good(item, id_of(item)),
              "Partly removed: " + permission);
    EXPECT_FALSE(exists(item + "/big.bin"));
    EXPECT_TRUE(exists(item + "/sub/locked"));
  }
  {
    SCOPED_TRACE("nothing removed");
    ASSERT_TRUE(tree.lock(tree.file("whole/locked", 4096)));
    const std::string item = tree.root() + "/whole";
    EXPECT_EQ(remove_for_good(item, id_of(item)), permission);
    EXPECT_TRUE(exists(item + "/locked"));
  }
}

// An Android device is two paths, its folder and its .ini: the folder is
// deleted, the .ini is immutable. The text says that part went, and the
// freed bytes are the folder's.
TEST(RemoveItems, ATwoPathItemThatHalfWentIsPartlyRemoved) {
  DiskTree tree;
  EnvPaths env;
  env.home = tree.root() + "/home";
  env.caches_dir = env.home + "/.cache";
  env.avd_home = env.home + "/.android/avd";
  const Path folder = env.avd_home + "/Pixel.avd";
  const Path ini = env.avd_home + "/Pixel.ini";
  tree.file("home/.android/avd/Pixel.avd/config.ini", 0);
  tree.file("home/.android/avd/Pixel.avd/userdata.img", 1 << 20);
  {
    std::ofstream(tree.file("home/.android/avd/Pixel.ini", 0))
        << "path=" << folder << "\n";
  }
  ASSERT_TRUE(tree.lock(ini));
  const Item item = test::avd_item(folder, ini);
  std::atomic<bool> cancel{false};

  const CleanResult result =
      remove_items({item}, env, {}, DeleteMode::kPermanent, cancel,
                   [](uint64_t, uint64_t, const std::string&) {});

  ASSERT_EQ(result.outcomes.size(), 1u);
  EXPECT_FALSE(result.outcomes[0].ok);
  EXPECT_EQ(result.outcomes[0].error,
            "Partly removed: Permission denied \u2014 another app may be using "
            "it, or the system blocked access.");
  EXPECT_EQ(result.failed, 1u);
  EXPECT_GE(item.bytes, 1u << 20);
  EXPECT_EQ(result.freed, item.bytes);
  EXPECT_FALSE(exists(folder));
  EXPECT_TRUE(exists(ini));
}

// The race bed's folder, on the disk rather than tmpfs so that the trash
// is on the item's file system; removed with all in it at the end.
struct RaceBase {
  RaceBase() {
    if (::mkdtemp(path.data()) == nullptr) path.clear();
  }
  ~RaceBase() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  RaceBase(const RaceBase&) = delete;
  RaceBase& operator=(const RaceBase&) = delete;
  std::string path = "/var/tmp/vantrel-race-XXXXXX";
};

// While the removal runs, another thread keeps swapping the item, its
// parent, an ancestor or a folder inside it for a link to a look-alike
// outside the roots, by rename or by atomic exchange, or moves it away and
// back. Whatever the timing and the mode, nothing outside the item may
// change, and every report must match the disk: "removed" only when nothing
// is left at the path, "Partly removed" only when something went, any other
// failure only when nothing did; and no reason the disk or the swapper
// belies (a mount, the item gone while it stands whole, a link never made).
TEST(RemoveItems, SwapsForLinksDuringRemovalNeverReachOutside) {
  const RaceBase base;
  ASSERT_FALSE(base.path.empty());
  race::RaceBed bed(base.path);
  constexpr int kRounds = 100;
  for (const DeleteMode mode : {DeleteMode::kPermanent, DeleteMode::kTrash}) {
    for (const race::How how : race::kHows) {
      for (const race::SwapCase& c : race::kSwaps) {
        SCOPED_TRACE(std::string(to_string(mode)) + ", " +
                     race::how_label(how) + ", swapped: " + c.label);
        race::Tally tally;
        for (int round = 0; round < kRounds; ++round) {
          bed.run_once(c.swap, how, mode, tally, stderr);
        }
        EXPECT_EQ(tally.touched, 0u);
        EXPECT_EQ(tally.bytes, 0u);
        EXPECT_EQ(tally.false_success, 0u);
        EXPECT_EQ(tally.wrong_text, 0u);
        EXPECT_EQ(tally.false_reason, 0u);
      }
    }
  }
}

// A trash removal and a permanent one of the same item at once (two
// sessions), started at offsets that land the second at every stage of the
// first: at most one claims the item, and every report matches the disk.
TEST(RemoveItems, TwoRemovalsOfOneItemTellWhatEachDid) {
  const RaceBase base;
  ASSERT_FALSE(base.path.empty());
  race::RaceBed bed(base.path);
  race::Tally tally;
  for (int round = 0; round < 100; ++round) {
    bed.run_pair(std::chrono::microseconds(round % 40 * 10), tally, stderr);
  }
  EXPECT_EQ(tally.both_succeeded, 0u);
  EXPECT_EQ(tally.false_success, 0u);
  EXPECT_EQ(tally.wrong_text, 0u);
  EXPECT_EQ(tally.false_reason, 0u);
  EXPECT_EQ(tally.touched, 0u);
}

// Permanent removals while `actor` works on the item, started at offsets
// spread over a lone removal's time: every report matches the disk and
// names nothing the actor did not do.
void expect_truthful_beside(race::Actor actor) {
  const RaceBase base;
  ASSERT_FALSE(base.path.empty());
  race::RaceBed bed(base.path);
  race::Tally tally;
  for (int round = 0; round < 100; ++round) {
    bed.run_beside(actor, bed.beside_offset(round), tally, stderr);
  }
  EXPECT_EQ(tally.false_success, 0u);
  EXPECT_EQ(tally.wrong_text, 0u);
  EXPECT_EQ(tally.false_reason, 0u);
  EXPECT_EQ(tally.touched, 0u);
}

// Another program deleting the item as `rm -rf` does, from before the
// tests end to the end of the deletion: an item gone at the end counts as
// removed (or "It no longer exists." when the other took all of it), and no
// text names a move, a replacement, a link or a bare system error.
TEST(RemoveItems, AnotherDeleterIsNeverTakenForAMove) {
  expect_truthful_beside(race::Actor::kDeleter);
}

// A build or dev server writing new files into the item's .cache during
// the removal: "Partly removed" when something went and new files stayed,
// never "removed" while files stand at the path, and no move, link, gone
// item or bare system error named.
TEST(RemoveItems, AWriterIntoTheItemIsToldAsSuch) {
  expect_truthful_beside(race::Actor::kWriter);
}

// A folder inside the item swapped for a link while the deletion runs, as
// soon as its first file is deleted (the item listed, its files going
// first): the text names a link inside the item, not a change of its
// location, and whatever went before the swap is gone, so it says "Partly
// removed".
TEST(RemovePermanently, ALinkMetInsideAfterDeletingSomeIsPartlyRemoved) {
  DiskTree tree;
  const std::string outside = tree.root() + "/outside";
  std::filesystem::create_directories(outside + "/keep");
  const std::string link_inside =
      "A folder inside it was replaced by a link during the removal; Vantrel "
      "never follows links.";
  const std::string moved_inside =
      "A folder inside it was moved or replaced during the removal.";
  int partly = 0;
  for (int round = 0; round < 200 && partly == 0; ++round) {
    const std::string item = tree.root() + "/item" + std::to_string(round);
    for (int i = 0; i < 64; ++i)
      tree.file("item" + std::to_string(round) + "/a" + std::to_string(i),
                4096);
    tree.file("item" + std::to_string(round) + "/sub/x", 4096);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, item.c_str(), IN_DELETE), 0);
    std::thread swapper([&] {
      pollfd deleted{watch, POLLIN, 0};
      if (::poll(&deleted, 1, 10000) != 1) return;
      std::error_code ignored;
      std::filesystem::rename(item + "/sub", item + "/sub.moved", ignored);
      if (!ignored) {
        std::filesystem::create_directory_symlink(outside, item + "/sub",
                                                  ignored);
      }
    });
    const std::string text = remove_for_good(item, id_of(item));
    swapper.join();
    ::close(watch);
    if (text == "removed") continue;
    // Met between the rename and the link, the folder was moved.
    if (text == "Partly removed: " + moved_inside) continue;
    EXPECT_EQ(text, "Partly removed: " + link_inside) << "round " << round;
    ++partly;
  }
  EXPECT_TRUE(std::filesystem::exists(outside + "/keep"));
  if (partly == 0) GTEST_SKIP() << "the swap never landed mid-deletion";
}

// A node_modules of `folders` folders of `files` files each, in a project
// of the fixture's scan folder.
Path filled_modules(const Fixture& f, const std::string& proj, int folders,
                    int files) {
  const Path item = f.leftover(proj, "node_modules", "package.json");
  for (int d = 0; d < folders; ++d) {
    const Path folder = f.env.mkdir(item + "/pkg" + std::to_string(d));
    for (int i = 0; i < files; ++i) {
      ::close(::open((folder + "/f" + std::to_string(i)).c_str(),
                     O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
  }
  return item;
}

// Runs `rm -rf path` to its end.
void rm_rf(const Path& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/rm", "rm", "-rf", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
}

// Waits (up to ten seconds) for the first of the `mask` events on the
// folders of the watch `fd`.
bool wait_for_event(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 10000) == 1;
}

// An inotify watch for `mask` on `item` and each folder in it.
int watch_tree(const Path& item, uint32_t mask) {
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ::inotify_add_watch(fd, item.c_str(), mask);
  for (const auto& entry : std::filesystem::directory_iterator(item)) {
    if (entry.is_directory()) {
      ::inotify_add_watch(fd, entry.path().c_str(), mask);
    }
  }
  return fd;
}

// Whether the pending events of the watch `fd` hold a deletion.
bool drained_a_deletion(int fd) {
  bool deletion = false;
  alignas(inotify_event) char events[65536];
  for (ssize_t n; (n = ::read(fd, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      deletion = deletion || (event->mask & IN_DELETE) != 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return deletion;
}

// What a removal of an item that another program deletes meanwhile may
// say: removed, with the scan's bytes freed, or "It no longer exists."
// with none; never a move, a replacement or "Partly".
std::string overtaken_report(const CleanResult& result, const Item& item) {
  if (result.outcomes.size() != 1) return "no outcome";
  const CleanOutcome& outcome = result.outcomes[0];
  if (outcome.ok) {
    return result.freed == item.bytes ? "removed" : "removed, wrong bytes";
  }
  const std::string text = outcome.error.value_or("");
  return result.freed == 0 ? text : text + ", with bytes";
}

// Another program deletes the item while it is removed for good: rm -rf
// started just before the removal or as its first file goes, or a second
// permanent removal of the same item at the same moment. The item is gone,
// and each removal says removed, or "It no longer exists." when it took
// none of it; the texts of a move, a replacement or "Partly" would be
// untrue, for nothing was moved.
TEST(RemoveItems, AnotherDeleterMeanwhileLeavesItRemoved) {
  enum class Other { kRmBefore, kRmAtFirstFile, kSecondRemoval };
  struct Case {
    const char* label;
    Other other;
    int depth;  // a chain of folders this deep, each with a few files; 0 for
                // a few wide folders
  };
  const Case cases[] = {
      {"rm -rf started just before", Other::kRmBefore, 0},
      {"rm -rf started as its first file goes", Other::kRmAtFirstFile, 0},
      {"a second permanent removal", Other::kSecondRemoval, 0},
      // Deeper than the folders a deletion keeps open, so that one climbing
      // back finds folders the other deleted.
      {"a second permanent removal, 30 folders deep", Other::kSecondRemoval,
       30},
  };
  const std::string gone = "It no longer exists.";
  for (const auto& [label, other, depth] : cases) {
    SCOPED_TRACE(label);
    Fixture f;
    for (int round = 0; round < 10; ++round) {
      const Path path = filled_modules(f, "app", depth == 0 ? 8 : 1, 60);
      Path chain = path + "/pkg0";
      for (int level = 0; level < depth; ++level) {
        chain = f.env.mkdir(chain + "/d");
        for (int i = 0; i < 10; ++i) {
          ::close(::open((chain + "/f" + std::to_string(i)).c_str(),
                         O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
      }
      const Item item = project(path);
      const int watch = watch_tree(path, IN_DELETE);
      std::atomic<bool> go{false};
      CleanResult second;
      std::thread deleter([&] {
        if (other == Other::kRmAtFirstFile) {
          if (wait_for_event(watch)) rm_rf(path);
          return;
        }
        while (!go.load()) sched_yield();
        if (other == Other::kRmBefore) {
          rm_rf(path);
        } else {
          second = f.run({item});
        }
      });
      go.store(true);
      if (other == Other::kRmBefore) {
        std::this_thread::sleep_for(std::chrono::microseconds(round * 300));
      }
      const CleanResult first = f.run({item});
      deleter.join();
      ::close(watch);
      const std::string said = overtaken_report(first, item);
      EXPECT_TRUE(said == "removed" || said == gone) << said;
      if (other == Other::kSecondRemoval) {
        const std::string also = overtaken_report(second, item);
        EXPECT_TRUE(also == "removed" || also == gone) << also;
      }
      EXPECT_FALSE(exists(path));
    }
  }
}

// A permanent removal run in a child that is stopped as soon as it enters
// the item's first folder, or as the first file goes, while this process
// deletes the whole tree; let go, the removal finds nothing left of it. It
// says removed when it had deleted something before the stop, else "It no
// longer exists.", and frees the scan's bytes only in the first case.
TEST(RemoveItems, AnotherDeleterThatTakesTheWholeTreeMeanwhile) {
  const std::pair<const char*, uint32_t> stops[] = {
      {"stopped as it enters a folder", IN_OPEN},
      {"stopped as its first file goes", IN_DELETE},
  };
  for (const auto& [label, mask] : stops) {
    SCOPED_TRACE(label);
    Fixture f;
    // Two folders of many files, so that listing the first one takes a
    // while, and nothing else for the removal to take first.
    f.env.write_file(f.code + "/app/package.json", "{}");
    const Path path = f.env.mkdir(f.code + "/app/node_modules");
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(watch, path.c_str(), IN_DELETE);
    for (int d = 0; d < 2; ++d) {
      const Path folder = f.env.mkdir(path + "/pkg" + std::to_string(d));
      for (int i = 0; i < 3000; ++i) {
        ::close(::open((folder + "/f" + std::to_string(i)).c_str(),
                       O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
      }
      ::inotify_add_watch(watch, folder.c_str(), mask | IN_DELETE);
    }
    const Item item = project(path);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      const CleanResult result = f.run({item});
      const std::string said = overtaken_report(result, item);
      (void)!::write(report[1], said.data(), said.size());
      ::_exit(0);
    }
    ::close(report[1]);
    ASSERT_GT(child, 0);
    const bool seen = wait_for_event(watch);
    ::kill(child, SIGSTOP);
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    // Events in the queue so far are the child's; a deletion among them
    // (the first file, when that was the stop) is something it took.
    const bool took_some = drained_a_deletion(watch);
    std::filesystem::remove_all(path);
    ::kill(child, SIGCONT);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) {
      said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    ::waitpid(child, &status, 0);
    ::close(watch);
    ASSERT_TRUE(seen);
    EXPECT_EQ(said, took_some ? "removed" : "It no longer exists.");
    EXPECT_FALSE(exists(path));
  }
}

// A program keeps writing new files into the item (a dev server or a build
// into node_modules/.cache) while it is removed for good: the removal does
// not chase it for ever, and says what happened in words the user can act
// on; part went, so "Partly removed", with those bytes freed.
TEST(RemoveItems, AProgramWritingIntoTheItemIsNamed) {
  Fixture f;
  const std::string text =
      "Partly removed: Files kept appearing in it during the removal, so "
      "something is still using it. Close the program using it and try "
      "again.";
  int named = 0;
  for (int round = 0; round < 5 && named == 0; ++round) {
    const Path path = filled_modules(f, "app" + std::to_string(round), 4, 50);
    const Path cache = f.env.mkdir(path + "/.cache");
    Item item = project(path);
    // More than the writer can add meanwhile, so that what went counts.
    item.bytes = 1'000'000'000;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      for (uint64_t n = 0; !stop.load(); ++n) {
        const std::string name = cache + "/w" + std::to_string(n);
        const int fd =
            ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
          (void)!::write(fd, "x", 1);
          ::close(fd);
        } else {
          ::mkdir(cache.c_str(), 0755);  // made again, as a cache is
        }
      }
    });
    const CleanResult result = f.run({item});
    stop.store(true);
    writer.join();
    ASSERT_EQ(result.outcomes.size(), 1u);
    const CleanOutcome& outcome = result.outcomes[0];
    if (outcome.ok) continue;  // the writer fell behind for a moment
    EXPECT_EQ(outcome.error, text);
    EXPECT_EQ(outcome.bytes, 0u);
    EXPECT_GT(result.freed, 0u);
    EXPECT_LT(result.freed, item.bytes);
    ++named;
  }
  if (named == 0) GTEST_SKIP() << "the writer never kept up";
}

// A mount inside an item (a bind mount of an outside folder, made in a
// private namespace) refuses the item in both modes before anything is
// touched; so does an item that is a mount point itself.
TEST(RemoveItems, AMountInsideIsRefusedInBothModes) {
  Fixture f;
  const Path outside = f.env.mkdir(f.env.root() + "/outside");
  f.env.write_file(outside + "/keep.txt", "keep");
  const Path holding = f.leftover("app", "node_modules", "package.json");
  f.env.mkdir(holding + "/lib/mnt");
  const Path mounted = f.leftover("web", "node_modules", "package.json");

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!test::bind_mount(outside, holding + "/lib/mnt") ||
        !test::bind_mount(outside, mounted)) {
      return "no bind mount";
    }
    std::string report;
    for (const DeleteMode mode : {DeleteMode::kPermanent, DeleteMode::kTrash}) {
      const CleanResult result =
          f.run({project(holding), project(mounted)}, mode);
      for (const CleanOutcome& outcome : result.outcomes) {
        report += outcome.error.value_or("removed") + "\n";
      }
    }
    if (!exists(holding + "/lib/index.js")) report += "item touched\n";
    return report;
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  const std::string refusals =
      "It holds a mounted folder (" + holding +
      "/lib/mnt); unmount it first.\nIt's a mounted folder; unmount it "
      "first.\n";
  EXPECT_EQ(child.out, refusals + refusals);
  EXPECT_EQ(test::read_all(outside + "/keep.txt"), "keep");
}

// A mount made after the tests stops the permanent deletion where it is met.
TEST(RemovePermanently, StopsAtAMountMadeAfterTheTests) {
  Fixture f;
  const Path outside = f.env.mkdir(f.env.root() + "/outside");
  f.env.write_file(outside + "/keep.txt", "keep");
  const Path item = f.env.mkdir(f.paths.home + "/proj/node_modules");
  f.env.write_file(item + "/big.bin", std::string(100'000, 'x'));
  f.env.mkdir(item + "/z/mnt");

  const auto child = test::run_in_mount_namespace([&]() -> std::string {
    if (!test::bind_mount(outside, item + "/z/mnt")) return "no bind mount";
    return remove_for_good(item, id_of(item), f.paths.home);
  });

  SKIP_WITHOUT_MOUNT_NAMESPACE(child);
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out,
            "Partly removed: It holds a mounted folder "
            "(~/proj/node_modules/z/mnt); unmount it first.");
  EXPECT_EQ(test::read_all(outside + "/keep.txt"), "keep");
  EXPECT_FALSE(exists(item + "/big.bin"));
}

}  // namespace
}  // namespace vantrel
