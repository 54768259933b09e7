/*
 * Runs simulator_items against a shell script named xcrun, placed first on PATH. The script logs
 * each argument list and answers the three simctl listings with fixed JSON. There are also table
 * tests for runtime_display_name and parse_iso8601. SimFixture creates the CoreSimulator Devices
 * folder, and fake_xcrun must be called before simulator_items. serve writes each listing to a
 * file that the script prints with cat. The recorded listings mix well-formed and ill-formed
 * devices and images, which pins down which are skipped and the item order, notes, safety, sizes
 * and last-used times. Further tests cover an absent folder, a failed device listing, unknown
 * runtimes and a tool that hangs.
 */
#include "scan/simulators.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "scan/test_env.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

using test::exists;
using test::read_all;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kIos17 = "com.apple.CoreSimulator.SimRuntime.iOS-17-0";
// Compared verbatim with the notes simulator_item writes, so both texts must change together.
constexpr const char* kHolds =
    "Holds the apps and data installed on this simulator.";
constexpr const char* kUnavailable =
    "Currently unavailable (its runtime isn't loaded or isn't supported by "
    "this Xcode).";
constexpr const char* kUnusable =
    "Unusable: the runtime it needs is no longer installed.";
constexpr const char* kRunning = "Running now. Shut it down to remove it.";

// 36 copies of `c` with dashes at 8, 13, 18 and 23. The result is UUID text only when `c` is a hex
// digit; 'B' checks that upper case is accepted.
std::string uuid(char c) {
  std::string id(36, c);
  for (size_t i : {8, 13, 18, 23}) id[i] = '-';
  return id;
}

// A fixture with Xcode's CoreSimulator folder and a fake xcrun that logs
// each run and answers the three listings with the given shell commands.
struct SimFixture {
  TestEnv fx;
  // The script appends one line of arguments per run, so reading it back shows which listings were
  // requested and in what order.
  Path log = fx.root() + "/xcrun.log";
  Path devices_dir = fx.home() + "/Library/Developer/CoreSimulator/Devices";

  // Creates the CoreSimulator folder whose absence makes simulator_items run nothing.
  SimFixture() { fx.mkdir(devices_dir); }

  // A shell command that prints `json`.
  std::string serve(const std::string& name, const std::string& json) {
    return "cat '" + fx.write_file(fx.root() + "/" + name, json) + "'";
  }

  void fake_xcrun(const std::string& devices, const std::string& images,
                  const std::string& runtimes) {
    // The case matches the whole joined argument text, so any other command exits 2 and yields no
    // document.
    fx.fake_program("xcrun", "echo \"$*\" >> '" + log +
                                 "'\n"
                                 "case \"$*\" in\n"
                                 "  'simctl list devices -j') " +
                                 devices +
                                 " ;;\n"
                                 "  'simctl runtime list -j') " +
                                 images +
                                 " ;;\n"
                                 "  'simctl list runtimes -j') " +
                                 runtimes +
                                 " ;;\n"
                                 "  *) exit 2 ;;\n"
                                 "esac");
  }

  // The data folder sits one level below the device folder, so an item's expected path is
  // devices_dir/udid.
  std::string data_path(const std::string& udid) const {
    return devices_dir + "/" + udid + "/data";
  }

  // One device object of the device listing.
  std::string device(const std::string& udid, const std::string& extra) const {
    // `extra` is pasted before the closing brace, so a non-empty one must start with a comma.
    return R"({"udid": ")" + udid + R"(", "dataPath": ")" + data_path(udid) +
           "\"" + extra + "}";
  }
};

// Only iOS-17-0 is installed, and the entry without an identifier is skipped. Together with the
// image runtime ids, this leaves iOS-15-0 unknown.
const std::string kInstalled =
    R"({"runtimes": [{"identifier": "com.apple.CoreSimulator.SimRuntime.iOS-17-0"}, {"x": 1}]})";

// None of the five iOS-18-0 entries becomes an item. They have a non-UUID udid, a non-hex 'g', no
// dataPath, a dataPath of "/", and a numeric udid. The watchOS key holds a string, not a list.
std::string recorded_devices(const SimFixture& s) {
  return std::string(R"({"devices": {)") +
         R"("com.apple.CoreSimulator.SimRuntime.iOS-18-0": [)" +
         // Ill-formed devices: skipped.
         R"({"udid": "abc", "dataPath": "/x/data"}, )" +
         s.device("ggggggg1-1111-1111-1111-111111111111", "") + ", " +
         R"({"udid": ")" + uuid('c') + R"("}, )" + R"({"udid": ")" + uuid('f') +
         R"(", "dataPath": "/"}, )" +
         R"({"udid": 5, "dataPath": "/x/data"}], )"
         R"("com.apple.CoreSimulator.SimRuntime.iOS-17-0": [)" +
         s.device(
             uuid('a'),
             R"(, "isAvailable": true, "state": "Shutdown", "name": "iPhone 15", "lastBootedAt": "2024-05-01T12:00:00Z")") +
         ", " +
         s.device(
             uuid('B'),
             R"(, "state": "Booted", "name": "iPad", "lastBootedAt": "yesterday")") +
         ", " + s.device(uuid('d'), R"(, "isAvailable": "no", "name": 7)") +
         "], "
         R"("com.apple.CoreSimulator.SimRuntime.iOS-15-0": [)" +
         s.device(uuid('e'), R"(, "isAvailable": false, "name": "Old")") +
         "], "
         R"("com.apple.CoreSimulator.SimRuntime.watchOS-10-2": "none"}})";
}

