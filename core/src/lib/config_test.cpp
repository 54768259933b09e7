/*
 * Tests for the configuration folder code: how config_dir reads the environment, how writes go
 * through a temp file and a rename, how a damaged or unreadable settings.json is reset and moved
 * aside, and how the size limits apply. Each test gets a fresh temp folder from ConfigTest, whose
 * SetUp points HOME and VANTREL_CONFIG_DIR into it, and config_dir() follows those variables at
 * every call. Expected file contents come from write_settings_json and write_scan_json. Expected
 * warnings are put together from the same pieces load_settings joins: "Couldn't read " or " is
 * damaged (", the path, the error text and kReset.
 */
#include "lib/config.hpp"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "lib/paths.hpp"
#include "lib/records_json.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// config.cpp keeps its reset sentence in an unnamed namespace, so the words are spelled out here
// and must change whenever that sentence changes.
constexpr std::string_view kReset =
    " Your settings were reset; the old file was kept as "
    "settings.damaged.json.";

// Gives nullopt when the file can't be opened, so a test can tell a missing file from an empty
// one.
std::optional<std::string> read_text(const Path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Binary mode writes the text byte for byte, so files compare exactly with the JSON writers'
// output and with padded or over-limit contents.
void write_text(const Path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Keeps only the permission bits (and setuid, setgid and sticky), so a folder compares as 0750
// without its file-type bits; a failed stat is recorded as a test failure.
mode_t mode_of(const Path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sorted, because directory order is unspecified and the tests compare whole lists.
std::vector<std::string> folder_names(const Path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sets onboarded, two roots and a hidden id, so a round trip through the file has stored fields to
// compare.
Settings sample_settings() {
  Settings s;
  s.onboarded = true;
  s.roots = {"/srv/code", "/home/a/src"};
  s.threshold_days = 7;
  s.delete_mode = DeleteMode::kPermanent;
  s.ignored = {"/srv/code/x/node_modules"};
  return s;
}

// Fills each list of the Scan, so a round trip covers every key that
// LastScanMissingAKeyIsIgnoredAndKept removes one at a time.
Scan sample_scan() {
  Item item;
  item.id = "/srv/code/x/node_modules";
  item.kind = "node_modules";
  item.title = "x";
  item.subtitle = "node_modules";
  item.path = item.id;
  item.bytes = 2000000;
  item.files = 12;
  item.last_used = 1700000000;
  item.restore = "npm install";
  item.action = Remove{{item.id}};
  Scan scan;
  scan.started_at = 1700000100;
  scan.finished_at = 1700000105;
  scan.roots = {"/srv/code"};
  scan.items = {item};
  scan.unreadable = {"/srv/code/locked"};
  scan.unreadable_count = 1;
  scan.warnings = {"A warning."};
  return scan;
}

// What load_settings gives after a reset: the defaults with onboarded turned on, as reset_settings
// does.
Settings reset_defaults() {
  Settings s = default_settings();
  s.onboarded = true;
  return s;
}

// A temp folder holding the configuration folder "cfg" (not created) and a
// home folder, both named by the environment.
class ConfigTest : public ::testing::Test {
 protected:
  // dir_ is named but not created, so tests can check that reading never creates it and that the
  // first write does.
  void SetUp() override {
    char tmpl[] = "/tmp/vantrel-config-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The folder is made canonical before any path is built from it, so the paths the tests expect
    // and the paths the code reports share one spelling.
    root_ = canonical_path(tmpl).value();
    dir_ = at("cfg");
    fs::create_directory(at("home"));
    // HOME is moved too, so a config_dir that falls back to HOME still stays inside the temp
    // folder.
    setenv("HOME", at("home").c_str(), 1);
    setenv("VANTREL_CONFIG_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // A test that worked in the folder leaves it before it goes, or later
    // tests in this process would run in a removed folder.
    if (fs::current_path() == fs::path(root_)) fs::current_path("/");
    fs::remove_all(root_);
  }

  Path at(std::string_view rel) const { return path_join(root_, rel); }
  Path cfg(std::string_view name) const { return path_join(dir_, name); }

  Path root_;
  Path dir_;
};

// Changing the variable between calls must change the answer, and an empty value gives an empty
// path, not the fallback; the last check shows config_dir creates nothing.
TEST_F(ConfigTest, ConfigDirFollowsTheEnvironmentAtEveryCall) {
  setenv("VANTREL_CONFIG_DIR", "/tmp/x", 1);
  EXPECT_EQ(config_dir(), "/tmp/x");
  setenv("VANTREL_CONFIG_DIR", "", 1);
  EXPECT_EQ(config_dir(), "");
  unsetenv("VANTREL_CONFIG_DIR");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/Users/a", 1);
  EXPECT_EQ(config_dir(), kCurrentPlatform == Platform::kMacos
                              ? "/Users/a/Library/Application Support/Vantrel"
                              : "/Users/a/.config/Vantrel");
  if (kCurrentPlatform == Platform::kLinux) {
    setenv("XDG_CONFIG_HOME", at("xdg").c_str(), 1);
    EXPECT_EQ(config_dir(), at("xdg/Vantrel"));
  }
  EXPECT_FALSE(fs::exists(at("xdg")));
}

TEST_F(ConfigTest, FirstWriteCreatesFoldersAndFilesUnderTheMask) {
  dir_ = at("a/b/cfg");
  setenv("VANTREL_CONFIG_DIR", dir_.c_str(), 1);
  const LoadedSettings before = load_settings();
  EXPECT_EQ(before.settings, default_settings());
  EXPECT_EQ(before.warning, std::nullopt);
  EXPECT_EQ(load_last_scan(), std::nullopt);
  EXPECT_FALSE(fs::exists(at("a"))) << "reading must not create the folder";

  // With mask 027 the 0777 of mkdir becomes 0750 and the 0666 of the temp file becomes 0640; the
  // rename keeps the temp file's mode.
  const mode_t old_mask = umask(027);
  ASSERT_TRUE(write_settings(sample_settings()).ok());
  ASSERT_TRUE(write_last_scan(sample_scan()).ok());
  umask(old_mask);

  for (const char* folder : {"a", "a/b", "a/b/cfg"}) {
    EXPECT_EQ(mode_of(at(folder)), 0750u) << folder;
  }
  EXPECT_EQ(mode_of(cfg("settings.json")), 0640u);
  EXPECT_EQ(read_text(cfg("settings.json")),
            write_settings_json(sample_settings()).value());
  EXPECT_EQ(read_text(cfg("last_scan.json")),
            write_scan_json(sample_scan()).value());
  // The old fixed temp names must not appear; each write's temp file is renamed onto its target.
  EXPECT_FALSE(fs::exists(cfg("settings.tmp")));
  EXPECT_FALSE(fs::exists(cfg("last_scan.tmp")));

  const LoadedSettings after = load_settings();
  EXPECT_EQ(after.settings, sample_settings());
  EXPECT_EQ(after.warning, std::nullopt);
  EXPECT_EQ(load_last_scan(), sample_scan());
}

// An empty VANTREL_CONFIG_DIR addresses the bare names in the working folder.
// A folder in the target's place makes the rename fail; the write's own temp
// file goes with it (its name is never used again).
TEST_F(ConfigTest, EmptyConfigDirIsTheWorkingFolder) {
  // Bare names resolve against the working folder, so the test moves into root_; TearDown moves
  // out again before the folder is removed.
  ASSERT_EQ(chdir(root_.c_str()), 0);
  setenv("VANTREL_CONFIG_DIR", "", 1);
  // A folder with something in it at each target makes the final rename fail with EISDIR, and
  // write_json_atomic unlinks its temp file, so only these three names remain.
  for (const char* name : {"settings.json", "last_scan.json"}) {
    fs::create_directories(at(name) + "/keep");
  }
  EXPECT_EQ(write_settings(sample_settings()).message(), os_error_text(EISDIR));
  EXPECT_EQ(write_last_scan(sample_scan()).message(), os_error_text(EISDIR));
  EXPECT_EQ(
      folder_names(root_),
      (std::vector<std::string>{"home", "last_scan.json", "settings.json"}));
  EXPECT_TRUE(fs::exists(at("settings.json/keep")));

  for (const char* name : {"settings.json", "last_scan.json"}) {
    fs::remove_all(at(name));
  }
  ASSERT_TRUE(write_settings(sample_settings()).ok());
  ASSERT_TRUE(write_last_scan(sample_scan()).ok());
  EXPECT_EQ(load_settings().settings, sample_settings());
  EXPECT_EQ(load_last_scan(), sample_scan());
  EXPECT_FALSE(fs::exists(at("settings.tmp")));
}

// The planted link at settings.tmp is left alone: temp names carry an eight-digit hex token and
// are opened with O_EXCL and O_NOFOLLOW.
TEST_F(ConfigTest, EachWriteHasATempFileOfItsOwn) {
  // A leftover temp file and a link planted at the old fixed name are
  // neither reused nor followed, and a write leaves no temp file behind.
  fs::create_directory(dir_);
  write_text(at("victim"), "keep");
  fs::create_symlink(at("victim"), cfg("settings.tmp"));
  write_text(cfg("last_scan.tmp"), "old");
  ASSERT_TRUE(write_settings(sample_settings()).ok());
  ASSERT_TRUE(write_last_scan(sample_scan()).ok());
  EXPECT_EQ(read_text(at("victim")), "keep");
  EXPECT_EQ(read_text(cfg("last_scan.tmp")), "old");
  EXPECT_EQ(read_text(cfg("settings.json")),
            write_settings_json(sample_settings()).value());
  EXPECT_EQ(folder_names(dir_),
            (std::vector<std::string>{"last_scan.json", "last_scan.tmp",
                                      "settings.json", "settings.tmp"}));
}

TEST_F(ConfigTest, ConcurrentWritersNeverLeaveADamagedFile) {
  // Two running copies save at once: every save succeeds and a reader only
  // ever finds a whole file.
  Settings a = sample_settings();
  Settings b = sample_settings();
  // The 200 long roots make b's file much larger than a's, so its writes take longer and the two
  // writers overlap more.
  b.roots.assign(200, "/srv/a/much/longer/root/so/that/writes/take/a/while");
  const std::string json_a = write_settings_json(a).value();
  const std::string json_b = write_settings_json(b).value();
  std::atomic<int> failed_saves{0};
  std::atomic<bool> done{false};
  // Each save writes its own temp file and then renames it; the rename replaces the target in one
  // step, so the reader sees all of a or all of b.
  auto writer = [&](const Settings& s) {
    for (int i = 0; i < 300; ++i) {
      if (!write_settings(s).ok()) ++failed_saves;
    }
  };
  int damaged_reads = 0;
  std::thread reader([&] {
    while (!done.load()) {
      auto text = read_text(cfg("settings.json"));
      // A missing file counts as a whole file, since the reader can run before the first rename.
      if (text && *text != json_a && *text != json_b) ++damaged_reads;
    }
  });
  std::thread first(writer, a);
  std::thread second(writer, b);
  first.join();
  second.join();
  done = true;
  reader.join();
  EXPECT_EQ(failed_saves.load(), 0);
  EXPECT_EQ(damaged_reads, 0);
  // Only settings.json is left: every temp file was renamed onto it.
  EXPECT_EQ(folder_names(dir_), std::vector<std::string>{"settings.json"});
}

TEST_F(ConfigTest, StoredFileThatIsNotARegularFileIsDamaged) {
  // A FIFO would block the start for ever, a link to /dev/zero would fill
  // memory: both are refused at once and reset like any damaged file.
  fs::create_directory(dir_);
  // read_regular_file refuses what is not a regular file before reading it, so load_settings
  // answers at once with the reset warning.
  ASSERT_EQ(mkfifo(cfg("settings.json").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(cfg("last_scan.json").c_str(), 0600), 0);
  LoadedSettings fifo = load_settings();
  EXPECT_EQ(fifo.settings, reset_defaults());
  EXPECT_EQ(fifo.warning, "Couldn't read " + cfg("settings.json") +
                              ": it is not a regular file." +
                              std::string(kReset));
  EXPECT_EQ(load_last_scan(), std::nullopt);
  // load_last_scan never moves its file, so this FIFO is removed by hand; the settings FIFO was
  // already renamed aside by the reset.
  fs::remove(cfg("last_scan.json"));
  fs::create_symlink("/dev/zero", cfg("settings.json"));
  fs::create_symlink("/dev/zero", cfg("last_scan.json"));
  EXPECT_EQ(load_settings().warning, "Couldn't read " + cfg("settings.json") +
                                         ": it is not a regular file." +
                                         std::string(kReset));
  EXPECT_EQ(load_last_scan(), std::nullopt);
}

TEST_F(ConfigTest, EncodingErrorLeavesTheFolderButWritesNothing) {
  Settings bad = sample_settings();
  // 0xff cannot start a UTF-8 sequence, so write_settings_json fails; write_json_atomic makes the
  // folders before it checks the JSON, which leaves the folder there and empty.
  bad.roots.push_back("/srv/bad\xff");
  const Status status = write_settings(bad);
  EXPECT_EQ(status.message(), "path contains invalid UTF-8 characters");
  ASSERT_TRUE(fs::is_directory(dir_));
  EXPECT_TRUE(fs::is_empty(dir_));

  ASSERT_TRUE(write_settings(sample_settings()).ok());
  // A failed save leaves the stored file as it was.
  EXPECT_FALSE(write_settings(bad).ok());
  EXPECT_EQ(load_settings().settings, sample_settings());
  EXPECT_FALSE(fs::exists(cfg("settings.tmp")));
}

// Every start warns and every write fails, the file stays where it is.
TEST_F(ConfigTest, FileWhereTheFolderShouldBe) {
  // A regular file stands where the folder should be, so opening settings.json under it fails with
  // ENOTDIR and the rename aside fails too.
  write_text(dir_, "not a folder");
  const LoadedSettings loaded = load_settings();
  EXPECT_EQ(loaded.settings, reset_defaults());
  EXPECT_EQ(loaded.warning, "Couldn't read " + cfg("settings.json") + ": " +
                                os_error_text(ENOTDIR) + std::string(kReset));
  // Nothing was moved, so the next start gives the same warning.
  EXPECT_EQ(load_settings().warning, loaded.warning);
  EXPECT_EQ(read_text(dir_), "not a folder");
  EXPECT_EQ(load_last_scan(), std::nullopt);

  // mkdir on the file's name gives EEXIST, and make_folders accepts that only for a folder, so the
  // save fails with EEXIST.
  EXPECT_EQ(write_settings(sample_settings()).message(), os_error_text(EEXIST));
  // One level deeper, mkdir fails with ENOTDIR.
  setenv("VANTREL_CONFIG_DIR", cfg("deeper").c_str(), 1);
  EXPECT_EQ(write_last_scan(sample_scan()).message(), os_error_text(ENOTDIR));
  EXPECT_EQ(read_text(dir_), "not a folder");
}

struct LoadCase {
  const char* label;
  const char* content;  // settings.json; null: no file
  bool damaged;
};

// An older settings.damaged.json sits beside each case: a damaged file
// replaces it, anything else leaves it alone.
TEST_F(ConfigTest, LoadSettingsFromFileContents) {
  // Space around the value is allowed, while text after it or an unknown deleteMode value makes
  // the file damaged.
  const LoadCase cases[] = {
      {"no file", nullptr, false},
      {"empty object", "{}", false},
      {"whitespace around", " \n{\"thresholdDays\":9}\n ", false},
      {"empty file", "", true},
      {"cut short", "{\"onboarded\":", true},
      {"text after the value", "{} {}", true},
      {"unknown delete mode", "{\"deleteMode\":\"bin\"}", true},
  };
  const Path file = cfg("settings.json");
  const Path damaged = cfg("settings.damaged.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    // An older settings.damaged.json is there first: the rename on a damaged file replaces it, and
    // the other cases leave it as it was.
    write_text(damaged, "older");
    if (c.content != nullptr) write_text(file, c.content);

    const LoadedSettings loaded = load_settings();
    if (!c.damaged) {
      EXPECT_EQ(loaded.warning, std::nullopt);
      EXPECT_EQ(loaded.settings,
                c.content ? read_settings(std::string_view(c.content)).value()
                          : default_settings());
      // None of these contents sets onboarded; only a reset turns it on.
      EXPECT_FALSE(loaded.settings.onboarded);
      EXPECT_EQ(read_text(damaged), "older");
      EXPECT_EQ(read_text(file).has_value(), c.content != nullptr);
      continue;
    }
    const auto parsed = read_settings(std::string_view(c.content));
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(loaded.settings, reset_defaults());
    EXPECT_EQ(loaded.warning, file + " is damaged (" + parsed.message() + ")." +
                                  std::string(kReset));
    EXPECT_EQ(read_text(damaged), c.content);
    // After a reset no new settings.json is written; the defaults are stored only by a later save.
    EXPECT_FALSE(fs::exists(file)) << "not rewritten after a reset";
  }
}

TEST_F(ConfigTest, SettingsJsonIsAFolder) {
  // The folder cannot be read (EISDIR); the rename moves the whole folder, contents and all, to
  // settings.damaged.json.
  fs::create_directories(cfg("settings.json/inside"));
  const LoadedSettings loaded = load_settings();
  EXPECT_EQ(loaded.settings, reset_defaults());
  EXPECT_EQ(loaded.warning, "Couldn't read " + cfg("settings.json") + ": " +
                                os_error_text(EISDIR) + std::string(kReset));
  EXPECT_TRUE(fs::is_directory(cfg("settings.damaged.json/inside")));
  EXPECT_FALSE(fs::exists(cfg("settings.json")));
}

TEST_F(ConfigTest, PathInTheWarningIsLossyText) {
  // 0xff is not valid UTF-8; lossy_text puts U+FFFD (EF BF BD) in its place, so the warning stays
  // valid UTF-8.
  dir_ = at("bad\xff");
  setenv("VANTREL_CONFIG_DIR", dir_.c_str(), 1);
  fs::create_directory(dir_);
  // An empty file is damaged, which gives the " is damaged (" form of the warning.
  write_text(cfg("settings.json"), "");
  const auto warning = load_settings().warning.value_or("");
  EXPECT_EQ(warning.rfind(at("bad\xEF\xBF\xBD/settings.json is damaged ("), 0),
            0u)
      << warning;
  EXPECT_TRUE(is_valid_utf8(warning));
}

TEST_F(ConfigTest, UnreadableSettingsAreResetAndMovedAside) {
  fs::create_directory(dir_);
  write_text(cfg("settings.json"), "{}");
  // Mode 0 makes the child's open fail with EACCES, while its hold on the folder still lets the
  // reset rename the file aside, as the last two checks show.
  ASSERT_EQ(chmod(cfg("settings.json").c_str(), 0), 0);
  for (const auto& p : {root_, dir_, cfg("settings.json")}) {
    ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0) << p;
  }
  const test::ChildResult child = test::run_as_nobody([] {
    const LoadedSettings loaded = load_settings();
    // The child reports the onboarded flag and the warning as one string, so the parent can
    // compare both.
    return std::string(loaded.settings.onboarded ? "1 " : "0 ") +
           loaded.warning.value_or("(none)");
  });
  EXPECT_EQ(child.code, 0);
  EXPECT_EQ(child.out, "1 Couldn't read " + cfg("settings.json") + ": " +
                           os_error_text(EACCES) + std::string(kReset));
  EXPECT_TRUE(fs::exists(cfg("settings.damaged.json")));
  EXPECT_FALSE(fs::exists(cfg("settings.json")));
}

// Settings whose file is exactly `bytes` long: one hidden id fills it up.
Settings settings_of_size(size_t bytes) {
  Settings s = sample_settings();
  s.ignored = {""};
  s.ignored[0].assign(bytes - write_settings_json(s)->size(), 'i');
  return s;
}

TEST_F(ConfigTest, StoredFilesUpToTheirLimitAreRead) {
  fs::create_directory(dir_);
  // Space after the value is allowed, so a file of any size can be valid.
  const std::string settings = *write_settings_json(sample_settings());
  const std::string scan = *write_scan_json(sample_scan());
  // The padding is spaces after the value, which keeps the file valid and exactly at its limit.
  write_text(cfg("settings.json"),
             settings + std::string(kSettingsFileLimit - settings.size(), ' '));
  write_text(cfg("last_scan.json"),
             scan + std::string(kLastScanFileLimit - scan.size(), ' '));
  EXPECT_EQ(load_settings().settings, sample_settings());
  EXPECT_EQ(load_last_scan(), sample_scan());

  // A byte more: the settings are damaged and reset, the scan is none.
  const std::string over_settings =
      settings + std::string(kSettingsFileLimit - settings.size() + 1, ' ');
  write_text(cfg("settings.json"), over_settings);
  write_text(cfg("last_scan.json"),
             scan + std::string(kLastScanFileLimit - scan.size() + 1, ' '));
  const LoadedSettings loaded = load_settings();
  EXPECT_EQ(loaded.settings, reset_defaults());
  // The size check comes before any parse, so the warning gives EFBIG rather than a parse message,
  // and the whole file is moved aside.
  EXPECT_EQ(loaded.warning, "Couldn't read " + cfg("settings.json") + ": " +
                                os_error_text(EFBIG) + std::string(kReset));
  EXPECT_EQ(read_text(cfg("settings.damaged.json")), over_settings);
  EXPECT_EQ(load_last_scan(), std::nullopt);
  // An oversized last_scan.json is ignored but stays where it is.
  EXPECT_TRUE(fs::exists(cfg("last_scan.json")));
}

TEST_F(ConfigTest, SettingsLargerThanTheLimitAreNotWritten) {
  const Settings largest = settings_of_size(kSettingsFileLimit);
  // write_settings refuses only sizes above the limit, so a file of exactly the limit is written
  // and loads back.
  ASSERT_TRUE(write_settings(largest).ok());
  EXPECT_EQ(load_settings().settings, largest);

  const Settings over = settings_of_size(kSettingsFileLimit + 1);
  // The refused save leaves the earlier file and no temp file beside it.
  EXPECT_EQ(write_settings(over).message(), kSettingsTooLargeText);
  EXPECT_EQ(load_settings().settings, largest);
  EXPECT_EQ(folder_names(dir_), std::vector<std::string>{"settings.json"});
}

TEST_F(ConfigTest, LastScanMissingAKeyIsIgnoredAndKept) {
  ASSERT_TRUE(write_last_scan(sample_scan()).ok());
  const auto full =
      nlohmann::json::parse(write_scan_json(sample_scan()).value());
  for (const char* key :
       {"startedAt", "finishedAt", "roots", "items", "unreadable",
        "unreadableCount", "warnings", "cancelled"}) {
    SCOPED_TRACE(key);
    nlohmann::json lacking = full;
    // The key is removed from a parsed copy, so each case differs from a valid file by that one
    // key.
    ASSERT_EQ(lacking.erase(key), 1u);
    write_text(cfg("last_scan.json"), lacking.dump());
    // A scan lacking any key gives no scan, and its file is left unchanged.
    EXPECT_EQ(load_last_scan(), std::nullopt);
    EXPECT_EQ(read_text(cfg("last_scan.json")), lacking.dump());
  }
  // Text after the value also makes the scan unreadable.
  write_text(cfg("last_scan.json"), full.dump() + " x");
  EXPECT_EQ(load_last_scan(), std::nullopt);
  // Unlike settings.json, a bad last_scan.json gets no damaged copy: it is the only entry in the
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1)
      << "nothing renamed or written beside it";
}

}  // namespace
}  // namespace vantrel
