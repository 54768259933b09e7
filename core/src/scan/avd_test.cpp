/*
 * Tests for the Android virtual device scanner: .ini parsing, white-space trimming, device
 * discovery under avd_home, item building, emulator detection and system image mapping. Each test
 * builds a throwaway home with TestEnv, writes pointer .ini files, device folders and fake
 * programs into it, then calls the public functions. add_device shapes one device, and fake_ps
 * stands in for the process lister so tests can see whether it was run and with which arguments.
 */
#include "scan/avd.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "scan/test_env.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

using test::exists;
using test::read_all;

TEST(ReadIni, PairsInFileOrderTrimmed) {
  TestEnv fx;
  // The file mixes a section header and a text line (both without "="), a CRLF ending, a value
  // that itself holds "=", a blank line, Unicode spaces, an empty value and a repeated key.
  const Path ini = fx.write_file(
      "a.ini",
      "[section]\r\n"
      "key = a=b \r\n"
      "\n"
      "no equals sign\n"
      "\xC2\xA0spaced\xE3\x80\x80=\t v \xE2\x80\x83\n"  // U+00A0, U+3000,
                                                        // U+2003
      "empty=\n"
      "key=second");
  // "key = a=b \r" becomes ("key", "a=b"): the split is at the first "=", and the trailing CR is
  // trimmed as white space.
  EXPECT_THAT(read_ini(ini),
              ElementsAre(Pair("key", "a=b"), Pair("spaced", "v"),
                          Pair("empty", ""), Pair("key", "second")));
  // With the key repeated, ini_value gives the first value, "a=b", not "second".
  EXPECT_EQ(ini_value(read_ini(ini), "key"), "a=b");
  // Key matching is case-sensitive.
  EXPECT_EQ(ini_value(read_ini(ini), "Key"), std::nullopt);

  // One invalid byte empties the whole result, not just its line.
  EXPECT_THAT(read_ini(fx.write_file("bad.ini", "key=\xff\n")), IsEmpty());
  EXPECT_THAT(read_ini(fx.home() + "/missing.ini"), IsEmpty());
}

TEST(TrimWhiteSpace, UnicodeWhiteSpaceOnly) {
  // ASCII control spaces and the trailing non-ASCII white space are trimmed, while the inner space
  // stays.
  EXPECT_EQ(trim_white_space(" \t\n\r\v\fx y\xC2\x85"), "x y");
  // A zero-width character is not white space, so nothing is trimmed.
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // U+200B
  // Text made only of white space trims to empty.
  EXPECT_EQ(trim_white_space("\xE3\x80\x80"), "");
  EXPECT_EQ(trim_white_space("x\xE3"), "x\xE3");  // cut sequence stays
}

// A device pair in the fixture's avd_home; `path_line` goes into the .ini.
Path add_device(TestEnv& fx, const std::string& ini_name,
                const std::string& ini_text, const std::string& folder,
                const std::string& config = "hw.ramSize=2048\n") {
  // The pointer .ini goes into the fixture's avd_home. The folder is made separately, so a test
  // can point the .ini elsewhere.
  fx.write_file(".android/avd/" + ini_name, ini_text);
  const Path dir = fx.mkdir(folder);
  // An empty config writes no config.ini, which is how the "Bare" device is made.
  if (!config.empty()) fx.write_file(dir + "/config.ini", config);
  return dir;
}

