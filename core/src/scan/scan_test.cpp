/*
 * Runs run_scan end to end on trees built by TestEnv. It checks which roots are kept or refused
 * with warnings, the folding of repeated and nested roots, ignored ids, the floor on allocated
 * size, result order, cancellation during phase reports, the lifetime of the per-scan pool, and
 * that scans touching unreadable or non-UTF-8 names still serialize. Tests that need a dropped
 * user or a lower descriptor limit scan in a child process and compare its text output. Recorder
 * keeps only phase reports and can raise the cancel flag when a chosen phase is reported.
 */
#include "scan/scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "lib/paths.hpp"
#include "lib/records_json.hpp"
#include "scan/scan_pool.hpp"
#include "scan/test_env.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

// Records the phase reports (the ones with an empty `current`).
struct Recorder {
  std::vector<ScanPhase> phases;
  std::vector<ScanProgress> phase_reports;
  // This must be set whenever cancel_at is, because the callback then dereferences it.
  std::atomic<bool>* cancel_at_flag = nullptr;
  std::optional<ScanPhase> cancel_at;
  std::function<void(const ScanProgress&)> also;

  ProgressCallback callback() {
    return [this](const ScanProgress& p) {
      // Reports with a non-empty current are per-folder progress. Skipping them lets phase lists
      // be compared exactly.
      if (!p.current.empty()) return;
      phases.push_back(p.phase);
      phase_reports.push_back(p);
      if (cancel_at && *cancel_at == p.phase) cancel_at_flag->store(true);
      if (also) also(p);
    };
  }
};

// The phases an uncancelled scan reports, in order.
const std::vector<ScanPhase> kAllPhases = {
    ScanPhase::kProjects, ScanPhase::kCaches, ScanPhase::kDevices,
    ScanPhase::kMeasuring, ScanPhase::kDone};

class ScanTest : public ::testing::Test {
 protected:
  // A file with `bytes` allocated on disk (not merely its length).
  Path allocate(std::string_view where, off_t bytes) {
    Path full = env_.write_file(where, "");
    int fd = open(full.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (bytes > 0) {
      // posix_fallocate reserves real blocks, which is what the size floor counts. A length alone
      // would not count.
      EXPECT_EQ(posix_fallocate(fd, 0, bytes), 0);
    }
    close(fd);
    return full;
  }

  // A node project at `where` whose node_modules holds `bytes` allocated.
  Path node_project(std::string_view where, off_t bytes = 2'000'000) {
    Path project = env_.mkdir(where);
    env_.write_file(project + "/package.json", "{}");
    // package.json marks the folder as a node project, and the returned node_modules path is the
    // id its item gets.
    allocate(project + "/node_modules/blob", bytes);
    return project + "/node_modules";
  }

  // Allocated bytes of a folder holding only files.
  static uint64_t allocated(const Path& folder) {
    struct stat st {};
    EXPECT_EQ(lstat(folder.c_str(), &st), 0);
    // st_blocks counts 512-byte units. The folder's own blocks are added to each entry's, without
    // descending.
    uint64_t total = static_cast<uint64_t>(st.st_blocks) * 512;
    DIR* dir = opendir(folder.c_str());
    EXPECT_NE(dir, nullptr);
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      EXPECT_EQ(lstat((folder + "/" + name).c_str(), &st), 0);
      total += static_cast<uint64_t>(st.st_blocks) * 512;
    }
    closedir(dir);
    return total;
  }

  Scan scan(const std::vector<Path>& roots,
            const std::vector<std::string>& ignored = {}) {
    return run_scan(env_.env_paths(), roots, ignored, cancel_,
                    recorder_.callback());
  }

  static std::vector<std::string> ids(const Scan& scan) {
    std::vector<std::string> out;
    for (const Item& item : scan.items) out.push_back(item.id);
    return out;
  }

  TestEnv env_;
  std::atomic<bool> cancel_{false};
  Recorder recorder_;
};

