/*
 * Tests the parallel folder walk on real temporary trees: each test builds a tree, runs walk_roots
 * through WalkRun on a three-thread pool, and compares the recorded candidates, unreadable folders
 * and progress counts with what it expects. WalkRun owns the home path, protected paths and cancel
 * flag that WalkContext only refers to, and copies the results out into a WalkOutcome once the
 * pool has gone. The cases cover skipped and home-level names, links, the depth limit, protected
 * paths, cancelling before and during a walk, and unreadable folders, which are made and walked in
 * a child process running as nobody.
 */
#include "scan/walk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

using test::TempTree;

struct WalkOutcome {
  // A map keyed by folder, so the order in which the threads recorded candidates does not affect
  // comparisons.
  std::map<std::string, std::string> candidates;  // path -> rule id
  std::vector<Path> unreadable;
  uint64_t unreadable_count = 0;
  uint64_t folders = 0;
  uint64_t found = 0;
};

// Owns everything a WalkContext refers to, so the context can be built fresh in each walk call.
// The default home does not exist, so no home-level name is skipped unless a test sets home.
struct WalkRun {
  Path home = "/nonexistent-home";
  std::vector<Path> protected_paths;
  std::atomic<bool> cancel{false};
  ProgressCallback callback = [](const ScanProgress&) {};
  MonotonicClock clock = nullptr;

  WalkOutcome walk(const std::vector<Path>& roots) {
    ProgressReporter reporter(callback, clock);
    WalkContext context(home, protected_paths, cancel, reporter);
    {
      // The pool is destroyed at the end of this block, before any result is read from the
      // context.
      ScanPool pool(3);
      walk_roots(roots, context, pool);
    }
    WalkOutcome out;
    for (const ProjectCandidate& c : context.candidates) {
      out.candidates[c.folder] = std::string(c.rule->id);
    }
    out.unreadable = context.unreadable;
    out.unreadable_count = context.unreadable_count.load();
    out.folders = reporter.folders.load();
    out.found = reporter.found.load();
    return out;
  }
};

// A project folder holding a node_modules next to its package.json.
void node_project(const TempTree& tree, const std::string& rel) {
  tree.file(rel + "/package.json");
  tree.dir(rel + "/node_modules");
}

TEST(WalkTest, FindsCandidatesAndSkipsWhatItMustNotEnter) {
  TempTree tree;
  tree.dir("root");
  node_project(tree, "root/web");
  tree.dir("root/rust/src");
  tree.file("root/rust/Cargo.toml");
  tree.dir("root/rust/target/debug");
  // rust/target is matched as a cargo-target candidate and so never entered: the project inside it
  // is not found.
  node_project(tree, "root/rust/target/debug/inner");  // inside a candidate
  node_project(tree, "root/deep/a/b/c");
  // No package.json: neither a candidate nor walked.
  node_project(tree, "root/loose/node_modules/nested");
  // Hidden, skipped and bundle names are never walked...
  node_project(tree, "root/.hidden/p");
  node_project(tree, "root/__pycache__/p");
  node_project(tree, "root/Tool.app/p");
  node_project(tree, "root/Lib.photoslibrary/p");
  node_project(tree, "root/Lib.musiclibrary/p");
  node_project(tree, "root/Lib.tvlibrary/p");
  tree.dir("root/py/.venv");  // no pyvenv.cfg inside
  // Without pyvenv.cfg, .venv is no candidate, and as a hidden name it is not walked either.
  node_project(tree, "root/py/.venv/p");
  // ...but a rule still matches them first.
  tree.file("root/py2/.venv/pyvenv.cfg");
  tree.file("root/site/package.json");
  tree.dir("root/site/.next");
  // Home-level names only count in the home folder.
  node_project(tree, "root/Library/p");
  node_project(tree, "root/Music/p");
  // Links are never followed, and a link named like a candidate is none.
  node_project(tree, "outside/proj");
  tree.file("root/linked/package.json");
  // A node_modules that is a link to a folder is not recorded, and the linked project is not
  // reached through it.
  tree.link(tree.path("outside/proj/node_modules"), "root/linked/node_modules");
  tree.link(tree.path("outside"), "root/outside-link");
  // A link named package.json is a sibling name for markers.
  tree.dir("root/via-link/node_modules");
  // The marker beside node_modules is itself a link, yet root/via-link/node_modules is still
  // expected as a candidate.
  tree.link(tree.path("outside/proj/package.json"),
            "root/via-link/package.json");

  WalkRun run;
  WalkOutcome out = run.walk({tree.path("root")});
  const std::map<std::string, std::string> expected = {
      {tree.path("root/web/node_modules"), "node_modules"},
      {tree.path("root/rust/target"), "cargo-target"},
      {tree.path("root/deep/a/b/c/node_modules"), "node_modules"},
      {tree.path("root/py2/.venv"), "python-venv"},
      {tree.path("root/site/.next"), "next"},
      {tree.path("root/Library/p/node_modules"), "node_modules"},
      {tree.path("root/Music/p/node_modules"), "node_modules"},
      {tree.path("root/via-link/node_modules"), "node_modules"},
  };
  EXPECT_EQ(out.candidates, expected);
  // The reporter's found count is checked as well, because the map would hide a folder recorded
  // twice.
  EXPECT_EQ(out.found, expected.size());
  EXPECT_EQ(out.unreadable_count, 0u);
  EXPECT_TRUE(out.unreadable.empty());
}

