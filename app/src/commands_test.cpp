/*
 * Exercises command_dispatch and the five short commands through the AppTest fixture, which builds
 * a StateStore over temporary config, home and code folders and lets a test call a command and
 * wait for its Answer. Each test compares the reply byte for byte with the JSON writers' output.
 * It then checks the held state and the files left in the config folder, so that a refused call is
 * shown to change neither. scan_of and item_ids build scans and read them back by item id. Most
 * cases are table-driven, with SCOPED_TRACE naming the failing input.
 */
#include "commands.hpp"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "app_fixture.hpp"
#include "lib/config.hpp"
#include "lib/json_writer.hpp"
#include "lib/records_json.hpp"

namespace vantrel::test {
namespace {

using nlohmann::json;

class CommandsTest : public AppTest {};

// Builds a finished scan whose items each remove their own path under /x/, in the order given,
// with duplicate ids kept.
Scan scan_of(std::vector<std::string> ids) {
  Scan scan;
  scan.started_at = 100;
  scan.finished_at = 101;
  for (const std::string& id : ids) {
    Item item;
    item.id = id;
    item.path = "/x/" + id;
    item.action = Remove{{item.path}};
    scan.items.push_back(item);
  }
  return scan;
}

// Returns the item ids in scan order, or an empty list when there is no scan.
std::vector<std::string> item_ids(const std::optional<Scan>& scan) {
  std::vector<std::string> ids;
  if (scan) {
    for (const Item& item : scan->items) ids.push_back(item.id);
  }
  return ids;
}

// The near misses differ by case, a trailing space, a prefix, a suffix or naming style; each must
// fall through unhandled and get the not-found text.
TEST_F(CommandsTest, DispatchMatchesNamesExactly) {
  StateStore& store = make_store(settings_with_code_root());
  for (const char* name : {"Get_state", "GET_STATE", "get_state ", "get",
                           "get_states", "", "startScan", "clean"}) {
    SCOPED_TRACE(name);
    Pending pending = dispatch(store, window_, name, json::object());
    EXPECT_FALSE(pending.handled);
    Answer answer = pending.wait();
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.text, "Command " + std::string(name) + " not found");
  }
  // A huge name is quoted by its start only.
  Answer long_name =
      call(store, window_, std::string(1'000'000, 'x'), json::object());
  // The million-byte name is cut to kQuotedValueLimit bytes followed by an ellipsis.
  EXPECT_EQ(long_name.text, "Command " + std::string(kQuotedValueLimit, 'x') +
                                "\u2026 not found");

