/*
 * Tests the project rule table and its use. It covers name and beside-marker matching over a case
 * table, the table's size and its first and last rows, inside markers on a real temporary tree,
 * sibling listing, and the item built for a candidate. Inside markers are checked both by path and
 * through an open parent descriptor, and the two results must agree. The item tests run real git
 * in a fixture whose environment SetUp pins down. Some then change PATH so that git is missing or
 * killed, and check that neither case ever counts as ignored.
 */
#include "scan/project_rules.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

using test::TempTree;

// The folder path lies under "/nonexistent", so no inside marker can hold and only the given
// siblings decide. python-venv can therefore never match through this helper. No match comes back
// as "".
std::string matched_id(std::string_view name,
                       const std::vector<std::string>& siblings) {
  const ProjectRule* rule = match_project_rule(
      name, "/nonexistent/project/" + std::string(name), siblings);
  return rule == nullptr ? "" : std::string(rule->id);
}

struct NameCase {
  std::string name;
  std::vector<std::string> siblings;
  std::string id;  // "" for no match
};

TEST(ProjectRulesTest, MatchesByNameAndSiblingMarkers) {
  // The cases cover row order ("target" beside pom.xml and Cargo.toml gives cargo-target) and case
  // sensitivity of names and markers ("Node_modules", "package.JSON", "pods"). They also cover
  // extension edge cases (".csproj", "csproj", "App.csproj.user", "Appcsproj") and the prefix
  // pattern's need for at least one character after "cmake-build-".
  const std::vector<NameCase> cases = {
      {"node_modules", {"package.json"}, "node_modules"},
      {"node_modules", {"README.md"}, ""},
      {"node_modules", {}, ""},
      {"Node_modules", {"package.json"}, ""},
      {"node_modules", {"package.JSON"}, ""},
      {"target", {"Cargo.toml"}, "cargo-target"},
      {"target", {"pom.xml"}, "maven-target"},
      {"target", {"pom.xml", "Cargo.toml"}, "cargo-target"},
      {"target", {"build.gradle"}, ""},
      {".tox", {"tox.ini"}, "python-tox"},
      {".nox", {"noxfile.py"}, "python-tox"},
      {".tox", {"pyproject.toml"}, "python-tox"},
      {".nox", {"setup.py"}, "python-tox"},
      {".next", {"package.json"}, "next"},
      {".nuxt", {"package.json"}, "nuxt"},
      {".svelte-kit", {"package.json"}, "svelte-kit"},
      {".turbo", {"package.json"}, "turbo"},
      {".turbo", {"turbo.json"}, "turbo"},
      {".parcel-cache", {"package.json"}, "parcel"},
      {".angular", {"angular.json"}, "angular"},
      {".angular", {"package.json"}, ""},
      {".docusaurus", {"package.json"}, "docusaurus"},
      {"Pods", {"Podfile"}, "pods"},
      {"pods", {"Podfile"}, ""},
      {".gradle", {"build.gradle"}, "gradle-project"},
      {".gradle", {"build.gradle.kts"}, "gradle-project"},
      {".gradle", {"settings.gradle"}, "gradle-project"},
      {".gradle", {"settings.gradle.kts"}, "gradle-project"},
      {".gradle", {"gradlew"}, "gradle-project"},
      {"build", {"build.gradle"}, "gradle-build"},
      {"build", {"settings.gradle.kts"}, "gradle-build"},
      {"build", {"gradlew"}, ""},
      {"build", {"pubspec.yaml"}, "flutter-build"},
      {"build", {"pubspec.yaml", "build.gradle"}, "gradle-build"},
      {"build", {"CMakeLists.txt"}, ""},
      {".dart_tool", {"pubspec.yaml"}, "dart-tool"},
      {"bin", {"App.csproj"}, "dotnet"},
      {"obj", {"Lib.fsproj"}, "dotnet"},
      {"bin", {"Old.vbproj"}, "dotnet"},
      {"bin", {"my.app.csproj"}, "dotnet"},
      {"bin", {".csproj"}, ""},
      {"bin", {"csproj"}, ""},
      {"bin", {"App.csproj.user"}, ""},
      {"bin", {"Appcsproj"}, ""},
      {"_build", {"mix.exs"}, "elixir"},
      {"deps", {"mix.exs"}, "elixir"},
      {".stack-work", {"stack.yaml"}, "stack"},
      {"dist-newstyle", {"cabal.project"}, "cabal"},
      {"dist-newstyle", {"pkg.cabal"}, "cabal"},
      {"dist-newstyle", {".cabal"}, ""},
      {".zig-cache", {"build.zig"}, "zig"},
      {"zig-cache", {"build.zig"}, "zig"},
      {"zig-out", {"build.zig"}, "zig"},
      {".terraform", {"main.tf"}, "terraform"},
      {".terraform", {".tf"}, ""},
      {"vendor", {"composer.json"}, "composer"},
      {"vendor", {"go.mod"}, ""},
      {"elm-stuff", {"elm.json"}, "elm"},
      {".build", {"Package.swift"}, "swiftpm"},
      {"cmake-build-debug", {"CMakeLists.txt"}, "cmake-clion"},
      {"cmake-build-x", {"CMakeLists.txt"}, "cmake-clion"},
      {"cmake-build-", {"CMakeLists.txt"}, ""},
      {"cmake-build-debug", {"Makefile"}, ""},
      {"cmake-build", {"CMakeLists.txt"}, ""},
      {"xcmake-build-debug", {"CMakeLists.txt"}, ""},
      {"src", {"package.json", "Cargo.toml"}, ""},
  };
  // Each failure is labelled with its name and sibling list, since one test body checks every
  // case.
  for (const NameCase& c : cases) {
    std::string siblings;
    for (const auto& s : c.siblings) siblings += s + " ";
    SCOPED_TRACE(c.name + " beside [" + siblings + "]");
    EXPECT_EQ(matched_id(c.name, c.siblings), c.id);
  }
}

