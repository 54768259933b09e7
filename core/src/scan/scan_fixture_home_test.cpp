// A whole scan over a fixture home that holds project leftovers, package
// caches, an Android SDK with system images, an Android virtual device and
// simulators answered by a fake xcrun.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "lib/records_json.hpp"
#include "scan/scan.hpp"
#include "scan/test_env.hpp"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Shared by the device listing, the runtime image and the runtime list so the three fake documents
// name one runtime.
constexpr const char* kIos17 = "com.apple.CoreSimulator.SimRuntime.iOS-17-0";
// Given to a project, a cache and a simulator so the three tie after measuring and their order
// shows how ties are kept.
constexpr off_t kTieBytes = 3'000'000;

// 36 copies of c with dashes at 8, 13, 18 and 23; uuid('a') gives
// aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa.
std::string uuid(char c) {
  std::string id(36, c);
  for (size_t i : {8, 13, 18, 23}) id[i] = '-';
  return id;
}

bool exists(const Path& path) {
  struct stat st {};
  // lstat, so a link counts as present even when its target is not.
  return lstat(path.c_str(), &st) == 0;
}

// Every report, from whichever thread sends it.
struct Recorder {
  // Guards reports, since the callback may be called from pool threads.
  std::mutex lock;
  std::vector<ScanProgress> reports;

  ProgressCallback callback() {
    // Captures this, so the Recorder must outlive the scan that calls back; as a fixture member it
    // does.
    return [this](const ScanProgress& p) {
      std::lock_guard guard(lock);
      reports.push_back(p);
    };
  }
  // The phase-change reports are the ones without a current path.
  std::vector<ScanPhase> phase_changes() {
    std::lock_guard guard(lock);
    std::vector<ScanPhase> out;
    for (const ScanProgress& p : reports) {
      if (p.current.empty()) out.push_back(p.phase);
    }
    return out;
  }
};