  // Every known name is handled and answered; with no arguments those that
  // need one are rejected naming their first key.
  struct Case {
    const char* name;
    bool resolved;
    std::string text;
  };
  // The get_state and disk_space texts depend on the machine, so an empty expected text skips the
  // comparison.
  const Case cases[] = {
      {"get_state", true, ""},
      {"save_settings", false,
       "Command save_settings missing required key settings"},
      {"start_scan", false,
       "Command start_scan missing required key onProgress"},
      {"cancel", true, "null"},
      {"clean_items", false, "Command clean_items missing required key ids"},
      {"ignore_item", false, "Command ignore_item missing required key id"},
      {"disk_space", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pending pending = dispatch(store, window_, c.name, json::object());
    EXPECT_TRUE(pending.handled);
    Answer answer = pending.wait();
    EXPECT_EQ(answer.resolved, c.resolved);
    if (!c.text.empty()) {
      EXPECT_EQ(answer.text, c.text);
    }
  }
  // No command, not even start_scan or clean_items when refused, posted anything to the window.
  EXPECT_EQ(window_->total_posts(), 0u);
}

TEST_F(CommandsTest, GetStateWithoutScanOrWarning) {
  Settings settings = settings_with_code_root();
  StateStore& store = make_store(settings);
  Answer answer = call(store, window_, "get_state", json::object());
  ASSERT_TRUE(answer.resolved) << answer.text;
  // The expected text fixes the key order settings, scan, home, platform, warning and writes each
  // absent value as null.
  EXPECT_EQ(answer.text, "{\"settings\":" + *write_settings_json(settings) +
                             ",\"scan\":null,\"home\":\"" + home_ +
                             "\",\"platform\":\"linux\",\"warning\":null}");
}

TEST_F(CommandsTest, GetStateWithScanAndWarningEveryTime) {
  Settings settings = settings_with_code_root();
  Scan scan = scan_of({"a", "b"});
  StateStore& store = make_store(settings, scan, "Reset \"x\".");
  // The quotes inside the warning must come back escaped in the JSON.
  const std::string expected =
      "{\"settings\":" + *write_settings_json(settings) +
      ",\"scan\":" + *write_scan_json(scan) + ",\"home\":\"" + home_ +
      "\",\"platform\":\"linux\",\"warning\":\"Reset \\\"x\\\".\"}";
  // Calling twice shows get_state copies the scan and warning rather than consuming them.
  for (int i = 0; i < 2; ++i) {
    Answer answer = call(store, window_, "get_state", json::object());
    ASSERT_TRUE(answer.resolved) << answer.text;
    EXPECT_EQ(answer.text, expected);
  }
}

TEST_F(CommandsTest, GetStateFailsWithTheWritersMessage) {
  Scan scan = scan_of({"a"});
  // The byte 0xff is not valid UTF-8, so writing the scan fails and get_state rejects with the
  // writer's own message.
  scan.unreadable = {"/tmp/bad\xff"};
  StateStore& store = make_store(settings_with_code_root(), scan);
  Answer answer = call(store, window_, "get_state", json::object());
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.text, kInvalidUtf8Text);
}

TEST_F(CommandsTest, SaveSettingsTestsRootsAndStoresThemAsReceived) {
  const std::string link = root_ + "/to-root";
  // A symlink to / looks specific but resolves to the root, so it must be refused while being
  // quoted by its own name.
  ASSERT_EQ(symlink("/", link.c_str()), 0);
  const std::string missing = code_ + "/missing";
  std::string dots = "/";
  while (dots.size() < 1000) dots += "./";
  struct Case {
    std::vector<std::string> roots;
    std::string failure;  // empty: saved
  };
  // The first too-broad root in list order is the one reported; a missing root cannot be resolved
  // and so passes, and a path through .. is stored as sent.
  const Case cases[] = {
      {{"/"}, "/ is too broad. Choose a more specific folder."},
      {{dots},
       dots.substr(0, kQuotedValueLimit) +
           "\u2026 is too broad. Choose a more specific folder."},
      {{link}, link + " is too broad. Choose a more specific folder."},
      {{"/mnt", code_}, "/mnt is too broad. Choose a more specific folder."},
      {{code_, missing, "/", link},
       "/ is too broad. Choose a more specific folder."},
      {{missing}, ""},
      {{code_ + "/../code", missing}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.roots));
    // Removing the config folder each round lets a refusal be checked as no settings file at all.
    std::filesystem::remove_all(config_);
    Settings before = settings_with_code_root();
    StateStore& store = make_store(before);
    // Every other field is changed too, so a match shows the whole object was stored, not only the
    // roots.
    Settings sent = before;
    sent.roots = c.roots;
    sent.threshold_days = 7;
    sent.delete_mode = DeleteMode::kPermanent;
    sent.ignored = {"x"};
    Answer answer =
        call(store, window_, "save_settings",
             {{"settings", json::parse(*write_settings_json(sent))}});
    if (c.failure.empty()) {
      EXPECT_TRUE(answer.resolved);
      EXPECT_EQ(answer.text, "null");
      EXPECT_EQ(stored("settings.json"), *write_settings_json(sent));
      EXPECT_EQ(store.state().settings, sent);
    } else {
      EXPECT_FALSE(answer.resolved);
      EXPECT_EQ(answer.text, c.failure);
      EXPECT_FALSE(stored("settings.json"));
      EXPECT_EQ(store.state().settings, before);
    }
  }
}

