/*
 * Tests measure_dir and measure_item against real temporary trees. Each test builds folders,
 * files, symbolic and hard links with chosen modification times through the MeasureTest helpers.
 * It then compares the result with the allocated blocks that lstat reports for each entry. The
 * checks pin down the rules measure_dir keeps: every directory's own blocks are added, links are
 * never followed, a hard-linked file is counted once per call, times before 1970 are ignored, a
 * missing path is one unreadable and a set cancel flag gives zeros. The measure_item tests add the
 * note order, the progress count and how last use is chosen from the project folder and its
 * nearest git repository.
 */
#include "scan/measure.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/paths.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

// measure_item appends these texts after any notes the phase already set, as
// NotesComeAfterThePhasesNotesInOrder checks.
constexpr const char* kUnreadableNote =
    "Some files inside couldn't be read, so the size may be higher.";
constexpr const char* kHardLinkNote =
    "Some files are hard-linked elsewhere (e.g. a pnpm store), so less space "
    "may be freed.";

// Read once at start; LastUseTest sets times relative to it, so "yesterday" and "a year ago" hold
// whenever the tests run.
const int64_t kNow = static_cast<int64_t>(std::time(nullptr));
const int64_t kYesterday = kNow - 86400;
const int64_t kYearAgo = kNow - 365 * 86400;

class MeasureTest : public ::testing::Test {
 protected:
  Path at(const std::string& rel) const { return path_join(root_, rel); }

  void dir(const std::string& rel) {
    // A fatal assertion in a helper only leaves the helper, so the test goes on and later checks
    // may fail as well.
    ASSERT_EQ(mkdir(at(rel).c_str(), 0755), 0) << rel;
  }
  void file(const std::string& rel, std::size_t size = 10) {
    // Writes `size` bytes of 'x'; a size of 0 leaves an empty file.
    std::ofstream(at(rel)) << std::string(size, 'x');
  }
  void link(const std::string& target, const std::string& rel) {
    ASSERT_EQ(symlink(target.c_str(), at(rel).c_str()), 0) << rel;
  }
  void set_mtime(const std::string& rel, int64_t secs) {
    // Sets access and modification time alike; AT_SYMLINK_NOFOLLOW changes a link's own times,
    // which MeasuredPathThatIsALinkIsOneFile relies on.
    timespec times[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at(rel).c_str(), times, AT_SYMLINK_NOFOLLOW),
              0)
        << rel;
  }
  // What the file status gives for one entry, links not followed.
  uint64_t bytes_of(const std::string& rel) const {
    struct stat st;
    EXPECT_EQ(lstat(at(rel).c_str(), &st), 0) << rel;
    // st_blocks counts 512-byte units, so this is the allocated size, not the length: 16 blocks
    // give 8192 bytes.
    return static_cast<uint64_t>(st.st_blocks) * 512;
  }

  test::TempTree tree_;
  // Declared after tree_ so the tree exists when its root is read.
  const Path root_ = tree_.root();
  std::atomic<bool> cancel_{false};
};