TEST_F(ScanTest, EmptyRootsStillReportCachesAndDevices) {
  allocate(".npm/_cacache/blob", 3'000'000);
  // With no roots the cache and device phases still run, so the 3,000,000-byte npm cache is the
  // only item.
  Scan result = scan({});
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_TRUE(result.roots.empty());
  ASSERT_EQ(result.items.size(), 1u);
  EXPECT_EQ(result.items[0].kind, "npm");
  EXPECT_EQ(result.items[0].group, Group::kCaches);
  EXPECT_EQ(recorder_.phases, kAllPhases);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.unreadable_count, 0u);
  EXPECT_LE(result.started_at, result.finished_at);
  EXPECT_GT(result.started_at, 1'600'000'000);
  const ScanProgress& done = recorder_.phase_reports.back();
  // The last phase report counts that one item both to measure and as measured.
  EXPECT_EQ(done.to_measure, 1u);
  EXPECT_EQ(done.measured, 1u);
}

TEST_F(ScanTest, SameFolderTwiceOrNestedIsWalkedOnce) {
  Path modules = node_project("code/app");
  env_.symlink(env_.path("code"), "code-link");
  Scan result =
      scan({env_.path("code"), env_.path("code") + "/", env_.path("code-link"),
            env_.path("code/app"), env_.path("code/app/../../code")});
  EXPECT_EQ(result.roots, std::vector<Path>{env_.path("code")});
  EXPECT_EQ(ids(result), std::vector<std::string>{modules});
  EXPECT_TRUE(result.warnings.empty());
  // An item's title is its project folder's name.
  EXPECT_EQ(result.items[0].title, "app");
}

TEST_F(ScanTest, RootsThatAreRefusedGiveWarningsInOrder) {
  Path ok = env_.mkdir("ok");
  Path file = env_.write_file("a-file", "x");
  env_.symlink("/", "to-top");
  const Path missing = env_.path("gone/away");
  // "/" and a link to it are both refused as a whole disk, with the link reported by its target. A
  // missing path, a file, a non-UTF-8 name and a relative path all get "not found". Warnings
  // follow argument order.
  Scan result = scan({"/", missing, file, ok, env_.path("to-top"),
                      env_.path("caf\xe9"), "relative/nowhere"});
  EXPECT_EQ(result.roots, std::vector<Path>{ok});
  EXPECT_EQ(
      result.warnings,
      (std::vector<std::string>{
          "Skipped /: choose a more specific folder than a whole disk.",
          "Folder not found: " + missing + " \u2014 is the drive connected?",
          "Folder not found: " + file + " \u2014 is the drive connected?",
          "Skipped /: choose a more specific folder than a whole disk.",
          "Folder not found: " + env_.path("caf\xEF\xBF\xBD") +
              " \u2014 is the drive connected?",
          "Folder not found: relative/nowhere \u2014 is the drive connected?",
      }));
  EXPECT_EQ(recorder_.phases, kAllPhases);
}

TEST_F(ScanTest, IgnoredIdsAreExactTexts) {
  Path a = node_project("code/a");
  Path b = node_project("code/b");
  std::string b_upper = b;
  // The upper-cased id differs from b only in case, so b is kept, and "/not/an/item" matches
  // nothing.
  for (char& c : b_upper) c = static_cast<char>(std::toupper(c));
  Scan result = scan({env_.path("code")}, {a, b_upper, "/not/an/item"});
  EXPECT_EQ(ids(result), std::vector<std::string>{b});
  // Index 3 is the kMeasuring report; only b is left to measure.
  EXPECT_EQ(recorder_.phase_reports[3].to_measure, 1u);
}