TEST(WalkTest, HomeLevelNamesAreSkippedOnlyInHome) {
  TempTree tree;
  const std::vector<std::string> skipped = {"snap",
                                            "Music",
                                            "Movies",
                                            "Photos",
                                            "Public",
                                            "Library",
                                            "Dropbox",
                                            "AppData",
                                            "Pictures",
                                            "OrbStack",
                                            "OneDrive",
                                            "Parallels",
                                            "Applications",
                                            "Google Drive",
                                            "VirtualBox VMs",
                                            "Creative Cloud Files",
                                            "iCloud Drive (Archive)",
                                            "OneDrive - Contoso",
                                            "OneDriveX",
                                            "Dropbox (Personal)"};
  // Close misses of the skipped names: lower case, an extra character after Dropbox, and OneDrive
  // preceded by other text.
  const std::vector<std::string> walked = {"library", "Dropbox2", "code",
                                           "Dropbox(", "MyOneDrive"};
  for (const auto& name : skipped) node_project(tree, "home/" + name + "/p");
  for (const auto& name : walked) node_project(tree, "home/" + name + "/p");
  node_project(tree, "home/code/Library/p");  // below home: walked

  WalkRun run;
  // The trailing slashes still match the listed home folder, since home is compared by its
  // components.
  run.home = tree.path("home") + "//";  // compared as a path
  WalkOutcome out = run.walk({tree.path("home")});
  for (const auto& name : skipped) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(
        out.candidates.contains(tree.path("home/" + name + "/p/node_modules")));
  }
  for (const auto& name : walked) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(
        out.candidates.contains(tree.path("home/" + name + "/p/node_modules")));
  }
  EXPECT_TRUE(
      out.candidates.contains(tree.path("home/code/Library/p/node_modules")));

  // The same tree walked with another home: nothing is skipped.
  WalkRun elsewhere;
  // With the default home nothing is home-level: 20 skipped names, 5 walked names and code/Library
  // give 26 candidates.
  EXPECT_EQ(elsewhere.walk({tree.path("home")}).candidates.size(),
            skipped.size() + walked.size() + 1);
}

// The root is depth 0, so d14 is depth 14 and still listed, while d15 is only seen as a subfolder
// name; 15 folders are listed in all.
TEST(WalkTest, DepthLimitListsFourteenLevels) {
  TempTree tree;
  std::string rel = "root";
  for (int depth = 1; depth <= 14; ++depth) rel += "/d" + std::to_string(depth);
  // d14 is listed: its node_modules, 15 levels down, is a candidate.
  tree.file(rel + "/package.json");
  tree.dir(rel + "/node_modules");
  // d15 is matched as a subfolder but never listed.
  node_project(tree, rel + "/d15");

  WalkRun run;
  WalkOutcome out = run.walk({tree.path("root")});
  EXPECT_EQ(out.candidates,
            (std::map<std::string, std::string>{
                {tree.path(rel + "/node_modules"), "node_modules"}}));
  EXPECT_EQ(out.folders, 15u);  // the root and d1 to d14
}