// K2 is not deletable and K3 has no deletable flag, so both are dropped, as is K7 with its
// non-UUID id. K4 to K6 have sizes that are not unsigned integers. K8 has no runtimeIdentifier.
std::string recorded_images() {
  return R"({
    "K1": {"identifier": ")" +
         uuid('1') + R"(", "deletable": true,
           "runtimeIdentifier": "com.apple.CoreSimulator.SimRuntime.iOS-17-0",
           "version": "17.0", "path": "/Library/Developer/CoreSimulator/Volumes/iOS_21A328",
           "sizeBytes": 7500000000, "lastUsedAt": "2024-05-01T12:00:00.123+02:00"},
    "K2": {"identifier": ")" +
         uuid('2') +
         R"(", "deletable": false, "runtimeIdentifier": "x.iOS-16-0"},
    "K3": {"identifier": ")" +
         uuid('3') + R"("},
    "K4": {"identifier": ")" +
         uuid('4') + R"(", "deletable": true,
           "runtimeIdentifier": "com.apple.CoreSimulator.SimRuntime.watchOS-10-2",
           "sizeBytes": 1.5e9},
    "K5": {"identifier": ")" +
         uuid('5') +
         R"(", "deletable": true, "runtimeIdentifier": "x.tvOS-17-0", "sizeBytes": 12.0},
    "K6": {"identifier": ")" +
         uuid('6') +
         R"(", "deletable": true, "runtimeIdentifier": "x.xrOS-1-0", "sizeBytes": -5},
    "K7": {"identifier": "not-a-uuid", "deletable": true},
    "K8": {"identifier": ")" +
         uuid('8') +
         R"(", "deletable": true, "version": "2.0", "sizeBytes": 3000000}
  })";
}

std::vector<std::string> ids(const std::vector<PendingItem>& items) {
  std::vector<std::string> out;
  for (const PendingItem& p : items) out.push_back(p.item.id);
  return out;
}