TEST_F(ScanTest, SizeFloorCountsAllocatedBytes) {
  const off_t page = 4096;
  // Make one node_modules just under the floor and one just over it.
  Path probe = node_project("code/probe", page);
  // The overhead is the node_modules folder's own blocks, measured with a one-page file.
  const uint64_t overhead = allocated(probe) - page;
  // This is the largest multiple of the page that keeps the total at or under 999,999. With an
  // overhead of 4096: 995,903 / 4096 = 243 pages = 995,328, for a total of 999,424; one more page
  // reaches 1,003,520.
  const off_t below = ((999'999 - overhead) / page) * page;
  Path small = node_project("code/small", below);
  Path big = node_project("code/big", below + page);
  ASSERT_LT(allocated(small), 1'000'000u);
  ASSERT_GE(allocated(big), 1'000'000u);
  // A long file with almost nothing allocated is small.
  Path sparse = node_project("code/sparse", 0);
  // truncate makes the file 50,000,000 bytes long without allocating blocks, so this project stays
  // under the floor.
  ASSERT_EQ(truncate((sparse + "/blob").c_str(), 50'000'000), 0);

  Scan result = scan({env_.path("code")});
  ASSERT_EQ(ids(result), std::vector<std::string>{big});
  EXPECT_EQ(result.items[0].bytes, allocated(big));
  EXPECT_EQ(result.items[0].files, 1u);
}

TEST_F(ScanTest, EqualSizesKeepProjectsBeforeCaches) {
  Path modules = node_project("code/app", 3'000'000);
  allocate(".npm/_cacache/blob", 3'000'000);
  Path bigger = node_project("code/big", 5'000'000);
  // This guards the premise: the project and the cache tie on size, so only their groups can order
  // them.
  ASSERT_EQ(allocated(modules), allocated(env_.path(".npm/_cacache")));
  Scan result = scan({env_.path("code")});
  EXPECT_EQ(ids(result), (std::vector<std::string>{
                             bigger, modules, env_.path(".npm/_cacache")}));
}

TEST(ReportableItemsTest, DropsSmallAndUnwritableAndSortsStably) {
  auto item = [](std::string id, uint64_t bytes, Path path = "") {
    Item i;
    i.id = id;
    i.bytes = bytes;
    i.path = path.empty() ? "/p/" + id : path;
    return i;
  };
  // "bad" is dropped despite its size because of its non-UTF-8 path; "small" and "zero" fall under
  // the floor. Ties keep input order, so big precedes big2 and floor precedes floor2.
  std::vector<Item> items = {
      item("small", 999'999),    item("floor", 1'000'000),
      item("big", 5'000'000),    item("bad", 9'000'000, "/p/caf\xe9"),
      item("floor2", 1'000'000), item("zero", 0),
      item("big2", 5'000'000),
  };
  std::vector<std::string> kept;
  for (const Item& i : reportable_items(items)) kept.push_back(i.id);
  EXPECT_EQ(kept, (std::vector<std::string>{"big", "big2", "floor", "floor2"}));
  EXPECT_TRUE(reportable_items({}).empty());
}

TEST_F(ScanTest, CancelAfterTheWalkSkipsCachesAndDevices) {
  node_project("code/app");
  allocate(".npm/_cacache/blob", 3'000'000);
  recorder_.cancel_at_flag = &cancel_;
  // Cancelling at the projects report skips the cache and device phases. Measuring and done are
  // still reported, with no items and the roots kept.
  recorder_.cancel_at = ScanPhase::kProjects;
  Scan result = scan({env_.path("code")});
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.items.empty());
  EXPECT_EQ(result.roots, std::vector<Path>{env_.path("code")});
  EXPECT_EQ(recorder_.phases,
            (std::vector<ScanPhase>{ScanPhase::kProjects, ScanPhase::kMeasuring,
                                    ScanPhase::kDone}));
}

TEST_F(ScanTest, CancelAfterEveryPhaseStillMarksTheScan) {
  Path modules = node_project("code/app");
  recorder_.cancel_at_flag = &cancel_;
  // Cancelling at the done report comes after measuring, so the item stays and only the flag marks
  // the scan.
  recorder_.cancel_at = ScanPhase::kDone;
  Scan result = scan({env_.path("code")});
  EXPECT_EQ(ids(result), std::vector<std::string>{modules});
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(recorder_.phases, kAllPhases);
}

std::size_t thread_count() {
  std::size_t n = 0;
  // /proc/self/task holds one entry per thread of this process. It returns 0 where that listing
  // cannot be opened.
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
  closedir(dir);
  return n;
}

TEST_F(ScanTest, PoolIsBuiltPerScanAndGoneWhenItReturns) {
  node_project("code/app");
  // A sanitizer starts its own helper thread with the first thread made.
  std::thread([] {}).join();
  const std::size_t before = thread_count();
  std::size_t during = 0;
  recorder_.also = [&](const ScanProgress& p) {
    if (p.phase == ScanPhase::kMeasuring) during = thread_count();
  };
  scan({env_.path("code")});
  // During measuring the process has exactly default_size more threads, and none remain after
  // return, so the pool lives only inside run_scan.
  EXPECT_EQ(during, before + ScanPool::default_size());
  EXPECT_EQ(thread_count(), before);
}

// A listing failure of a folder named with invalid UTF-8 would make the
// whole scan unwritable; it is counted but not listed.
TEST_F(ScanTest, UnreadableFolderWithInvalidNameKeepsTheScanWritable) {
  Path code = env_.mkdir("code");
  env_.mkdir("code/caf\xe9");
  env_.mkdir("code/plain");
  node_project("code/app");
  // The tree is handed to nobody and both folders get mode 0, so the dropped child cannot list
  // either one.
  test::give_tree_to_nobody(env_.root());
  chmod((code + "/caf\xe9").c_str(), 0);
  chmod((code + "/plain").c_str(), 0);

  EnvPaths env = env_.env_paths();
  test::ChildResult child = test::run_in_child([&] {
    // "no-drop" is not valid scan JSON, so read_scan fails and the assertion prints it.
    if (!test::drop_to_nobody()) return std::string("no-drop");
    std::atomic<bool> cancel{false};
    Scan scan = run_scan(env, {code}, {}, cancel, nullptr);
    Result<std::string> json = write_scan_json(scan);
    return json.ok() ? *json : "write failed: " + json.message();
  });
  ASSERT_EQ(child.code, 0);
  Result<Scan> back = read_scan(child.out);
  ASSERT_TRUE(back.ok()) << child.out;
  EXPECT_EQ(back->unreadable_count, 2u);
  // Both folders are counted, but only the valid-named one is listed. The project next to them is
  // still found.
  EXPECT_EQ(back->unreadable, std::vector<Path>{code + "/plain"});
  EXPECT_EQ(back->items.size(), 1u);
}

// A root whose name is valid but which resolves through a link to a name
// that is not UTF-8 must not make the scan unwritable.
TEST_F(ScanTest, RootResolvingToInvalidNameKeepsTheScanWritable) {
  Path ok = env_.mkdir("ok");
  node_project("ok/app");
  node_project("caf\xe9/app");
  env_.symlink(env_.path("caf\xe9"), "to-cafe");
  // The link's target has a non-UTF-8 name, so the root is dropped without a warning and the JSON
  // write succeeds.
  Scan result = scan({ok, env_.path("to-cafe")});
  EXPECT_EQ(result.roots, std::vector<Path>{ok});
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(ids(result), std::vector<std::string>{ok + "/app/node_modules"});
  Result<std::string> json = write_scan_json(result);
  EXPECT_TRUE(json.ok()) << json.message();
}

// No descriptor is held by a queued folder, so a wide and deep tree is
// walked under a low descriptor limit.
TEST_F(ScanTest, WideAndDeepTreeUnderLowDescriptorLimit) {
  Path code = env_.mkdir("code");
  for (int i = 0; i < 200; ++i) {
    env_.mkdir("code/wide" + std::to_string(i) + "/a/b");
  }
  std::string deep = "code/wide0";
  for (int depth = 2; depth <= 14; ++depth)
    deep += "/d" + std::to_string(depth);
  Path deep_modules = node_project(deep, 1'500'000);
  Path wide_modules = node_project("code/wide199/a", 1'500'000);

  EnvPaths env = env_.env_paths();
  test::ChildResult child = test::run_in_child([&] {
    // 64 descriptors are far fewer than the 200 sibling branches queued at once.
    rlimit limit{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no-limit");
    std::atomic<bool> cancel{false};
    uint64_t folders = 0;
    Scan scan = run_scan(env, {code}, {}, cancel, [&](const ScanProgress& p) {
      // Progress reports may come from several points in the scan, so this keeps the largest
      // folder count seen.
      folders = std::max(folders, p.folders);
    });
    std::string out =
        std::to_string(folders) + " " + std::to_string(scan.unreadable_count);
    for (const Item& item : scan.items) out += " " + item.id;
    return out;
  });
  ASSERT_EQ(child.code, 0);
  // The root, 200 × 3 wide folders and 13 more deep ones.
  const std::string folders = std::to_string(1 + 200 * 3 + 13);
  EXPECT_TRUE(child.out.starts_with(folders + " 0 ")) << child.out;
  EXPECT_NE(child.out.find(deep_modules), std::string::npos) << child.out;
  EXPECT_NE(child.out.find(wide_modules), std::string::npos) << child.out;
}

}  // namespace
}  // namespace vantrel