TEST(ListAvds, FindsPairsAndFallsBackToTheNamedFolder) {
  TestEnv fx;
  const Path avd = fx.home() + "/.android/avd";
  const EnvPaths env = fx.env_paths();
  // With no avd_home at all, the result is empty rather than an error.
  EXPECT_THAT(list_avds(env), IsEmpty());  // avd_home missing

  // Points at its folder.
  const Path pixel =
      add_device(fx, "Pixel_7.ini", "path=" + avd + "/Pixel_7.avd\n",
                 ".android/avd/Pixel_7.avd");
  // Points at a folder that is gone; the named folder exists.
  const Path moved = add_device(fx, "Moved.ini", "path=/nowhere/Moved.avd\n",
                                ".android/avd/Moved.avd");
  // Names an existing folder not ending in .avd: skipped, even though the
  // fallback folder exists.
  fx.mkdir("other/Wrong");
  add_device(fx, "Wrong.ini", "path=" + fx.home() + "/other/Wrong\n",
             ".android/avd/Wrong.avd");
  // No config.ini.
  add_device(fx, "Bare.ini", "", ".android/avd/Bare.avd", "");
  // Names that are not "<name>.ini".
  for (const char* name : {".ini", "Pixel.INI", "Pixel.ini.bak"}) {
    // substr(0, 5) gives ".ini" for ".ini" and "Pixel" for the other two, so matching .avd folders
    // with a config.ini exist. Only the .ini names decide the result.
    const std::string stem = std::string(name).substr(0, 5);
    add_device(fx, name, "", ".android/avd/" + stem + ".avd");
  }
  // A folder named like an .ini file.
  fx.mkdir(".android/avd/Dir.ini");
  // Dir.avd is complete, but its "Dir.ini" is a folder, so no device comes from it.
  fx.mkdir(".android/avd/Dir.avd");
  fx.write_file(".android/avd/Dir.avd/config.ini", "");

  auto entries = list_avds(env);
  // list_avds follows listing order, so the result is sorted before it is compared.
  std::sort(
      entries.begin(), entries.end(),
      [](const AvdEntry& a, const AvdEntry& b) { return a.name < b.name; });
  // Only Moved and Pixel_7 remain. Wrong, Bare, the three badly named .ini files and Dir.ini are
  // all dropped.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Moved");
  EXPECT_EQ(entries[0].ini_path, avd + "/Moved.ini");
  // Moved's path names a missing folder, so the folder is the .android/avd/Moved.avd fallback.
  EXPECT_EQ(entries[0].folder, moved);
  EXPECT_EQ(entries[1].name, "Pixel_7");
  EXPECT_EQ(entries[1].ini_path, avd + "/Pixel_7.ini");
  EXPECT_EQ(entries[1].folder, pixel);
}

TEST(AvdItems, BuildsTheDeviceItem) {
  TestEnv fx;
  const Path avd = fx.home() + "/.android/avd";
  // target=android-34 in the pointer .ini gives the "API 34" subtitle. The title comes from
  // avd.ini.displayname in the folder's config.ini.
  const Path pixel = add_device(
      fx, "Pixel_7.ini", "target=android-34\npath=" + avd + "/Pixel_7.avd\n",
      ".android/avd/Pixel_7.avd",
      "avd.ini.displayname=Pixel 7 API 34\nimage.sysdir.1=x\n");
  const auto items = avd_items(fx.env_paths());
  ASSERT_EQ(items.size(), 1u);
  const Item& item = items[0].item;
  // The id is the device folder's path.
  EXPECT_EQ(item.id, pixel);
  EXPECT_EQ(item.group, Group::kDevices);
  EXPECT_EQ(item.kind, "android-avd");
  EXPECT_EQ(item.title, "Pixel 7 API 34");
  EXPECT_EQ(item.subtitle, "Android emulator API 34");
  EXPECT_EQ(item.path, pixel);
  EXPECT_EQ(item.safety, Safety::kReview);
  EXPECT_EQ(item.restore,
            "Create a new one in Android Studio › Device Manager.");
  EXPECT_THAT(
      item.notes,
      ElementsAre("Holds the apps and data installed on this emulator."));
  EXPECT_FALSE(item.in_use);
  EXPECT_FALSE(item.orphaned);
  // Removal takes the folder first and the pointer .ini second, so both go together.
  EXPECT_EQ(item.action, Action(Remove{{pixel, avd + "/Pixel_7.ini"}}));
  EXPECT_EQ(items[0].measure_path, pixel);
  // The size is measured from the folder, and no last-used time is known.
  EXPECT_FALSE(items[0].known_last_used);
}