TEST_F(CommandsTest, SaveSettingsWithoutRootsTakesTheHomeFolder) {
  StateStore& store = make_store(settings_with_code_root());
  // An object holding only onboarded is accepted, and the stored roots become the home folder.
  Answer answer = call(store, window_, "save_settings",
                       {{"settings", {{"onboarded", true}}}});
  ASSERT_TRUE(answer.resolved) << answer.text;
  EXPECT_EQ(store.state().settings.roots, std::vector<std::string>{home_});
  EXPECT_TRUE(store.state().settings.onboarded);
}

TEST_F(CommandsTest, SaveSettingsRejectsMalformedArguments) {
  StateStore& store = make_store(settings_with_code_root());
  // A number, a wrong-case delete mode and a null roots each fail to read as Settings.
  for (json settings : {json(5), json::parse(R"({"deleteMode":"Trash"})"),
                        json::parse(R"({"roots":null})")}) {
    SCOPED_TRACE(settings.dump());
    Answer answer =
        call(store, window_, "save_settings", {{"settings", settings}});
    EXPECT_FALSE(answer.resolved);
    EXPECT_TRUE(answer.text.starts_with(
        "Invalid args `settings` for command `save_settings`: "))
        << answer.text;
    // The prefix is 53 bytes, so a length above 55 shows that some detail text follows it.
    EXPECT_GT(answer.text.size(), 55u);
  }
  EXPECT_FALSE(stored("settings.json"));
}

TEST_F(CommandsTest, SaveSettingsReportsAFailedWrite) {
  // A plain file sitting at the config folder's path makes write_settings fail with an OS error.
  write_file(config_, "a file where the folder should be");
  Settings before = settings_with_code_root();
  StateStore& store = make_store(before);
  Settings sent = before;
  sent.threshold_days = 9;
  Answer answer = call(store, window_, "save_settings",
                       {{"settings", json::parse(*write_settings_json(sent))}});
  EXPECT_FALSE(answer.resolved);
  EXPECT_TRUE(answer.text.starts_with("Couldn't save settings: "))
      << answer.text;
  EXPECT_NE(answer.text.find(" (os error "), std::string::npos) << answer.text;
  EXPECT_EQ(store.state().settings, before);
}