// An empty folder still has blocks of its own, and its own time becomes the newest.
TEST_F(MeasureTest, EmptyFolder) {
  dir("empty");
  set_mtime("empty", 1'600'000'000);
  DirUsage u = measure_dir(at("empty"), cancel_);
  EXPECT_EQ(u.files, 0u);
  EXPECT_EQ(u.bytes, bytes_of("empty"));
  EXPECT_GT(u.bytes, 0u);
  EXPECT_EQ(u.newest, 1'600'000'000);
  EXPECT_EQ(u.unreadable, 0u);
  EXPECT_FALSE(u.hard_links);
}

// Three regular files under three folders: files counts only the non-folders while bytes adds all
// six entries. The newest time, 1'700'000'000, belongs to the folder t/a/b, so folder times count.
TEST_F(MeasureTest, TreeSumsEveryEntryAndTakesTheNewestTime) {
  dir("t");
  dir("t/a");
  dir("t/a/b");
  file("t/one", 5000);
  file("t/a/two", 70000);
  file("t/a/b/three", 0);
  for (const char* rel : {"t", "t/a", "t/one", "t/a/two", "t/a/b/three"}) {
    set_mtime(rel, 1'500'000'000);
  }
  set_mtime("t/a/b", 1'700'000'000);
  DirUsage u = measure_dir(at("t"), cancel_);
  EXPECT_EQ(u.files, 3u);
  EXPECT_EQ(u.bytes, bytes_of("t") + bytes_of("t/a") + bytes_of("t/a/b") +
                         bytes_of("t/one") + bytes_of("t/a/two") +
                         bytes_of("t/a/b/three"));
  EXPECT_EQ(u.newest, 1'700'000'000);
  EXPECT_EQ(u.unreadable, 0u);
}

// The link is one file with its own small blocks; the 1 MiB behind it is not reached, hence bytes
// below 1 << 20.
TEST_F(MeasureTest, LinkToABigFolderIsOneFile) {
  dir("big");
  file("big/data", 1 << 20);
  dir("m");
  link(at("big"), "m/to-big");
  DirUsage u = measure_dir(at("m"), cancel_);
  EXPECT_EQ(u.files, 1u);
  EXPECT_EQ(u.bytes, bytes_of("m") + bytes_of("m/to-big"));
  EXPECT_LT(u.bytes, 1u << 20);
}

// Even the measured path itself is not followed; its newest time is the link's own, set without
// following.
TEST_F(MeasureTest, MeasuredPathThatIsALinkIsOneFile) {
  dir("big");
  file("big/data", 1 << 20);
  link(at("big"), "link");
  set_mtime("link", 1'400'000'000);
  DirUsage u = measure_dir(at("link"), cancel_);
  EXPECT_EQ(u.files, 1u);
  EXPECT_EQ(u.bytes, bytes_of("link"));
  EXPECT_EQ(u.newest, 1'400'000'000);
}

// Two names of one inode: one file, its blocks once, and hard_links set.
TEST_F(MeasureTest, HardLinksInsideAreCountedOnce) {
  dir("h");
  file("h/a", 40000);
  ASSERT_EQ(::link(at("h/a").c_str(), at("h/b").c_str()), 0);
  DirUsage u = measure_dir(at("h"), cancel_);
  EXPECT_EQ(u.files, 1u);
  EXPECT_EQ(u.bytes, bytes_of("h") + bytes_of("h/a"));
  EXPECT_TRUE(u.hard_links);
}

// The flag is set although the second name lies outside the measured folder.
TEST_F(MeasureTest, HardLinkWhoseOtherNameIsOutsideIsCounted) {
  dir("h");
  file("h/a", 40000);
  ASSERT_EQ(::link(at("h/a").c_str(), at("outside").c_str()), 0);
  DirUsage u = measure_dir(at("h"), cancel_);
  EXPECT_EQ(u.files, 1u);
  EXPECT_EQ(u.bytes, bytes_of("h") + bytes_of("h/a"));
  EXPECT_TRUE(u.hard_links);
  // Each call starts afresh: measuring again counts it again.
  EXPECT_EQ(measure_dir(at("h"), cancel_).bytes, u.bytes);
}

// Times of -100 and -50 leave newest empty; once the folder gets 1'000, that time is taken.
TEST_F(MeasureTest, TimesBefore1970AreNotCounted) {
  dir("old");
  file("old/f");
  set_mtime("old/f", -100);
  set_mtime("old", -50);
  DirUsage u = measure_dir(at("old"), cancel_);
  EXPECT_EQ(u.files, 1u);
  EXPECT_EQ(u.newest, std::nullopt);

  set_mtime("old", 1'000);
  EXPECT_EQ(measure_dir(at("old"), cancel_).newest, 1'000);
}

// A path that cannot be opened gives zeros and one unreadable.
TEST_F(MeasureTest, MissingFolderIsUnreadable) {
  DirUsage u = measure_dir(at("missing"), cancel_);
  EXPECT_EQ(u.bytes, 0u);
  EXPECT_EQ(u.files, 0u);
  EXPECT_EQ(u.unreadable, 1u);
  EXPECT_EQ(u.newest, std::nullopt);
}

// A cancel set beforehand also keeps the path from being counted as unreadable.
TEST_F(MeasureTest, CancelBeforeMeasuringGivesNothing) {
  dir("c");
  file("c/f", 9000);
  cancel_ = true;
  DirUsage u = measure_dir(at("c"), cancel_);
  EXPECT_EQ(u.bytes, 0u);
  EXPECT_EQ(u.files, 0u);
  EXPECT_EQ(u.unreadable, 0u);
}

// Builds a chain `depth` folders deep under `base`, each level holding
// folders beside the one going deeper, so that a walk keeping a descriptor
// per waiting level would need one per level.
const std::string kLongName(64, 'd');

void build_deep_tree(const Path& base, int depth) {
  // Works only through descriptors with mkdirat and openat, because the full paths pass PATH_MAX.
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < depth; ++level) {
    for (const std::string& name :
         {std::string("a"), std::string("b"), kLongName, std::string("c")}) {
      ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    }
    // Each level gets exactly one file, b/f, so kDepth levels hold kDepth files.
    const int file = openat(fd, "b/f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    close(file);
    const int next =
        openat(fd, kLongName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The parent is closed before the check on `next`, so at most two descriptors are open and
    // none is left open if the check fails.
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  close(fd);
}

std::vector<std::string> names_in(int fd) {
  std::vector<std::string> names;
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate keeps
  // the caller's fd open; if it fails, the list is empty.
  if (DIR* d = fdopendir(dup(fd))) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

// Allocated bytes of a tree too deep for paths, one descriptor per level.
uint64_t tree_bytes_at(int parent, const char* name) {
  struct stat st;
  // An entry that cannot be read adds nothing; this reckons the expected total independently of
  // measure_dir.
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  uint64_t sum = static_cast<uint64_t>(st.st_blocks) * 512;
  if (!S_ISDIR(st.st_mode)) return sum;
  const int fd =
      openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  for (const std::string& n : names_in(fd)) sum += tree_bytes_at(fd, n.c_str());
  close(fd);
  return sum;
}

// Removes a tree too deep for path-based removal.
void remove_tree_at(int parent, const char* name) {
  const int fd =
      openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    for (const std::string& n : names_in(fd)) {
      // unlinkat without AT_REMOVEDIR fails on a folder, which is then emptied by recursion and
      // removed by the callee's own last step.
      if (unlinkat(fd, n.c_str(), 0) != 0) remove_tree_at(fd, n.c_str());
    }
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

TEST_F(MeasureTest, DeepTreeBeyondPathLimitWithFewDescriptors) {
  // 100 levels of 65 bytes: paths longer than PATH_MAX, and more levels
  // than the 64 descriptors allowed.
  constexpr int kDepth = 100;
  dir("deep");
  build_deep_tree(at("deep"), kDepth);
  const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Reckoned before the limit is lowered, since this walk holds one descriptor per level.
  const uint64_t want_bytes = tree_bytes_at(fd, "deep");

  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit low = limit;
  // Only the soft limit is lowered, so the old limit can be restored up to the unchanged hard
  // limit.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  DirUsage u = measure_dir(at("deep"), cancel_);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  EXPECT_EQ(u.unreadable, 0u);
  // One b/f per level; folders are not counted in files.
  EXPECT_EQ(u.files, static_cast<uint64_t>(kDepth));
  EXPECT_EQ(u.bytes, want_bytes);

  remove_tree_at(fd, "deep");
  close(fd);
}

// The item's id, path and removal target are the path; measure_path and project_dir stay empty, so
// each test opts in.
PendingItem pending_at(const Path& path) {
  PendingItem p;
  p.item.id = path;
  p.item.path = path;
  p.item.action = Remove{{path}};
  return p;
}

// Each member is declared after those it refers to, so the reporter and measure context see
// constructed members.
struct Context {
  std::atomic<bool> cancel{false};
  std::atomic<uint64_t> unreadable{0};
  std::vector<ScanProgress> reports;
  ProgressReporter reporter{
      [this](const ScanProgress& p) { reports.push_back(p); }};
  MeasureContext measure{cancel, unreadable, reporter};
};

// The measure replaces the phase's bytes and files, and last_used becomes the newest time inside,
// the file's 1'600'000'100. The single report already shows measured as 1.
TEST_F(MeasureTest, ItemTakesTheMeasureAndReportsIt) {
  dir("nm");
  file("nm/f", 30000);
  set_mtime("nm", 1'600'000'000);
  set_mtime("nm/f", 1'600'000'100);
  Context ctx;
  PendingItem p = pending_at(at("nm"));
  p.measure_path = at("nm");
  p.item.bytes = 1;  // replaced by the measure
  p.item.files = 99;
  Item item = measure_item(std::move(p), ctx.measure);
  EXPECT_EQ(item.bytes, bytes_of("nm") + bytes_of("nm/f"));
  EXPECT_EQ(item.files, 1u);
  EXPECT_TRUE(item.notes.empty());
  EXPECT_EQ(item.last_used, 1'600'000'100);
  EXPECT_EQ(ctx.unreadable.load(), 0u);
  EXPECT_EQ(ctx.reporter.measured.load(), 1u);
  ASSERT_EQ(ctx.reports.size(), 1u);
  EXPECT_EQ(ctx.reports[0].current, at("nm"));
  EXPECT_EQ(ctx.reports[0].measured, 1u);
}

// The unreadable counter counts items, not entries: the hard-linked second item adds a note but
// leaves the counter at 1.
TEST_F(MeasureTest, NotesComeAfterThePhasesNotesInOrder) {
  Context ctx;
  PendingItem p = pending_at(at("missing"));
  p.measure_path = at("missing");
  p.item.notes = {"phase note"};
  Item missing = measure_item(std::move(p), ctx.measure);
  EXPECT_EQ(missing.notes,
            (std::vector<std::string>{"phase note", kUnreadableNote}));
  EXPECT_EQ(missing.bytes, 0u);
  EXPECT_EQ(ctx.unreadable.load(), 1u);

  dir("h");
  file("h/a", 100);
  ASSERT_EQ(::link(at("h/a").c_str(), at("h/b").c_str()), 0);
  p = pending_at(at("h"));
  p.measure_path = at("h");
  p.item.notes = {"phase note"};
  Item linked = measure_item(std::move(p), ctx.measure);
  EXPECT_EQ(linked.notes,
            (std::vector<std::string>{"phase note", kHardLinkNote}));
  EXPECT_EQ(ctx.unreadable.load(), 1u);  // only the missing one
  EXPECT_EQ(ctx.reporter.measured.load(), 2u);
}

// Without measure_path, the phase's bytes and files are kept and known_last_used gives the last
// use; with neither, last_used is empty. The item is still counted as measured.
TEST_F(MeasureTest, ItemWithoutMeasurePathKeepsThePhasesFigures) {
  Context ctx;
  PendingItem p = pending_at("runtime:ABC");
  p.item.bytes = 5'000'000;
  p.item.files = 0;
  p.known_last_used = 1'234;
  Item item = measure_item(std::move(p), ctx.measure);
  EXPECT_EQ(item.bytes, 5'000'000u);
  EXPECT_EQ(item.files, 0u);
  EXPECT_TRUE(item.notes.empty());
  EXPECT_EQ(item.last_used, 1'234);
  EXPECT_EQ(ctx.reporter.measured.load(), 1u);

  p = pending_at("runtime:DEF");
  p.item.bytes = 7;
  EXPECT_EQ(measure_item(std::move(p), ctx.measure).last_used, std::nullopt);
}

// Cancelling replaces the phase's 42 with zeros and adds no note, yet the item still counts as
// measured.
TEST_F(MeasureTest, CancelledItemMeasuresZeroAndStillCounts) {
  dir("nm");
  file("nm/f", 30000);
  Context ctx;
  ctx.cancel = true;
  PendingItem p = pending_at(at("nm"));
  p.measure_path = at("nm");
  p.item.bytes = 42;
  Item item = measure_item(std::move(p), ctx.measure);
  EXPECT_EQ(item.bytes, 0u);
  EXPECT_EQ(item.files, 0u);
  EXPECT_TRUE(item.notes.empty());
  EXPECT_EQ(ctx.reporter.measured.load(), 1u);
}

// 77 wins over the folder's own fresh time.
TEST_F(MeasureTest, KnownLastUseWins) {
  dir("sim");
  Context ctx;
  PendingItem p = pending_at(at("sim"));
  p.measure_path = at("sim");
  p.known_last_used = 77;
  EXPECT_EQ(measure_item(std::move(p), ctx.measure).last_used, 77);
}

// A project folder `proj` whose every entry was last touched a year ago.
class LastUseTest : public MeasureTest {
 protected:
  // proj itself keeps its creation time; since results still come out at kYearAgo, the project
  // folder's own time is not read, only entries inside it.
  void SetUp() override {
    MeasureTest::SetUp();
    dir("proj");
    dir("proj/src");
    file("proj/src/main.js");
    file("proj/package.json");
    dir("proj/node_modules");
    dir("proj/node_modules/pkg");
    file("proj/node_modules/pkg/index.js");
    for (const char* rel : {"proj/src/main.js", "proj/src", "proj/package.json",
                            "proj/node_modules/pkg/index.js",
                            "proj/node_modules/pkg", "proj/node_modules"}) {
      set_mtime(rel, kYearAgo);
    }
  }

  // Measures proj/node_modules with proj as the project folder.
  std::optional<int64_t> last_used() {
    Context ctx;
    PendingItem p = pending_at(at("proj/node_modules"));
    p.measure_path = at("proj/node_modules");
    p.project_dir = at("proj");
    return measure_item(std::move(p), ctx.measure).last_used;
  }
};

// The measured folder's newest time, yesterday, outweighs the year-old project entries.
TEST_F(LastUseTest, FreshInstallInAnOldProjectIsUsedYesterday) {
  set_mtime("proj/node_modules/pkg/index.js", kYesterday);
  set_mtime("proj/node_modules", kYesterday);
  EXPECT_EQ(last_used(), kYesterday);
}

// A changed package.json moves the result, so project entries count alongside the measured folder.
TEST_F(LastUseTest, ProjectEntriesOutsideGitCount) {
  EXPECT_EQ(last_used(), kYearAgo);
  set_mtime("proj/package.json", kYesterday);
  EXPECT_EQ(last_used(), kYesterday);
}

// .DS_Store2 is set 5 s older than .DS_Store so the result shows which of the two was read.
TEST_F(LastUseTest, OnlyExactlyDotDSStoreIsPassedOver) {
  file("proj/.DS_Store");
  set_mtime("proj/.DS_Store", kYesterday);
  EXPECT_EQ(last_used(), kYearAgo);
  file("proj/.DS_Store2");
  set_mtime("proj/.DS_Store2", kYesterday - 5);
  EXPECT_EQ(last_used(), kYesterday - 5);
}

TEST_F(LastUseTest, GitIndexHeadAndHeadLogOfTheRepositoryCount) {
  // The repository is the project's parent: found upwards.
  dir(".git");
  dir(".git/logs");
  file(".git/index");
  file(".git/HEAD");
  file(".git/logs/HEAD");
  file(".git/config");
  const struct {
    const char* newest;
    bool counts;
  } cases[] = {{".git/index", true},
               {".git/HEAD", true},
               {".git/logs/HEAD", true},
               {".git/config", false}};
  // All git entries are reset before each case, so only the case's file is new; config being new
  // leaves kYearAgo.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newest);
    for (const char* rel : {".git/index", ".git/HEAD", ".git/logs/HEAD",
                            ".git/config", ".git/logs", ".git"}) {
      set_mtime(rel, kYearAgo - 1000);
    }
    set_mtime(c.newest, kYesterday);
    EXPECT_EQ(last_used(), c.counts ? kYesterday : kYearAgo);
  }
}

TEST_F(LastUseTest, GitFileGivesNoGitTimes) {
  // A ".git" file (worktree) makes the project the nearest repository, so
  // the outer one's fresh head is not read, and the file has none inside.
  dir(".git");
  file(".git/HEAD");
  set_mtime(".git/HEAD", kYesterday);
  file("proj/.git");
  set_mtime("proj/.git", kYearAgo);
  EXPECT_EQ(last_used(), kYearAgo);
}

// proj is missing and there is no measure path, yet the parent's repository head still gives
// yesterday.
TEST_F(LastUseTest, UnlistableProjectStillReadsGitTimes) {
  dir(".git");
  file(".git/HEAD");
  set_mtime(".git/HEAD", kYesterday);
  Context ctx;
  PendingItem p = pending_at(at("gone/node_modules"));
  p.project_dir = at("gone");
  EXPECT_EQ(measure_item(std::move(p), ctx.measure).last_used, kYesterday);
}

TEST_F(MeasureTest, UnreadableSubfolderCountsItsOwnBlocksOnly) {
  dir("u");
  file("u/f", 20000);
  dir("u/locked");
  file("u/locked/secret", 90000);
  // Changing owners needs privileges; u/locked then gets mode 0 so that it cannot be listed in the
  // child.
  ASSERT_EQ(chown(root_.c_str(), 65534, 65534), 0);
  for (const char* rel : {"u", "u/f", "u/locked", "u/locked/secret"}) {
    ASSERT_EQ(lchown(at(rel).c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(at("u/locked").c_str(), 0), 0);

  const Path measured = at("u");
  const test::ChildResult child = test::run_as_nobody([&] {
    Context ctx;
    PendingItem p = pending_at(measured);
    p.measure_path = measured;
    Item item = measure_item(std::move(p), ctx.measure);
    DirUsage u = measure_dir(measured, ctx.cancel);
    std::ostringstream s;
    // Five figures on one line, then the notes, so one text comparison checks everything the child
    // saw.
    s << item.bytes << ' ' << item.files << ' ' << u.unreadable << ' '
      << ctx.unreadable.load() << ' ' << item.notes.size() << '\n';
    for (const std::string& note : item.notes) s << note << '\n';
    return s.str();
  });
  std::ostringstream expected;
  // The locked folder's own blocks count but not the secret file; one readable file, one
  // unreadable entry, one item counted and one note.
  expected << bytes_of("u") + bytes_of("u/f") + bytes_of("u/locked")
           << " 1 1 1 1\n"
           << kUnreadableNote << '\n';
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, expected.str());
}

TEST(FileTimeSecsTest, Table) {
  // Nanoseconds may be negative and borrow a second: 5 s and -1 ns is 4.999999999 s, giving 4, and
  // 0 s and -1 ns falls before 1970. Fractions of ±1'000'000'000 are invalid, INT64_MIN with a
  // borrow gives none, and INT64_MAX is kept.
  const struct {
    int64_t secs, nanos;
    std::optional<int64_t> want;
  } cases[] = {
      {0, 0, 0},
      {1'700'000'000, 999'999'999, 1'700'000'000},
      {5, -1, 4},  // the fraction borrows a second
      {0, -1, std::nullopt},
      {5, -999'999'999, 4},
      {5, -1'000'000'000, std::nullopt},
      {5, 1'000'000'000, std::nullopt},
      {-1, 0, std::nullopt},
      {-1, 500, std::nullopt},
      {INT64_MIN, -1, std::nullopt},
      {INT64_MAX, 0, INT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.secs) + "s " + std::to_string(c.nanos));
    EXPECT_EQ(file_time_secs(c.secs, c.nanos), c.want);
  }
}

}  // namespace
}  // namespace vantrel