class ScanFixtureHome : public ::testing::Test {
 protected:
  ScanFixtureHome() {
    // Projects: two node projects, one of them ignored, and the tie.
    big_modules_ = node_project("code/big", 9'000'000);
    skip_modules_ = node_project("code/skip", 2'500'000);
    tie_modules_ = node_project("code/web", kTieBytes);

    // Caches under ~/.npm and ~/.cache; uv is ignored, go-build too small.
    npm_ = fx_.mkdir(".npm/_cacache");
    allocate(npm_ + "/index", 5'000'000);
    pip_ = fx_.mkdir(".cache/pip");
    allocate(pip_ + "/wheel", kTieBytes);
    uv_ = fx_.mkdir(".cache/uv");
    allocate(uv_ + "/archive", 2'500'000);
    // 100'000 bytes is below the threshold: it is measured, then dropped from the report.
    allocate(fx_.path(".cache/go-build/00"), 100'000);

    // An SDK with one system image the device boots and one it does not.
    sdk_ = fx_.mkdir("Android/Sdk");
    // Only android-34 is named by the device's config, so only that image gets the used-by note.
    image34_ = fx_.mkdir(sdk_ + "/system-images/android-34");
    allocate(image34_ + "/google_apis/x86_64/system.img", 4'000'000);
    image30_ = fx_.mkdir(sdk_ + "/system-images/android-30");
    allocate(image30_ + "/default/x86_64/system.img", 2'000'000);

    // One virtual device booting android-34.
    const Path avd_home = fx_.mkdir(".android/avd");
    avd_ = fx_.mkdir(avd_home + "/Pixel_7.avd");
    // The ini's path line points at the device folder; the expected Remove action lists both the
    // folder and this ini.
    avd_ini_ = fx_.write_file(
        avd_home + "/Pixel_7.ini",
        "avd.ini.encoding=UTF-8\npath=" + avd_ + "\ntarget=android-34\n");
    fx_.write_file(avd_ + "/config.ini",
                   "avd.ini.displayname=Pixel 7 API 34\n"
                   "image.sysdir.1=system-images/android-34/google_apis/"
                   "x86_64/\n");
    allocate(avd_ + "/userdata.img", 6'000'000);

    // Simulators: a (the tie), b booted, c ignored; one runtime image.
    devices_ = fx_.mkdir("Library/Developer/CoreSimulator/Devices");
    // a ties with the project and cache, b is marked booted in the listing, c is ignored by the
    // test.
    allocate(sim_folder('a') + "/blob", kTieBytes);
    allocate(sim_folder('b') + "/blob", 7'000'000);
    allocate(sim_folder('c') + "/blob", 2'500'000);
    fake_xcrun();
  }

  Path sim_folder(char c) const { return devices_ + "/" + uuid(c); }

  // A file with `bytes` allocated on disk, not merely its length.
  Path allocate(const Path& where, off_t bytes) {
    // The file is created empty and then given real blocks, because expected sizes are compared
    // with allocated blocks, as allocated() counts them, not with file length.
    const Path full = fx_.write_file(where, "");
    const int fd = open(full.c_str(), O_WRONLY | O_CLOEXEC);
    // EXPECT rather than ASSERT because this helper returns a value; a failure is recorded and the
    // test goes on.
    EXPECT_GE(fd, 0) << full;
    EXPECT_EQ(posix_fallocate(fd, 0, bytes), 0) << full;
    close(fd);
    return full;
  }

  Path node_project(const std::string& where, off_t bytes) {
    // An empty package.json beside node_modules; the returned node_modules path is the id the
    // reported item must have.
    const Path project = fx_.mkdir(where);
    fx_.write_file(project + "/package.json", "{}");
    allocate(project + "/node_modules/blob", bytes);
    return project + "/node_modules";
  }

  std::string device(char c, const std::string& extra) const {
    // extra is placed before the closing brace, so it must begin with a comma.
    return R"({"udid": ")" + uuid(c) + R"(", "dataPath": ")" + sim_folder(c) +
           R"(/data")" + extra + "}";
  }

  // Answers the three listings with recorded documents and logs each run.
  void fake_xcrun() {
    // Device c has no state field; a carries a last-boot time that becomes the phone's last_used
    // checked below.
    const std::string devices =
        std::string(R"({"devices": {")") + kIos17 + R"(": [)" +
        device(
            'a',
            R"(, "isAvailable": true, "state": "Shutdown", "name": "iPhone 15", "lastBootedAt": "2024-05-01T12:00:00Z")") +
        ", " +
        device('b',
               R"(, "isAvailable": true, "state": "Booted", "name": "iPad")") +
        ", " + device('c', R"(, "isAvailable": true, "name": "Spare")") + "]}}";
    // The image reports its size and a path that need not exist; the runtime item's bytes come
    // from sizeBytes with no files counted.
    const std::string images =
        R"({"K1": {"identifier": ")" + uuid('1') +
        R"(", "deletable": true, "runtimeIdentifier": ")" + kIos17 +
        R"(", "version": "17.0", "path": ")" + runtime_path_ +
        R"(", "sizeBytes": 8000000000, )"
        R"("lastUsedAt": "2024-06-01T00:00:00Z"}})";
    const std::string runtimes =
        std::string(R"({"runtimes": [{"identifier": ")") + kIos17 + "\"}]}";
    // Writes the document to a file under the fixture root and returns a shell command that prints
    // it.
    auto serve = [&](const std::string& name, const std::string& json) {
      return "cat '" + fx_.write_file(fx_.root() + "/" + name, json) + "'";
    };
    // Each call logs its arguments before the case match, so any call creates the log; arguments
    // matching none of the three listings exit with status 2.
    fx_.fake_program("xcrun", "echo \"$*\" >> '" + xcrun_log_ +
                                  "'\n"
                                  "case \"$*\" in\n"
                                  "  'simctl list devices -j') " +
                                  serve("devices.json", devices) +
                                  " ;;\n"
                                  "  'simctl runtime list -j') " +
                                  serve("images.json", images) +
                                  " ;;\n"
                                  "  'simctl list runtimes -j') " +
                                  serve("runtimes.json", runtimes) +
                                  " ;;\n"
                                  "  *) exit 2 ;;\n"
                                  "esac");
  }

  EnvPaths env() const {
    EnvPaths env = fx_.env_paths();
    // Points the SDK at the fixture folder so its system images are found.
    env.android_sdk = sdk_;
    return env;
  }

  // Allocated bytes of a folder holding only files.
  static uint64_t allocated(const Path& folder) {
    struct stat st {};
    EXPECT_EQ(lstat(folder.c_str(), &st), 0) << folder;
    // st_blocks counts 512-byte units.
    uint64_t total = static_cast<uint64_t>(st.st_blocks) * 512;
    DIR* dir = opendir(folder.c_str());
    EXPECT_NE(dir, nullptr) << folder;
    if (dir == nullptr) return total;
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      EXPECT_EQ(lstat((folder + "/" + name).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << folder << "/" << name;
      total += static_cast<uint64_t>(st.st_blocks) * 512;
    }
    closedir(dir);
    return total;
  }

  TestEnv fx_;
  // Members initialize in declaration order, so fx_ exists before its root is read here.
  const Path xcrun_log_ = fx_.root() + "/xcrun.log";
  const Path runtime_path_ =
      "/Library/Developer/CoreSimulator/Volumes/iOS_21A328";
  Path big_modules_, skip_modules_, tie_modules_;
  Path npm_, pip_, uv_;
  Path sdk_, image34_, image30_;
  Path avd_, avd_ini_;
  Path devices_;
  std::atomic<bool> cancel_{false};
  Recorder recorder_;
};