// Collecting ids into a set removes duplicates, so a size of 27 proves every row has its own id.
// The checks on rows 0 and 26 pin both ends of the order.
TEST(ProjectRulesTest, TableHas27DistinctRows) {
  std::set<std::string_view> ids;
  for (const ProjectRule& rule : project_rules()) ids.insert(rule.id);
  EXPECT_EQ(ids.size(), 27u);
  EXPECT_TRUE(ids.contains("python-venv"));
  EXPECT_EQ(project_rules()[0].id, "node_modules");
  EXPECT_EQ(project_rules()[26].id, "cmake-clion");
}

// `inside` markers look at the file system, following links to the marker.
TEST(ProjectRulesTest, InsideMarkerFollowsLinksToRegularFiles) {
  // Folders a to g each test one case. The marker is a regular file, a link to a file, a link to a
  // folder, a dangling link, a folder, a file beside rather than inside, and a folder whose name
  // is not in the rule.
  TempTree tree;
  tree.file("real.cfg");
  tree.dir("folder.cfg");
  tree.file("a/.venv/pyvenv.cfg");
  tree.dir("b/venv");
  tree.link(tree.path("real.cfg"), "b/venv/pyvenv.cfg");
  tree.dir("c/env");
  tree.link(tree.path("folder.cfg"), "c/env/pyvenv.cfg");
  tree.dir("d/.virtualenv");
  tree.link(tree.path("missing.cfg"), "d/.virtualenv/pyvenv.cfg");
  // Creating this path as a folder makes pyvenv.cfg itself a folder, so S_ISREG must reject it.
  tree.dir("e/virtualenv/pyvenv.cfg");
  tree.dir("f/.venv");
  tree.file("f/pyvenv.cfg");
  tree.dir("g/venv2");
  tree.file("g/venv2/pyvenv.cfg");

  struct InsideCase {
    std::string rel;
    std::string id;
  };
  const std::vector<InsideCase> cases = {
      {"a/.venv", "python-venv"},  // regular file
      {"b/venv", "python-venv"},   // link to a regular file
      {"c/env", ""},               // link to a folder
      {"d/.virtualenv", ""},       // dangling link
      {"e/virtualenv", ""},        // a folder of that name
      {"f/.venv", ""},             // beside, not inside
      {"g/venv2", ""},             // name not in the rule
  };
  for (const InsideCase& c : cases) {
    SCOPED_TRACE(c.rel);
    std::string folder = tree.path(c.rel);
    std::string name(path_file_name(folder));
    // Empty siblings: only the inside marker can make this match.
    const ProjectRule* by_path = match_project_rule(name, folder, {});
    EXPECT_EQ(by_path ? std::string(by_path->id) : "", c.id);
    // The walk passes the open parent folder instead of the path.
    int parent =
        open(path_parent(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent, 0);
    // The path given is one that does not exist, plus an unrelated sibling. Only a lookup through
    // the parent descriptor can find the marker, so agreement with the by-path result shows the
    // descriptor is used.
    const ProjectRule* by_fd =
        match_project_rule(name, "/elsewhere/" + name, {"x"}, parent);
    close(parent);
    EXPECT_EQ(by_fd ? std::string(by_fd->id) : "", c.id);
  }
}

TEST(ProjectRulesTest, SiblingFileNamesTakeNonFoldersWithValidNames) {
  // The tree mixes a regular file and a folder with links to a folder, to a file and to nothing.
  // It also has a FIFO and a file name containing a byte that is not valid UTF-8.
  TempTree tree;
  tree.file("proj/package.json");
  tree.dir("proj/src");
  tree.dir("elsewhere");
  tree.link(tree.path("elsewhere"), "proj/linked-dir");
  tree.link(tree.path("proj/package.json"), "proj/linked-file");
  tree.link(tree.path("gone"), "proj/dangling");
  tree.file("proj/caf\xe9.txt");
  mkfifo(tree.path("proj/fifo").c_str(), 0644);

  std::vector<std::string> names = sibling_file_names(tree.path("proj"));
  // Listing order follows the directory, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  // The src folder and the invalid name are dropped. All three links and the FIFO are kept, since
  // none has a folder type of its own.
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "fifo", "linked-dir",
                                             "linked-file", "package.json"}));
  // A missing path and a regular file both yield an empty list rather than an error.
  EXPECT_TRUE(sibling_file_names(tree.path("missing")).empty());
  EXPECT_TRUE(sibling_file_names(tree.path("proj/package.json")).empty());
  // A link to a folder is not listed through.
  EXPECT_TRUE(sibling_file_names(tree.path("proj/linked-dir")).empty());
}