TEST(AvdItems, WithoutTargetOrDisplayName) {
  TestEnv fx;
  // Plain has no display name key, while Empty has the key with an empty value. Neither .ini has a
  // target, so neither subtitle has an API suffix.
  add_device(fx, "Plain.ini", "", ".android/avd/Plain.avd");
  add_device(fx, "Empty.ini", "", ".android/avd/Empty.avd",
             "avd.ini.displayname=\n");
  auto items = avd_items(fx.env_paths());
  ASSERT_EQ(items.size(), 2u);
  for (const PendingItem& p : items) {
    EXPECT_EQ(p.item.subtitle, "Android emulator");
    // An empty display name is still used.
    EXPECT_EQ(p.item.title, p.item.path.ends_with("Plain.avd") ? "Plain" : "");
  }
}

// A device item must be writable as JSON: its folder is tested by the scan,
// but its .ini file is the action's second path.
TEST(AvdItems, IniNameNotUtf8GivesNoItem) {
  TestEnv fx;
  const Path folder = fx.mkdir(".android/avd/Cafe.avd");
  fx.write_file(folder + "/config.ini", "hw.ramSize=2048\n");
  fx.write_file(".android/avd/Caf\xE9.ini", "path=" + folder + "\n");
  // list_avds still accepts the device; avd_items is where it is dropped.
  ASSERT_EQ(list_avds(fx.env_paths()).size(), 1u);
  EXPECT_THAT(avd_items(fx.env_paths()), IsEmpty());
}

// A fake ps that logs its arguments and prints `comm` for pid 12345.
void fake_ps(TestEnv& fx, const std::string& behaviour) {
  // Every call appends its arguments to ps.log before the behaviour runs. The log's existence
  // shows that ps was called at all.
  fx.fake_program("ps",
                  "echo \"$@\" >> '" + fx.root() + "/ps.log'\n" + behaviour);
}

TEST(EmulatorRunning, ReadsTheLockAndAsksPs) {
  TestEnv fx;
  const Path folder = fx.mkdir("dev.avd");
  const Path lock = folder + "/hardware-qemu.ini.lock";
  const Path log = fx.root() + "/ps.log";
  // $2 is the pid, since the call is "-p <pid> -o comm=". Pid 42 shows that a full path to
  // emulator counts. Pid 8 prints qemu but exits 1, so a failed ps means not running.
  fake_ps(fx,
          "[ \"$2\" = 12345 ] && echo qemu-system-aarch64 && exit 0\n"
          "[ \"$2\" = 42 ] && echo /opt/emulator/emulator && exit 0\n"
          "[ \"$2\" = 7 ] && echo bash && exit 0\n"
          "[ \"$2\" = 8 ] && echo qemu && exit 1\n"
          "exit 1");

  // With no lock file, ps is never started.
  EXPECT_FALSE(emulator_running(folder));  // no lock file
  EXPECT_FALSE(exists(log));

  const struct {
    const char* lock;
    bool running;
    bool asks_ps;
  } cases[] = {
      {"12345\n", true, true},  {" +42 ", true, true},
      {"7", false, true},       {"8", false, true},
      {"99", false, true},      {"abc", false, false},
      {"-12345", false, false}, {"4294967296", false, false},
      {"12 34", false, false},  {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock);
    // The log is removed each round, so exists(log) reflects only this case.
    unlink(log.c_str());
    fx.write_file(lock, c.lock);
    EXPECT_EQ(emulator_running(folder), c.running);
    EXPECT_EQ(exists(log), c.asks_ps);
  }
  fx.write_file(lock, "12345\n");
  unlink(log.c_str());
  ASSERT_TRUE(emulator_running(folder));
  // The exact command line passed to ps.
  EXPECT_EQ(read_all(log), "-p 12345 -o comm=\n");
}