TEST_F(CommandsTest, IgnoreItemPrunesTheScanAndAppendsTheIdOnce) {
  Settings settings = settings_with_code_root();
  settings.ignored = {"a", "x"};
  // The scan holds a twice and both copies are pruned; the second round finds a already last and
  // nowhere in the scan, so it yields the same files, and the extra key other is ignored.
  StateStore& store = make_store(settings, scan_of({"a", "b", "a", "c"}));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Answer answer = call(store, window_, "ignore_item",
                         {{"id", "a"}, {"ignore", true}, {"other", 1}});
    ASSERT_TRUE(answer.resolved) << answer.text;
    Settings expected = settings;
    // ignored {a,x} becomes {x,a}: the old entry is erased and the id appended at the end.
    expected.ignored = {"x", "a"};
    EXPECT_EQ(answer.text, *write_settings_json(expected));
    EXPECT_EQ(store.state().settings, expected);
    EXPECT_EQ(stored("settings.json"), answer.text);
    EXPECT_EQ(item_ids(store.state().scan),
              (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(stored("last_scan.json"), *write_scan_json(*store.state().scan));
  }
}

TEST_F(CommandsTest, IgnoreItemForAnIdOutsideTheScanStillRewritesIt) {
  Scan scan = scan_of({"b"});
  StateStore& store = make_store(settings_with_code_root(), scan);
  ASSERT_TRUE(
      call(store, window_, "ignore_item", {{"id", "zz"}, {"ignore", true}})
          .resolved);
  // Nothing matches zz, yet last_scan.json is still written, equal to the untouched scan.
  EXPECT_EQ(stored("last_scan.json"), *write_scan_json(scan));
  EXPECT_EQ(store.state().settings.ignored, std::vector<std::string>{"zz"});
}

TEST_F(CommandsTest, ShowAgainKeepsTheScanAndRewritesTheSettings) {
  Settings settings = settings_with_code_root();
  // Showing again removes every copy of the id, so {a,b,a} becomes {b}; the scan is not touched
  // and no last_scan.json is written.
  settings.ignored = {"a", "b", "a"};
  StateStore& store = make_store(settings, scan_of({"c"}));

  Answer answer =
      call(store, window_, "ignore_item", {{"id", "a"}, {"ignore", false}});
  ASSERT_TRUE(answer.resolved) << answer.text;
  Settings expected = settings;
  expected.ignored = {"b"};
  EXPECT_EQ(answer.text, *write_settings_json(expected));

  // An id that is not ignored: the settings are written back unchanged.
  answer =
      call(store, window_, "ignore_item", {{"id", "q"}, {"ignore", false}});
  ASSERT_TRUE(answer.resolved) << answer.text;
  EXPECT_EQ(answer.text, *write_settings_json(expected));
  EXPECT_EQ(stored("settings.json"), answer.text);
  EXPECT_FALSE(stored("last_scan.json"));
  EXPECT_EQ(item_ids(store.state().scan), std::vector<std::string>{"c"});
}

TEST_F(CommandsTest, IgnoreItemRejectsMissingOrMalformedArguments) {
  StateStore& store = make_store(settings_with_code_root(), scan_of({"a"}));
  struct Case {
    json args;
    std::string text;
  };
  // A missing key is reported before any type is checked, and a huge wrong value is quoted by its
  // first kQuotedValueLimit bytes and an ellipsis.
  const Case cases[] = {
      {{{"id", "a"}}, "Command ignore_item missing required key ignore"},
      {{{"ignore", true}}, "Command ignore_item missing required key id"},
      {{{"id", 3}, {"ignore", true}},
       "Invalid args `id` for command `ignore_item`: invalid type: integer "
       "`3`, expected a string"},
      {{{"id", "a"}, {"ignore", "yes"}},
       "Invalid args `ignore` for command `ignore_item`: invalid type: "
       "string \"yes\", expected a boolean"},
      {{{"id", "a"}, {"ignore", nullptr}},
       "Invalid args `ignore` for command `ignore_item`: invalid type: null, "
       "expected a boolean"},
      {{{"id", "a"}, {"ignore", std::string(1'000'000, 'y')}},
       "Invalid args `ignore` for command `ignore_item`: invalid type: "
       "string \"" +
           std::string(kQuotedValueLimit, 'y') +
           "\u2026\", expected a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Answer answer = call(store, window_, "ignore_item", c.args);
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.text, c.text);
  }
  // No refused call changed the scan or wrote either file.
  EXPECT_EQ(item_ids(store.state().scan), std::vector<std::string>{"a"});
  EXPECT_FALSE(stored("settings.json"));
  EXPECT_FALSE(stored("last_scan.json"));
}

TEST_F(CommandsTest, IgnoreItemKeepsThePruningWhenTheSettingsWriteFails) {
  // The scan is pruned and written before the settings write fails, so the held scan keeps only b
  // while the settings stay as they were.
  write_file(config_, "a file where the folder should be");
  Settings settings = settings_with_code_root();
  StateStore& store = make_store(settings, scan_of({"a", "b"}));
  Answer answer =
      call(store, window_, "ignore_item", {{"id", "a"}, {"ignore", true}});
  EXPECT_FALSE(answer.resolved);
  EXPECT_TRUE(answer.text.starts_with("Couldn't save settings: "))
      << answer.text;
  EXPECT_EQ(store.state().settings, settings);
  EXPECT_EQ(item_ids(store.state().scan), std::vector<std::string>{"b"});
}

// The item that takes the settings past their limit is not hidden (the
// settings and their file stay as they were), and the text says why in the
// program's words, not the system's.
TEST_F(CommandsTest, IgnoreItemPastTheSettingsLimitSaysWhy) {
  Settings settings = settings_with_code_root();
  settings.ignored = {""};
  const std::string item(100, 'i');
  // room is how far the settings file, holding one empty ignored id, can still grow before it
  // reaches kSettingsFileLimit.
  const size_t room =
      kSettingsFileLimit - write_settings_json(settings)->size();
  // With the comma and quotes it adds, `item` no longer fits.
  settings.ignored[0].assign(room - item.size() - 2, 'x');
  // The file now sits 102 bytes under the limit; ignoring item adds 103 bytes (its 100, two quotes
  // and a comma), one byte too many.
  StateStore& store = make_store(settings, scan_of({item}));
  // The settings are written first so that the file can be shown unchanged after the refused call.
  ASSERT_TRUE(write_settings(settings).ok());
  const std::optional<std::string> before = stored("settings.json");

  Answer answer =
      call(store, window_, "ignore_item", {{"id", item}, {"ignore", true}});
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.text,
            "Couldn't save settings: they would pass 1 MiB, the most Vantrel "
            "keeps (about 10,000 hidden items).");
  EXPECT_EQ(store.state().settings, settings);
  EXPECT_EQ(stored("settings.json"), before);

  // One byte shorter, the same item fits exactly.
  settings.ignored[0].pop_back();
  StateStore& fits = make_store(settings, scan_of({item}));
  answer = call(fits, window_, "ignore_item", {{"id", item}, {"ignore", true}});
  ASSERT_TRUE(answer.resolved) << answer.text;
  // Reaching the limit exactly is allowed; only passing it is refused.
  EXPECT_EQ(stored("settings.json")->size(), kSettingsFileLimit);
}