const std::vector<ScanPhase> kAllPhases = {
    ScanPhase::kProjects, ScanPhase::kCaches, ScanPhase::kDevices,
    ScanPhase::kMeasuring, ScanPhase::kDone};

// What one reported item must look like.
struct Expected {
  std::string id;
  Group group;
  std::string kind;
  std::string title;
  std::string subtitle;
  std::vector<std::string> notes;
  Safety safety;
  bool in_use;
  Action action;
};

TEST_F(ScanFixtureHome, WholeScanOrdersItemsWithTheirNotes) {
  // The tie: one file of the same size in folders of the same block size,
  // one per group.
  const uint64_t tie = allocated(tie_modules_);
  ASSERT_EQ(allocated(pip_), tie);
  ASSERT_EQ(allocated(sim_folder('a')), tie);

  // A project path, a cache path, a simulator id, and an id matching nothing, which must produce
  // no warning.
  const std::vector<std::string> ignored = {skip_modules_, uv_,
                                            "sim:" + uuid('c'), "/not/an/item"};
  const Scan scan =
      run_scan(env(), {fx_.home()}, ignored, cancel_, recorder_.callback());

  const std::string holds_sim =
      "Holds the apps and data installed on this simulator.";
  const std::string sim_restore =
      "Create a new one in Xcode › Window › Devices and Simulators.";
  // Largest first: the 8 GB runtime, then 9 MB, 7 MB, the device's 6 MB plus its config, 5 MB, 4
  // MB, the three 3 MB ties, and 2 MB. The runtime note counts all three simulators, the ignored
  // one included.
  const std::vector<Expected> expected = {
      {"runtime:" + uuid('1'),
       Group::kDevices,
       "ios-runtime",
       "iOS 17.0 runtime",
       "Simulator runtime",
       {"3 simulator(s) use this runtime and will stop working."},
       Safety::kReview,
       true,
       Runtime{uuid('1')}},
      {big_modules_,
       Group::kProjects,
       "node_modules",
       "big",
       "Node.js dependencies",
       {},
       Safety::kRebuild,
       false,
       Remove{{big_modules_}}},
      {"sim:" + uuid('b'),
       Group::kDevices,
       "ios-simulator",
       "iPad",
       "iOS 17.0 simulator",
       {holds_sim, "Running now. Shut it down to remove it."},
       Safety::kReview,
       true,
       Simulator{uuid('b')}},
      {avd_,
       Group::kDevices,
       "android-avd",
       "Pixel 7 API 34",
       "Android emulator API 34",
       {"Holds the apps and data installed on this emulator."},
       Safety::kReview,
       false,
       Remove{{avd_, avd_ini_}}},
      {npm_,
       Group::kCaches,
       "npm",
       "npm cache",
       "npm cache",
       {},
       Safety::kSafe,
       false,
       Remove{{npm_}}},
      {image34_,
       Group::kCaches,
       "android-system-image",
       "Android API 34",
       "Android system image",
       {"Used by emulator Pixel_7. Removing it breaks that emulator until "
        "you download the image again."},
       Safety::kReview,
       false,
       Remove{{image34_}}},
      // Equal sizes: project, then cache, then device.
      {tie_modules_,
       Group::kProjects,
       "node_modules",
       "web",
       "Node.js dependencies",
       {},
       Safety::kRebuild,
       false,
       Remove{{tie_modules_}}},
      {pip_,
       Group::kCaches,
       "pip",
       "pip cache",
       "pip cache",
       {},
       Safety::kSafe,
       false,
       Remove{{pip_}}},
      {"sim:" + uuid('a'),
       Group::kDevices,
       "ios-simulator",
       "iPhone 15",
       "iOS 17.0 simulator",
       {holds_sim},
       Safety::kReview,
       false,
       Simulator{uuid('a')}},
      {image30_,
       Group::kCaches,
       "android-system-image",
       "Android API 30",
       "Android system image",
       {},
       Safety::kReview,
       false,
       Remove{{image30_}}},
  };

  std::vector<std::string> got_ids;
  for (const Item& item : scan.items) got_ids.push_back(item.id);
  std::vector<std::string> want_ids;
  for (const Expected& e : expected) want_ids.push_back(e.id);
  // Ids are compared first so a wrong order fails with one readable message before the loop
  // indexes into scan.items.
  ASSERT_THAT(got_ids, ElementsAreArray(want_ids));

  for (size_t i = 0; i < expected.size(); ++i) {
    const Item& item = scan.items[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(item.group, e.group);
    EXPECT_EQ(item.kind, e.kind);
    EXPECT_EQ(item.title, e.title);
    EXPECT_EQ(item.subtitle, e.subtitle);
    EXPECT_EQ(item.notes, e.notes);
    EXPECT_EQ(item.safety, e.safety);
    EXPECT_EQ(item.in_use, e.in_use);
    EXPECT_FALSE(item.orphaned);
    EXPECT_EQ(item.action, e.action);
    EXPECT_GE(item.bytes, kMinItemBytes);
    if (i > 0) {
      EXPECT_LE(item.bytes, scan.items[i - 1].bytes);
    }
  }
  // Positions 6, 7 and 8 are the project, cache and simulator of equal size.
  for (size_t i : {6, 7, 8}) EXPECT_EQ(scan.items[i].bytes, tie) << i;

  const Item& runtime = scan.items[0];
  EXPECT_EQ(runtime.bytes, 8'000'000'000u);
  EXPECT_EQ(runtime.files, 0u);
  EXPECT_EQ(runtime.path, runtime_path_);
  // lastUsedAt from the image listing, as Unix seconds.
  EXPECT_EQ(runtime.last_used, 1717200000);
  EXPECT_EQ(runtime.restore,
            "Download it again in Xcode › Settings › Components (several GB).");
  const Item& phone = scan.items[8];
  EXPECT_EQ(phone.path, sim_folder('a'));
  EXPECT_EQ(phone.files, 1u);
  EXPECT_EQ(phone.last_used, 1714564800);
  EXPECT_EQ(phone.restore, sim_restore);
  // The device's two files are counted; its ini lies outside the folder and is not.
  EXPECT_EQ(scan.items[3].files, 2u);  // config.ini and the disk image
  EXPECT_EQ(scan.items[3].bytes, allocated(avd_));

  EXPECT_EQ(scan.roots, std::vector<Path>{fx_.home()});
  EXPECT_THAT(scan.warnings, IsEmpty());
  EXPECT_THAT(scan.unreadable, IsEmpty());
  EXPECT_EQ(scan.unreadable_count, 0u);
  EXPECT_FALSE(scan.cancelled);
  EXPECT_LE(scan.started_at, scan.finished_at);

  // Phase changes in their fixed order, and no report out of phase order.
  EXPECT_EQ(recorder_.phase_changes(), kAllPhases);
  const std::vector<ScanProgress>& reports = recorder_.reports;
  for (size_t i = 1; i < reports.size(); ++i) {
    // Phases only move forward: a report never carries an earlier phase than the one before it.
    EXPECT_LE(reports[i - 1].phase, reports[i].phase) << i;
  }
  // The ignored three are not measured; go-build is measured, then dropped.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().phase, ScanPhase::kDone);
  // Eleven: the ten reported items plus go-build, which was measured and then dropped; the three
  // ignored ones are not counted.
  EXPECT_EQ(reports.back().to_measure, expected.size() + 1);
  EXPECT_EQ(reports.back().measured, expected.size() + 1);
  // The log only appears if the fake xcrun ran, showing the devices phase asked it.
  EXPECT_TRUE(exists(xcrun_log_));

  // The whole result survives its stored form.
  Result<std::string> json = write_scan_json(scan);
  ASSERT_TRUE(json.ok()) << json.message();
  Result<Scan> back = read_scan(*json);
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, scan);
}

TEST_F(ScanFixtureHome, CancelledBeforeStartHasNoCachesOrDevices) {
  // Set before the scan starts, so the check after the walk skips caches and devices.
  cancel_.store(true);
  const Scan scan =
      run_scan(env(), {fx_.home()}, {}, cancel_, recorder_.callback());

  EXPECT_TRUE(scan.cancelled);
  // The walk lists nothing once cancelled, so no project is found either.
  EXPECT_THAT(scan.items, IsEmpty());
  EXPECT_EQ(scan.roots, std::vector<Path>{fx_.home()});
  EXPECT_THAT(scan.warnings, IsEmpty());
  // Measuring and done are still announced even with nothing to measure.
  EXPECT_THAT(recorder_.phase_changes(),
              ElementsAre(ScanPhase::kProjects, ScanPhase::kMeasuring,
                          ScanPhase::kDone));
  // No item was pending, so nothing was counted for measuring.
  EXPECT_EQ(recorder_.reports.back().to_measure, 0u);
  // The devices phase never ran, so the simulator tool was never asked.
  EXPECT_FALSE(exists(xcrun_log_));
}

}  // namespace
}  // namespace vantrel