// Aborts on an unknown id, so a mistyped id stops the test binary instead of handing project_item
// a null rule.
const ProjectRule& rule_by_id(std::string_view id) {
  for (const ProjectRule& rule : project_rules()) {
    if (rule.id == id) return rule;
  }
  std::abort();
}

// Real git against a fixture: a repository that ignores the candidate, one
// that does not, a folder outside any repository, and no git at all.
class ProjectItemTest : public ::testing::Test {
 protected:
  // HOME and XDG_CONFIG_HOME point into the temporary tree, so git reads no global configuration
  // or ignore file from the machine. GIT_CONFIG_NOSYSTEM skips the system file. Clearing GIT_DIR
  // and GIT_WORK_TREE makes git find repositories only by the fixture's folders.
  void SetUp() override {
    // git must not read the machine's own configuration or ignore files.
    setenv("HOME", tree_.dir("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tree_.dir("home/.config").c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    unsetenv("GIT_DIR");
    unsetenv("GIT_WORK_TREE");
  }

  // The folder path goes to the shell in single quotes. The .gitignore file is written only when
  // its text is non-empty.
  void git_init(const std::string& rel, const std::string& gitignore) {
    std::string dir = tree_.dir(rel);
    std::string cmd = "git init -q '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    if (!gitignore.empty()) {
      int fd = open(path_join(dir, ".gitignore").c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      // Comparing against the full size makes a short write fail the test.
      ASSERT_EQ(write(fd, gitignore.data(), gitignore.size()),
                static_cast<ssize_t>(gitignore.size()));
      close(fd);
    }
  }

  // tree_.dir creates the candidate folder, so git checks a real path. Home is the tree's "home"
  // folder.
  PendingItem item_for(const std::string& rel, std::string_view rule) {
    ProjectCandidate candidate{tree_.dir(rel), &rule_by_id(rule)};
    return project_item(candidate, tree_.path("home"));
  }

  TempTree tree_;
};

// The expected texts equal what not_ignored_note and generic_name_note build for "Pods" and
// "build".
const std::string kPodsNote =
    "This Pods folder isn't in .gitignore, so it may contain files you "
    "wrote. Check before removing.";
const std::string kBuildIgnoreNote =
    "This build folder isn't in .gitignore, so it may contain files you "
    "wrote. Check before removing.";
const std::string kBuildGenericNote =
    "\"build\" is a generic name and this project isn't in a git "
    "repository, so Vantrel can't confirm it only holds build output. Check "
    "before removing.";

// node_modules has no git check, so no note appears and safety stays rebuild. Fields project_item
// never sets (bytes, files, last_used, in_use, orphaned, known_last_used) must keep their
// defaults.
TEST_F(ProjectItemTest, BuildsTheItemOfTheCandidate) {
  PendingItem p = item_for("home/code/app/node_modules", "node_modules");
  const std::string folder = tree_.path("home/code/app/node_modules");
  EXPECT_EQ(p.item.id, folder);
  EXPECT_EQ(p.item.group, Group::kProjects);
  EXPECT_EQ(p.item.kind, "node_modules");
  EXPECT_EQ(p.item.title, "app");
  EXPECT_EQ(p.item.subtitle, "Node.js dependencies");
  EXPECT_EQ(p.item.path, folder);
  EXPECT_EQ(p.item.bytes, 0u);
  EXPECT_EQ(p.item.files, 0u);
  EXPECT_FALSE(p.item.last_used.has_value());
  EXPECT_EQ(p.item.safety, Safety::kRebuild);
  EXPECT_EQ(p.item.restore, "Run npm install (or yarn / pnpm install).");
  EXPECT_TRUE(p.item.notes.empty());
  EXPECT_FALSE(p.item.in_use);
  EXPECT_FALSE(p.item.orphaned);
  EXPECT_EQ(p.item.action, Action(Remove{{folder}}));
  EXPECT_EQ(p.measure_path, folder);
  EXPECT_EQ(p.project_dir, tree_.path("home/code/app"));
  EXPECT_FALSE(p.known_last_used.has_value());
}

// The home "/home/ana" is passed only for display; no such folder is needed. The second candidate
// shows id and title with the replacement character's bytes, while path keeps the original byte.
TEST_F(ProjectItemTest, TextsOfOddPaths) {
  ProjectCandidate at_top{"/node_modules", &rule_by_id("node_modules")};
  EXPECT_EQ(project_item(at_top, "/home/ana").item.title, "/");

  ProjectCandidate invalid{"/x/caf\xe9/node_modules",
                           &rule_by_id("node_modules")};
  PendingItem p = project_item(invalid, "/home/ana");
  EXPECT_EQ(p.item.id, "/x/caf\xEF\xBF\xBD/node_modules");
  EXPECT_EQ(p.item.title, "caf\xEF\xBF\xBD");
  EXPECT_EQ(p.item.path, "/x/caf\xe9/node_modules");
}

// Outside any repository, the ignored-in-repository rule gives no note. The generic-name rule
// gives the generic note and review safety.
TEST_F(ProjectItemTest, OutsideAnyRepository) {
  PendingItem pods = item_for("plain/ios/Pods", "pods");
  EXPECT_TRUE(pods.item.notes.empty());
  EXPECT_EQ(pods.item.safety, Safety::kRebuild);

  PendingItem build = item_for("plain/flutter/build", "flutter-build");
  EXPECT_EQ(build.item.notes, std::vector<std::string>{kBuildGenericNote});
  EXPECT_EQ(build.item.safety, Safety::kReview);
}

TEST_F(ProjectItemTest, RepositoryThatIgnoresTheFolder) {
  // .gitignore lists both folders, so git check-ignore exits 0 and neither item gets a note.
  git_init("repo", "build/\nPods/\n");
  PendingItem build = item_for("repo/app/build", "flutter-build");
  EXPECT_TRUE(build.item.notes.empty());
  EXPECT_EQ(build.item.safety, Safety::kRebuild);
  PendingItem pods = item_for("repo/ios/Pods", "pods");
  EXPECT_TRUE(pods.item.notes.empty());
}

TEST_F(ProjectItemTest, RepositoryThatDoesNotIgnoreTheFolder) {
  // Only *.log is ignored, so both git-checked rules get the not-ignored note. The node_modules
  // item, whose rule has no check, gets none.
  git_init("repo", "*.log\n");
  PendingItem pods = item_for("repo/ios/Pods", "pods");
  EXPECT_EQ(pods.item.notes, std::vector<std::string>{kPodsNote});
  EXPECT_EQ(pods.item.safety, Safety::kReview);
  PendingItem build = item_for("repo/build", "gradle-build");
  EXPECT_EQ(build.item.notes, std::vector<std::string>{kBuildIgnoreNote});
  // Rules without a repository test get no note inside a repository.
  PendingItem modules = item_for("repo/web/node_modules", "node_modules");
  EXPECT_TRUE(modules.item.notes.empty());
  EXPECT_EQ(modules.item.safety, Safety::kRebuild);
}

TEST_F(ProjectItemTest, GitMissingNeverCountsAsIgnored) {
  git_init("repo", "build/\nPods/\n");
  // An empty folder as PATH means git cannot be started. The repository is still found, since the
  // not-ignored note appears only when a git root exists. The failed run counts as not ignored
  // despite .gitignore listing both folders.
  setenv("PATH", tree_.dir("empty-bin").c_str(), 1);
  PendingItem build = item_for("repo/app/build", "flutter-build");
  EXPECT_EQ(build.item.notes, std::vector<std::string>{kBuildIgnoreNote});
  EXPECT_EQ(build.item.safety, Safety::kReview);
  PendingItem pods = item_for("repo/ios/Pods", "pods");
  EXPECT_EQ(pods.item.notes, std::vector<std::string>{kPodsNote});
  // Outside a repository git is not asked, so the note stays the generic one.
  PendingItem outside = item_for("plain/build", "flutter-build");
  EXPECT_EQ(outside.item.notes, std::vector<std::string>{kBuildGenericNote});
}

// The fake git sends SIGKILL to itself, so it never exits normally. Although .gitignore lists
// build/, the folder counts as not ignored.
TEST_F(ProjectItemTest, FailingGitIsNoAnswer) {
  git_init("repo", "build/\n");
  std::string bin = tree_.dir("fake-bin");
  std::string fake = path_join(bin, "git");
  int fd = open(fake.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  ASSERT_GE(fd, 0);
  const std::string script = "#!/bin/sh\nkill -9 $$\n";
  ASSERT_EQ(write(fd, script.data(), script.size()),
            static_cast<ssize_t>(script.size()));
  close(fd);
  setenv("PATH", bin.c_str(), 1);
  PendingItem build = item_for("repo/app/build", "flutter-build");
  EXPECT_EQ(build.item.notes, std::vector<std::string>{kBuildIgnoreNote});
}

}  // namespace
}  // namespace vantrel