TEST(EmulatorRunning, RunningDeviceIsInUse) {
  TestEnv fx;
  const Path folder = add_device(fx, "Pixel.ini", "", ".android/avd/Pixel.avd");
  fx.write_file(folder + "/hardware-qemu.ini.lock", "12345\n");
  fake_ps(fx, "echo qemu-system-aarch64");
  const auto items = avd_items(fx.env_paths());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].item.in_use);
  // A running device stays listed but is marked in use, with a second note.
  EXPECT_THAT(items[0].item.notes,
              ElementsAre("Holds the apps and data installed on this emulator.",
                          "Running now. Close the emulator to remove it."));
}

TEST(EmulatorRunning, SlowOrMissingPsMeansNotRunning) {
  TestEnv fx;
  const Path folder = fx.mkdir("dev.avd");
  fx.write_file(folder + "/hardware-qemu.ini.lock", "12345");
  // No ps at all on PATH.
  TestEnv::set_env("PATH", fx.bin());
  EXPECT_FALSE(emulator_running(folder));

  // System folders are put back so the fake script can find sleep.
  TestEnv::set_env("PATH", fx.bin() + ":/usr/bin:/bin");
  fake_ps(fx, "exec sleep 60");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(emulator_running(folder));
  // A ps that hangs is given up on well before it exits, and the result is "not running".
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(AvdItems, DeviceFilesBehindLinksAreRead) {
  // Each device file may be a link: the device, its title and its running
  // state read through it, so a running emulator is still refused.
  TestEnv fx;
  const Path avd = fx.home() + "/.android/avd";
  const Path store = fx.mkdir(fx.root() + "/store");
  const Path folder = fx.mkdir(".android/avd/Pixel.avd");
  fx.symlink(fx.write_file(store + "/Pixel.ini", "path=" + folder + "\n"),
             avd + "/Pixel.ini");
  fx.symlink(fx.write_file(store + "/config.ini",
                           "avd.ini.displayname=Pixel Linked\n"),
             folder + "/config.ini");
  fx.symlink(fx.write_file(store + "/lock", "12345\n"),
             folder + "/hardware-qemu.ini.lock");
  fake_ps(fx, "echo qemu-system-x86_64");
  const auto items = avd_items(fx.env_paths());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].item.title, "Pixel Linked");
  EXPECT_TRUE(items[0].item.in_use);
  EXPECT_TRUE(emulator_running(folder));
}

TEST(EmulatorRunning, FifoLockDoesNotStall) {
  TestEnv fx;
  const Path folder = fx.mkdir("dev.avd");
  // A FIFO with no writer would block a plain open for reading.
  ASSERT_EQ(mkfifo((folder + "/hardware-qemu.ini.lock").c_str(), 0600), 0);
  fake_ps(fx, "echo qemu-system-x86_64");
  // The fake ps would report an emulator, so false shows the FIFO is not read as a lock, and
  // finishing at all shows no stall.
  EXPECT_FALSE(emulator_running(folder));
}

TEST(AvdSystemImages, ImageFolderNamePerDevice) {
  TestEnv fx;
  const struct {
    const char* name;
    const char* config;
    const char* image;  // nullptr: no pair
  } cases[] = {
      {"A",
       "image.sysdir.1=system-images/android-34/google_apis_playstore/"
       "arm64-v8a/\n",
       "android-34"},
      {"B", "image.sysdir.1=system-images/system-images/android-35/x/\n",
       "android-35"},
      {"C", "image.sysdir.1=custom/android-33/\n", "custom"},
      {"D", "image.sysdir.1=/abs/android-34\n", ""},
      {"E", "image.sysdir.1=android-30\n", "android-30"},
      {"F", "hw.ramSize=2048\n", nullptr},
  };
  for (const auto& c : cases) {
    // The pointer .ini is empty, so each device uses its <name>.avd fallback folder.
    add_device(fx, std::string(c.name) + ".ini", "",
               std::string(".android/avd/") + c.name + ".avd", c.config);
  }
  auto pairs = avd_system_images(fx.env_paths());
  // The result follows listing order, so it is sorted; the table is already in name order.
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& c : cases) {
    if (c.image) expected.emplace_back(c.name, c.image);
  }
  EXPECT_EQ(pairs, expected);
}

}  // namespace
}  // namespace vantrel