// Keys sort iOS-15-0, iOS-17-0, iOS-18-0, watchOS-10-2, giving e, a, B, d. The image keys then
// give K1, K4, K5, K6, K8.
TEST(SimulatorItems, RecordedListings) {
  SimFixture s;
  s.fake_xcrun(s.serve("devices.json", recorded_devices(s)),
               s.serve("images.json", recorded_images()),
               s.serve("runtimes.json", kInstalled));
  // The booted device has no usable boot time: device.plist's time counts.
  const Path plist =
      s.fx.write_file(s.devices_dir + "/" + uuid('B') + "/device.plist", "x");
  // times[1] is the modification time. Its 999999999 nanoseconds must not round the result up to
  // 1700000001.
  const timespec times[2] = {{1700000000, 0}, {1700000000, 999999999}};
  ASSERT_EQ(utimensat(AT_FDCWD, plist.c_str(), times, 0), 0);

  const auto items = simulator_items(s.fx.env_paths());
  EXPECT_EQ(read_all(s.log),
            "simctl list devices -j\nsimctl runtime list -j\n"
            "simctl list runtimes -j\n");
  // Runtime keys in ascending order, then the runtime images in key order.
  ASSERT_THAT(
      ids(items),
      ElementsAre("sim:" + uuid('e'), "sim:" + uuid('a'), "sim:" + uuid('B'),
                  "sim:" + uuid('d'), "runtime:" + uuid('1'),
                  "runtime:" + uuid('4'), "runtime:" + uuid('5'),
                  "runtime:" + uuid('6'), "runtime:" + uuid('8')));

  // Unavailable, and iOS-15-0 is named by neither listing, so the device counts as orphaned.
  const Item& old = items[0].item;  // runtime iOS 15 is gone
  EXPECT_EQ(old.title, "Old");
  EXPECT_EQ(old.subtitle, "iOS 15.0 simulator");
  EXPECT_THAT(old.notes, ElementsAre(kUnusable));
  EXPECT_TRUE(old.orphaned);
  EXPECT_EQ(old.safety, Safety::kSafe);

  const PendingItem& phone = items[1];
  EXPECT_EQ(phone.item.group, Group::kDevices);
  EXPECT_EQ(phone.item.kind, "ios-simulator");
  EXPECT_EQ(phone.item.title, "iPhone 15");
  EXPECT_EQ(phone.item.subtitle, "iOS 17.0 simulator");
  EXPECT_EQ(phone.item.path, s.devices_dir + "/" + uuid('a'));
  EXPECT_EQ(phone.measure_path, phone.item.path);
  EXPECT_THAT(phone.item.notes, ElementsAre(kHolds));
  EXPECT_EQ(phone.item.safety, Safety::kReview);
  EXPECT_FALSE(phone.item.in_use);
  EXPECT_FALSE(phone.item.orphaned);
  EXPECT_EQ(phone.item.restore,
            "Create a new one in Xcode › Window › Devices and Simulators.");
  EXPECT_EQ(phone.item.action, Action(Simulator{uuid('a')}));
  // 2024-05-01T12:00:00Z from lastBootedAt.
  EXPECT_EQ(phone.known_last_used, 1714564800);

  const PendingItem& pad = items[2];  // booted, no isAvailable
  EXPECT_THAT(pad.item.notes, ElementsAre(kHolds, kRunning));
  EXPECT_TRUE(pad.item.in_use);
  // "yesterday" does not parse, so device.plist's modification seconds are used.
  EXPECT_EQ(pad.known_last_used, 1700000000);

  // The name 7 is not a string and isAvailable "no" is not a boolean. With no lastBootedAt and no
  // device.plist, the device has no last-used time.
  const PendingItem& unnamed = items[3];  // isAvailable not a boolean
  EXPECT_EQ(unnamed.item.title, "Simulator");
  EXPECT_THAT(unnamed.item.notes, ElementsAre(kHolds));
  EXPECT_FALSE(unnamed.known_last_used);

  const PendingItem& ios = items[4];
  EXPECT_EQ(ios.item.kind, "ios-runtime");
  EXPECT_EQ(ios.item.title, "iOS 17.0 runtime");
  EXPECT_EQ(ios.item.subtitle, "Simulator runtime");
  EXPECT_EQ(ios.item.path,
            "/Library/Developer/CoreSimulator/Volumes/iOS_21A328");
  EXPECT_EQ(ios.item.bytes, 7500000000u);
  // Devices a, B and d are listed under iOS-17-0, and B is booted, so the runtime is in use.
  EXPECT_THAT(ios.item.notes,
              ElementsAre("3 simulator(s) use this runtime and will stop "
                          "working."));
  EXPECT_TRUE(ios.item.in_use);
  EXPECT_EQ(ios.item.safety, Safety::kReview);
  EXPECT_EQ(ios.item.restore,
            "Download it again in Xcode › Settings › Components (several GB).");
  EXPECT_EQ(ios.item.action, Action(Runtime{uuid('1')}));
  // The fraction and the +02:00 zone are ignored, so this matches 12:00:00Z.
  EXPECT_EQ(ios.known_last_used, 1714564800);
  // Runtime items rely on sizeBytes and are never measured.
  EXPECT_FALSE(ios.measure_path);

  // Sizes written with a fraction or an exponent, or negative, count 0.
  for (size_t i : {5, 6, 7}) {
    SCOPED_TRACE(items[i].item.id);
    EXPECT_EQ(items[i].item.bytes, 0u);
    EXPECT_THAT(items[i].item.notes, IsEmpty());
    EXPECT_FALSE(items[i].item.in_use);
  }
  EXPECT_EQ(items[5].item.title, "watchOS 10.2 runtime");
  // Without a runtimeIdentifier the title falls back to the version, and no path is set.
  const Item& bare = items[8].item;  // no runtimeIdentifier
  EXPECT_EQ(bare.title, "Simulator runtime 2.0");
  EXPECT_EQ(bare.path, "");
  EXPECT_EQ(bare.bytes, 3000000u);
}

TEST(SimulatorItems, NoCoreSimulatorFolderRunsNothing) {
  TestEnv fx;
  const Path log = fx.root() + "/xcrun.log";
  // Any run would append to the log, so a missing log shows that xcrun was never started.
  fx.fake_program("xcrun", "echo run >> '" + log + "'\nexit 1");
  EXPECT_THAT(simulator_items(fx.env_paths()), IsEmpty());
  EXPECT_FALSE(exists(log));

  // A relative path goes under home, so this creates the folder the scan looks for.
  fx.mkdir("Library/Developer/CoreSimulator");
  EnvPaths env = fx.env_paths();
  env.find_simulators = false;
  EXPECT_THAT(simulator_items(env), IsEmpty());
  EXPECT_FALSE(exists(log));
}