// The expected result shows that target, which holds a protected folder, is walked and not
// recorded, while nothing is found in root/cache or below root/parent/cache2/inner.
TEST(WalkTest, ProtectedPaths) {
  TempTree tree;
  tree.file("root/app/Cargo.toml");
  node_project(tree, "root/app/target/other");  // target is walked
  tree.dir("root/app/target/cache/deep");
  node_project(tree, "root/cache/inner");  // the protected folder itself
  node_project(tree, "root/parent/cache2/inner");  // above a protected one

  WalkRun run;
  run.protected_paths = {tree.path("root/app/target/cache/deep"),
                         tree.path("root/cache"),
                         tree.path("root/parent/cache2/inner")};
  WalkOutcome out = run.walk({tree.path("root")});
  EXPECT_EQ(
      out.candidates,
      (std::map<std::string, std::string>{
          {tree.path("root/app/target/other/node_modules"), "node_modules"}}));
}

TEST(WalkTest, CandidateThatIsItselfProtectedIsNone) {
  TempTree tree;
  node_project(tree, "root/app");
  node_project(tree, "root/app2");
  WalkRun run;
  // The trailing slash still matches app/node_modules, which is left out, while app2's is
  // recorded.
  run.protected_paths = {tree.path("root/app/node_modules/")};
  WalkOutcome out = run.walk({tree.path("root")});
  EXPECT_EQ(out.candidates,
            (std::map<std::string, std::string>{
                {tree.path("root/app2/node_modules"), "node_modules"}}));
}

TEST(WalkTest, CancelBeforeTheWalkListsNothing) {
  TempTree tree;
  node_project(tree, "root/app");
  WalkRun run;
  run.cancel = true;
  // Once cancelled, even the missing root is neither listed nor counted as unreadable.
  WalkOutcome out = run.walk({tree.path("root"), tree.path("missing")});
  EXPECT_EQ(out.folders, 0u);
  EXPECT_TRUE(out.candidates.empty());
  EXPECT_EQ(out.unreadable_count, 0u);
}

TEST(WalkTest, CancelDuringTheWalkStopsNewListings) {
  TempTree tree;
  node_project(tree, "root");
  node_project(tree, "root/app");
  for (int i = 0; i < 20; ++i) {
    node_project(tree, "root/sub" + std::to_string(i) + "/p");
  }
  WalkRun run;
  // Every report passes the throttle; the first one, made after the root
  // was listed, cancels the scan.
  auto ticks = std::make_shared<std::atomic<int64_t>>(0);
  run.clock = [ticks] {
    // Each call returns a time one second past the last, starting at 10 s, so the throttle never
    // holds a report back.
    return std::chrono::steady_clock::time_point(std::chrono::seconds(
        ticks->fetch_add(1, std::memory_order_relaxed) + 10));
  };
  run.callback = [&run](const ScanProgress& p) {
    if (p.folders > 0) run.cancel.store(true);
  };
  WalkOutcome out = run.walk({tree.path("root")});
  // Only the root was listed; its 22 subfolders were spawned but each task read the cancel flag
  // first and stopped.
  EXPECT_EQ(out.folders, 1u);
  // The root's own subfolders were still matched.
  EXPECT_EQ(out.candidates,
            (std::map<std::string, std::string>{
                {tree.path("root/node_modules"), "node_modules"}}));
}

TEST(WalkTest, MissingRootIsUnreadable) {
  TempTree tree;
  WalkRun run;
  // A path that does not exist and a regular file are both unreadable roots, listed in the order
  // given; neither counts as a listed folder.
  WalkOutcome out = run.walk({tree.path("missing"), tree.file("a-file")});
  EXPECT_EQ(out.unreadable_count, 2u);
  EXPECT_EQ(out.unreadable,
            (std::vector<Path>{tree.path("missing"), tree.path("a-file")}));
  EXPECT_EQ(out.folders, 0u);
}