TEST_F(CommandsTest, CancelSetsTheFlagOnly) {
  StateStore& store = make_store(settings_with_code_root());
  Answer answer = call(store, window_, "cancel", json::object());
  EXPECT_TRUE(answer.resolved);
  EXPECT_EQ(answer.text, "null");
  // cancel only raises the flag; busy stays false because no task is started.
  EXPECT_TRUE(store.state().cancel_flag->load());
  EXPECT_FALSE(store.state().busy.load());
}

TEST_F(CommandsTest, DiskSpaceOfTheHomeVolume) {
  StateStore& store = make_store(settings_with_code_root());
  Answer answer = call(store, window_, "disk_space", json::object());
  ASSERT_TRUE(answer.resolved) << answer.text;
  json space = json::parse(answer.text);
  struct statvfs info {};
  ASSERT_EQ(statvfs(home_.c_str(), &info), 0);
  EXPECT_EQ(answer.text.find("{\"free\":"), 0u) << answer.text;
  // total is the fragment size times all blocks, while free counts only blocks available to
  // unprivileged users, so it cannot exceed total.
  EXPECT_EQ(space["total"].get<uint64_t>(),
            uint64_t{info.f_frsize} * uint64_t{info.f_blocks});
  EXPECT_LE(space["free"].get<uint64_t>(), space["total"].get<uint64_t>());
}

TEST_F(CommandsTest, DiskSpaceIsNullWhenTheVolumeCannotBeQueried) {
  // Two homes that statvfs cannot query: a folder that does not exist, and a path with a NUL
  // inside, built with an explicit length of 8 so that the NUL survives.
  for (std::string home : {root_ + "/gone", std::string("/tmp/a\0b", 8)}) {
    EnvPaths env = detect_env_paths();
    env.home = home;
    StateStore& store = make_store(settings_with_code_root(), {}, {}, env);
    Answer answer = call(store, window_, "disk_space", json::object());
    EXPECT_TRUE(answer.resolved);
    EXPECT_EQ(answer.text, "null");
  }
}

}  // namespace
}  // namespace vantrel::test