TEST(SimulatorItems, FailedDeviceListingGivesNothing) {
  // Each answer must count as failure. They are a nonzero exit, non-JSON text, JSON followed by
  // trailing text, and the script killing itself.
  const char* answers[] = {"exit 1", "echo 'not json'",
                           "echo '{\"devices\": {}} trailing'", "kill -9 $$"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    SimFixture s;
    s.fake_xcrun(answer, s.serve("images.json", recorded_images()),
                 s.serve("runtimes.json", kInstalled));
    EXPECT_THAT(simulator_items(s.fx.env_paths()), IsEmpty());
    // The other two listings are not asked for.
    EXPECT_EQ(read_all(s.log), "simctl list devices -j\n");
  }
}

// Either listing failing or being a bare array leaves runtimes unknown. The unavailable device
// then keeps Review and gets both notes instead of being marked orphaned.
TEST(SimulatorItems, UnavailableDeviceWithoutKnownRuntimes) {
  const std::string broken[] = {"exit 1", "echo '[]'"};
  for (const std::string& images : broken) {
    for (bool break_images : {true, false}) {
      SCOPED_TRACE(images + (break_images ? " (images)" : " (installed)"));
      SimFixture s;
      const std::string devices = s.serve(
          "devices.json",
          R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-15-0": [)" +
              s.device(uuid('e'), R"(, "isAvailable": false)") + "]}}");
      s.fake_xcrun(devices,
                   break_images ? images : s.serve("i.json", recorded_images()),
                   break_images ? s.serve("r.json", kInstalled) : images);
      const auto items = simulator_items(s.fx.env_paths());
      ASSERT_FALSE(items.empty());
      const Item& item = items[0].item;
      EXPECT_EQ(item.id, "sim:" + uuid('e'));
      EXPECT_THAT(item.notes, ElementsAre(kHolds, kUnavailable));
      EXPECT_FALSE(item.orphaned);
      EXPECT_EQ(item.safety, Safety::kReview);
    }
  }
}

TEST(SimulatorItems, SlowToolIsNoAnswer) {
  SimFixture s;
  // The device listing sleeps 60 s, longer than the 30 s limit, so only the timeout can end it.
  s.fake_xcrun("exec sleep 60", "exit 1", "exit 1");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THAT(simulator_items(s.fx.env_paths()), IsEmpty());
  // 50 s leaves room above the 30 s limit yet stays below the 60 s sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
}

// The cases show the name with no dash kept whole, an empty version leaving a trailing space, and
// empty input giving empty output.
TEST(RuntimeDisplayName, Table) {
  const struct {
    const char* id;
    const char* name;
  } cases[] = {
      {"com.apple.CoreSimulator.SimRuntime.iOS-17-0", "iOS 17.0"},
      {"com.apple.CoreSimulator.SimRuntime.watchOS-10-2", "watchOS 10.2"},
      {"com.apple.CoreSimulator.SimRuntime.iOS-17-0-1", "iOS 17.0.1"},
      {"com.apple.CoreSimulator.SimRuntime.xrOS", "xrOS"},
      {"iOS-17-0", "iOS 17.0"},
      {"x.iOS-", "iOS "},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(runtime_display_name(c.id), c.name);
  }
}

// The cases show a negative result before 1970 and rejection of short text or a wrong separator at
// 4, 7 or 10. Untested colons are accepted, and signed fields enter the arithmetic. "+Z" is
// rejected because only a digit may follow the sign.
TEST(ParseIso8601, Table) {
  const struct {
    const char* text;
    std::optional<int64_t> secs;
  } cases[] = {
      {"2024-05-01T12:00:00Z", 1714564800},
      {"1969-12-31T23:59:59Z", -1},
      {"1970-01-01T00:00:00", 0},
      {"2024-05-01T12:00:00.123+02:00", 1714564800},
      {"2024-05-01 12:00:00", std::nullopt},
      {"2024-05-01T12:00:0", std::nullopt},
      {"2024/05/01T12:00:00", std::nullopt},
      {"2024-5-01T12:00:00Z", std::nullopt},
      {"abcd-05-01T12:00:00", std::nullopt},
      {"2024-05-01T1\xC3\xA9:00:00", std::nullopt},
      {"2024-05-01T12-00-00", 1714564800},  // colons are not tested
      {"2024-+5-01T12:00:00Z", 1714564800},
      {"2024-05-01T12:00:-1Z", 1714564799},
      {"2024-13-01T00:00:00Z", 1735689600},  // month 13: next January
      {"2024-05-01T12:00:+Z", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_iso8601(c.text), c.secs);
  }
}

}  // namespace
}  // namespace vantrel