// Runs the walk as nobody over a tree handed to nobody, and brings back the
// unreadable count, then one listed path per line.
std::string walk_as_nobody(const std::vector<Path>& roots) {
  // Run in a child process, as dropping to nobody changes the credentials of the whole process;
  // "no-drop" as the first line fails the caller's count check.
  test::ChildResult child = test::run_in_child([&] {
    if (!test::drop_to_nobody()) return std::string("no-drop");
    WalkRun run;
    WalkOutcome out = run.walk(roots);
    std::string text = std::to_string(out.unreadable_count) + "\n";
    for (const Path& p : out.unreadable) text += p + "\n";
    return text;
  });
  EXPECT_EQ(child.code, 0);
  return child.out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// 250 folders fail to list, but only the first 200 are named (kMaxUnreadableListed): the count
// line plus 200 paths make 201 lines. Which 200 depends on thread timing, so only their prefix is
// checked.
TEST(WalkTest, UnreadableFoldersAreCountedAndTheFirst200Listed) {
  TempTree tree;
  for (int i = 0; i < 250; ++i) tree.dir("root/locked" + std::to_string(i));
  node_project(tree, "root/open");
  // The tree is handed to nobody before the chmod calls, so that the locked folders are the only
  // ones nobody cannot list.
  tree.give_to_nobody();
  for (int i = 0; i < 250; ++i) {
    chmod(tree.path("root/locked" + std::to_string(i)).c_str(), 0);
  }
  std::vector<std::string> lines =
      lines_of(walk_as_nobody({tree.path("root")}));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "250");
  EXPECT_EQ(lines.size(), 201u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with(tree.path("root/locked"))) << lines[i];
  }
}

TEST(WalkTest, UnreadableRootAndNonUtf8Folder) {
  TempTree tree;
  tree.dir("locked-root");
  tree.dir("root/caf\xe9");
  tree.dir("root/plain");
  tree.give_to_nobody();
  chmod(tree.path("locked-root").c_str(), 0);
  chmod(tree.path("root/caf\xe9").c_str(), 0);
  chmod(tree.path("root/plain").c_str(), 0);
  std::vector<std::string> lines =
      lines_of(walk_as_nobody({tree.path("locked-root"), tree.path("root")}));
  // Skips the count line, or nothing when the output is empty, and sorts the paths because
  // parallel listing fixes no order.
  std::vector<std::string> listed(
      lines.begin() + std::min<size_t>(1, lines.size()), lines.end());
  std::sort(listed.begin(), listed.end());
  ASSERT_FALSE(lines.empty());
  // The folder whose name is not UTF-8 counts but is not named.
  EXPECT_EQ(lines[0], "3");
  EXPECT_EQ(listed, (std::vector<std::string>{tree.path("locked-root"),
                                              tree.path("root/plain")}));
}

TEST(WalkTest, NameTables) {
  // Hidden names (even "." alone), node_modules, __pycache__ and names ending in .app or the three
  // library suffixes are always skipped; ".app" counts as ending in .app.
  for (std::string_view name :
       {".git", ".", "node_modules", "__pycache__", "X.app", ".app",
        "a.photoslibrary", "a.musiclibrary", "a.tvlibrary"}) {
    EXPECT_TRUE(is_always_skipped_name(name)) << name;
  }
  for (std::string_view name :
       {"node_modules2", "app", "X.apps", "a.photolibrary", "src"}) {
    EXPECT_FALSE(is_always_skipped_name(name)) << name;
  }
  // Home-level names are matched exactly and case-sensitively: no lower case, no other suffix, no
  // trailing blank.
  EXPECT_FALSE(is_home_level_name("music"));
  EXPECT_FALSE(is_home_level_name("Dropbox(x)"));
  EXPECT_FALSE(is_home_level_name("Library "));
}

}  // namespace
}  // namespace vantrel
