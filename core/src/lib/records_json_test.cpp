/*
 * Tests that the record readers and writers agree with each other. Settings are read both from
 * text and from a parsed bridge value: absent keys take defaults, and bad input is refused with a
 * message that names the problem and gives a line and column only for text. Items, scans and
 * actions are read in map or array form, with required keys, lengths, ranges and repeated keys
 * checked. Writers give compact text in declared key order, and any invalid UTF-8 path fails the
 * whole write. Every record written reads back equal. The fixture points HOME at kHome before each
 * test, so the default roots are known.
 */
#include "lib/records_json.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>

namespace vantrel {
namespace {

// The default roots equal {kHome} because SetUp exports it as HOME; the tests compare against it
// directly.
constexpr char kHome[] = "/home/records-test";

// An item in the map form as the writer lays it out.
constexpr char kItemText[] =
    R"({"id":"/p/node_modules","group":"projects","kind":"node-modules",)"
    R"("title":"app","subtitle":"node_modules","path":"/p/node_modules",)"
    R"("bytes":2000000,"files":10,"lastUsed":1700000000,"safety":"safe",)"
    R"("restore":"npm install","notes":[],"inUse":false,"orphaned":false,)"
    R"("action":{"type":"remove","paths":["/p/node_modules"]}})";

// Splices the item text in verbatim rather than through a parsed document, so callers can place
// raw values and compute error columns from the item's offset in the returned text.
std::string scan_text(const std::string& item) {
  return R"({"startedAt":1,"finishedAt":2,"roots":["/p"],"items":[)" + item +
         R"(],"unreadable":[],"unreadableCount":0,"warnings":[],)"
         R"("cancelled":false})";
}

// kItemText with one key changed, or removed when `v` is none.
std::string item_with(const std::string& key,
                      const std::optional<nlohmann::ordered_json>& v) {
  // ordered_json keeps kItemText's key order, so the dump keeps the writer's layout; the array
  // form built below depends on that order.
  auto item = nlohmann::ordered_json::parse(kItemText);
  if (v) {
    item[key] = *v;
  } else {
    item.erase(key);
  }
  return item.dump();
}

template <class T>
std::string error_of(const Result<T>& result) {
  // A successful read becomes the word "read", so a read that should have failed shows up as a
  // plain string mismatch instead of a crash.
  return result ? "read" : result.message();
}

// Fills every field with awkward values: u64 maximum bytes, i64 minimum lastUsed, a quote and a
// tab, multi-byte UTF-8, an empty note and a backslash. Both booleans are set to true so they
// differ from the defaults.
Item sample_item(Action action) {
  Item item;
  item.id = "sim:ABC";
  item.group = Group::kDevices;
  item.kind = "ios-simulator";
  item.title = "iPhone 15 \"Pro\"";
  item.subtitle = "iOS 17.2\ttab";
  item.path = "/Users/me/Library/Developer/CoreSimulator/Devices/ABC";
  item.bytes = std::numeric_limits<uint64_t>::max();
  item.files = 0;
  item.last_used = std::numeric_limits<int64_t>::min();
  item.safety = Safety::kReview;
  item.restore = "Create it again in Xcode \xE2\x80\x94 data is lost.";
  item.notes = {"one", "", "caf\xC3\xA9/\\"};
  item.in_use = true;
  item.orphaned = true;
  item.action = std::move(action);
  return item;
}

// Three items, one per action kind, with varied group, safety and orphaned values. The first item
// has no lastUsed, startedAt is negative and finishedAt is the i64 maximum.
Scan sample_scan() {
  Scan scan;
  scan.started_at = -5;
  scan.finished_at = std::numeric_limits<int64_t>::max();
  scan.roots = {"/p", "/q r"};
  scan.items = {sample_item(Remove{{"/a", "/b"}}), sample_item(Simulator{"U"}),
                sample_item(Runtime{"R"})};
  scan.items[0].last_used.reset();
  scan.items[0].group = Group::kCaches;
  scan.items[0].safety = Safety::kRebuild;
  scan.items[1].orphaned = false;
  scan.unreadable = {"/p/locked"};
  scan.unreadable_count = 3;
  scan.warnings = {"Skipped /Volumes/X: it is a whole disk."};
  scan.cancelled = true;
  return scan;
}

class RecordsJson : public ::testing::Test {
 protected:
  // The overwrite flag 1 replaces any HOME the test runner had.
  void SetUp() override { setenv("HOME", kHome, 1); }
};

TEST_F(RecordsJson, SettingsReadWithDefaultsForAbsentKeys) {
  struct Case {
    std::string in;
    Settings expected;
  };
  // Field order is onboarded, roots, thresholdDays, deleteMode, ignored, the same order as the
  // array form in the last case and the writer's key order.
  const Settings defaults{false, {kHome}, 30, DeleteMode::kTrash, {}};
  auto with = [&](auto change) {
    Settings s = defaults;
    change(s);
    return s;
  };
  // Unknown keys, even nested ones, are skipped, and key matching is case-sensitive, so
  // "Onboarded" is ignored. A short array form such as "[true]" fills its missing tail with
  // defaults. deleteMode also reads as a one-key object whose value is null, and 4294967295 is the
  // largest u32.
  const Case cases[] = {
      {"{}", defaults},
      {R"({"roots":[]})", with([](Settings& s) { s.roots.clear(); })},
      {R"({"thresholdDays":7,"extra":{"a":[1,{"b":null}]},"Onboarded":true})",
       with([](Settings& s) { s.threshold_days = 7; })},
      {"[true]", with([](Settings& s) { s.onboarded = true; })},
      {R"({"deleteMode":{"permanent":null}})",
       with([](Settings& s) { s.delete_mode = DeleteMode::kPermanent; })},
      {R"({"thresholdDays":4294967295})",
       with([](Settings& s) { s.threshold_days = 4294967295u; })},
      {R"([false,["/a",""],7,"permanent",["x"]])",
       Settings{false, {"/a", ""}, 7, DeleteMode::kPermanent, {"x"}}},
  };
  // Each case must give the same Settings from text and from the parsed value, so both paths keep
  // the same defaults.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto read = read_settings(c.in);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(*read, c.expected);
    auto bridge = read_settings(nlohmann::json::parse(c.in));
    ASSERT_TRUE(bridge.ok()) << bridge.message();
    EXPECT_EQ(*bridge, c.expected);
  }
}

TEST_F(RecordsJson, SettingsRefusedWithAMessageNamingTheProblem) {
  struct Case {
    std::string in, message;
  };
  // Values of 300 characters exceed the quoting limit: messages quote the first kQuotedValueLimit
  // characters plus an ellipsis. A number is quoted as "1." plus 98 digits, 100 characters, then
  // the ellipsis.
  const std::string big(300, 'x');
  const std::string big_number(300, '5');
  const std::string clipped = std::string(kQuotedValueLimit, 'x') + "\u2026";
  // The column points at the last character read. For {"thresholdDays":-1}, the prefix
  // {"thresholdDays": takes 17 columns and -1 ends at column 19. For the long string, 18 + 300 +
  // closing quote = 319. For a repeated key, the column is the end of the second key.
  const Case cases[] = {
      {R"({"roots":null})",
       "invalid type: null, expected an array at line 1 column 13"},
      {R"({"thresholdDays":7.5})",
       "invalid type: floating point `7.5`, expected u32 at line 1 column 20"},
      {R"({"thresholdDays":1e2})",
       "invalid type: floating point `1e2`, expected u32 at line 1 column 20"},
      {R"({"thresholdDays":-1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 19"},
      {R"({"thresholdDays":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 27"},
      {R"({"thresholdDays":"x"})",
       "invalid type: string \"x\", expected u32 at line 1 column 20"},
      {R"({"onboarded":1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 14"},
      {R"({"ignored":[1]})",
       "invalid type: integer `1`, expected a string at line 1 column 13"},
      {R"({"deleteMode":"Trash"})",
       "unknown variant `Trash`, expected one of `trash`, `permanent` "
       "at line 1 column 21"},
      {R"({"deleteMode":{"permanent":1}})",
       "invalid type: integer `1`, expected null at line 1 column 28"},
      {R"({"deleteMode":{"permanent":null,"trash":null}})",
       "invalid type: object with 2 keys, expected enum DeleteMode "
       "at line 1 column 45"},
      {R"({"deleteMode":{}})",
       "invalid type: object with 0 keys, expected enum DeleteMode "
       "at line 1 column 16"},
      {R"({"deleteMode":{"Trash":null}})",
       "unknown variant `Trash`, expected one of `trash`, `permanent` "
       "at line 1 column 22"},
      {R"({"deleteMode":["trash"]})",
       "invalid type: array, expected enum DeleteMode at line 1 column 23"},
      {R"({"onboarded":true,"onboarded":false})",
       "duplicate field `onboarded` at line 1 column 29"},
      {R"([true,[],30,"trash",[],1])",
       "invalid length 6, expected at most 5 elements at line 1 column 25"},
      {R"("x")",
       "invalid type: string \"x\", expected struct Settings at line 1 column "
       "3"},
      {"{\n  \"onboarded\": true,\n  \"thresholdDays\": \"x\"\n}",
       "invalid type: string \"x\", expected u32 at line 3 column 22"},
      {"{} {}", "trailing characters at line 1 column 4"},
      // A long value is quoted by its start only.
      {R"({"thresholdDays":")" + big + R"("})",
       "invalid type: string \"" + clipped +
           "\", expected u32 at line 1 "
           "column 319"},
      {R"({"thresholdDays":1.)" + big_number + "}",
       "invalid type: floating point `1." + big_number.substr(0, 98) +
           "\u2026`, expected u32 at line 1 column 319"},
      {R"({"deleteMode":")" + big + R"("})",
       "unknown variant `" + clipped +
           "`, expected one of `trash`, `permanent` at line 1 column 316"},
      {R"({")" + big + R"(":1,")" + big + R"(":2})",
       "duplicate field `" + clipped + "` at line 1 column 608"},
  };
  // Inputs reach over 600 characters, so only their start goes into the trace.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 60));
    EXPECT_EQ(error_of(read_settings(c.in)), c.message);
  }
}

// Reading from a parsed value can give no position, so the same wording ends without "at line …
// column". read_delete_mode accepts both the string and the one-key object form.
TEST_F(RecordsJson, BridgeMessagesHaveNoPosition) {
  using nlohmann::json;
  EXPECT_EQ(error_of(read_settings(json::parse(R"({"thresholdDays":-1})"))),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(error_of(read_settings(json{{"roots", nullptr}})),
            "invalid type: null, expected an array");
  EXPECT_EQ(*read_delete_mode(json("permanent")), DeleteMode::kPermanent);
  EXPECT_EQ(*read_delete_mode(json{{"trash", nullptr}}), DeleteMode::kTrash);
  EXPECT_EQ(error_of(read_delete_mode(json("Trash"))),
            "unknown variant `Trash`, expected one of `trash`, `permanent`");
  EXPECT_EQ(error_of(read_delete_mode(json(1.5))),
            "invalid type: floating point `1.5`, expected enum DeleteMode");
}

// Searches upward from 54321 for a uid with no passwd entry, so the child has neither HOME nor a
// home lookup result.
TEST_F(RecordsJson, DefaultRootsAreEmptyWithoutAHome) {
  uid_t uid = 54321;
  while (getpwuid(uid) != nullptr) ++uid;
  // Runs in a forked child so the uid change and unset HOME do not reach the rest of the test
  // process.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    unsetenv("HOME");
    // Exit status 2 means the child could not take the uid. The parent accepts only status 0, so
    // that case counts as a failure.
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) {
      _exit(2);
    }
    auto read = read_settings("{}");
    // _exit skips atexit handlers and stdio flushing, which belong to the parent's copy of the
    // test runner.
    _exit(read.ok() && read->roots.empty() && default_settings().roots.empty()
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// lastUsed may be absent or null and reads as none either way. The writer always emits the key as
// "lastUsed":null. orphaned may be absent and reads as false.
TEST_F(RecordsJson, ItemOptionalKeysAndArrayForm) {
  auto without_last_used = read_item(item_with("lastUsed", std::nullopt));
  ASSERT_TRUE(without_last_used.ok()) << without_last_used.message();
  EXPECT_FALSE(without_last_used->last_used.has_value());
  EXPECT_NE(write_item_json(*without_last_used)->find(R"("lastUsed":null,)"),
            std::string::npos);

  auto null_last_used =
      read_item(item_with("lastUsed", nlohmann::ordered_json()));
  ASSERT_TRUE(null_last_used.ok()) << null_last_used.message();
  EXPECT_EQ(null_last_used->last_used, std::nullopt);
  auto item = read_item(kItemText);
  ASSERT_TRUE(item.ok()) << item.message();
  EXPECT_EQ(item->last_used, 1700000000);

  auto without_orphaned = read_item(item_with("orphaned", std::nullopt));
  ASSERT_TRUE(without_orphaned.ok());
  EXPECT_FALSE(without_orphaned->orphaned);

  // The array form: fifteen values, lastUsed present as null.
  const auto object = nlohmann::ordered_json::parse(kItemText);
  auto values = nlohmann::ordered_json::array();
  for (const auto& [key, value] : object.items()) {
    values.push_back(key == "lastUsed" ? nlohmann::ordered_json() : value);
  }
  auto from_array = read_item(values.dump());
  ASSERT_TRUE(from_array.ok()) << from_array.message();
  Item expected = *item;
  expected.last_used.reset();
  EXPECT_EQ(*from_array, expected);

  // A length error is reported at the closing bracket, which is the last character, so the column
  // equals the dumped length.
  auto short_form = values;
  short_form.erase(short_form.size() - 1);
  EXPECT_EQ(error_of(read_item(short_form.dump())),
            "invalid length 14, expected 15 elements at line 1 column " +
                std::to_string(short_form.dump().size()));
  auto long_form = values;
  long_form.push_back(1);
  EXPECT_EQ(error_of(read_item(long_form.dump())),
            "invalid length 16, expected 15 elements at line 1 column " +
                std::to_string(long_form.dump().size()));
}

// Every key here is required; lastUsed and orphaned are the only optional item keys. find(item) +
// size() is the 1-based column of the item's closing brace, where a missing field is reported.
TEST_F(RecordsJson, ScanRefusesAnyMissingRequiredKey) {
  for (const char* key :
       {"id", "group", "kind", "title", "subtitle", "path", "bytes", "files",
        "safety", "restore", "notes", "inUse", "action"}) {
    SCOPED_TRACE(key);
    const std::string item = item_with(key, std::nullopt);
    const std::string text = scan_text(item);
    EXPECT_EQ(error_of(read_scan(text)),
              "missing field `" + std::string(key) + "` at line 1 column " +
                  std::to_string(text.find(item) + item.size()));
  }
  // A scan has no defaults, unlike settings: a missing cancelled key is reported at the scan's
  // last brace. Its array form needs all 8 values, and the 7-value text has 19 characters.
  auto scan = nlohmann::ordered_json::parse(scan_text(kItemText));
  scan.erase("cancelled");
  const std::string text = scan.dump();
  EXPECT_EQ(error_of(read_scan(text)),
            "missing field `cancelled` at line 1 column " +
                std::to_string(text.size()));
  EXPECT_EQ(error_of(read_scan(R"([1,2,[],[],[],0,[]])")),
            "invalid length 7, expected 8 elements at line 1 column 19");
  EXPECT_TRUE(read_scan(R"([1,2,[],[],[],0,[],false])").ok());
}

TEST_F(RecordsJson, ScanRefusesBadValuesInsideItems) {
  struct Case {
    std::string key, value, message;
  };
  const Case cases[] = {
      {"bytes", "18446744073709551616",
       "invalid value: integer `18446744073709551616`, expected u64"},
      {"bytes", "-1", "invalid value: integer `-1`, expected u64"},
      {"lastUsed", "-9223372036854775809",
       "invalid value: integer `-9223372036854775809`, expected i64 or null"},
      {"lastUsed", R"("x")",
       "invalid type: string \"x\", expected i64 or null"},
      {"group", R"("Projects")",
       "unknown variant `Projects`, expected one of `projects`, `caches`, "
       "`devices`"},
      {"safety", R"({"unsafe":null})",
       "unknown variant `unsafe`, expected one of `safe`, `rebuild`, `review`"},
      {"notes", "null", "invalid type: null, expected an array"},
      {"action", "1", "invalid type: integer `1`, expected enum Action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Put the value in as written: a big number must not pass through a
    // parsed document.
    std::string item = item_with(c.key, "@");
    // "@" dumps as the three characters "\"@\"", so replacing those 3 characters puts the raw
    // value text in its place.
    item.replace(item.find(R"("@")"), 3, c.value);
    const std::string message = error_of(read_scan(scan_text(item)));
    // Only the message before the position is compared, since each value has a different length.
    EXPECT_EQ(message.substr(0, message.find(" at line 1 column ")), c.message);
  }
  // A key given twice inside an item inside the scan.
  std::string twice = kItemText;
  // Inserting "bytes":1, after the opening brace makes bytes appear twice. The error column is the
  // find index of "bytes":2 plus 7, the length of "bytes" with its quotes. That index plus 7 is
  // the 1-based column of the second key's closing quote.
  twice.insert(1, R"("bytes":1,)");
  EXPECT_EQ(error_of(read_scan(scan_text(twice))),
            "duplicate field `bytes` at line 1 column " +
                std::to_string(scan_text(twice).find("\"bytes\":2") + 7));
}

TEST_F(RecordsJson, ActionForms) {
  struct Case {
    std::string in;
    std::optional<Action> expected;
    std::string message;
  };
  // In map form, the keys may come in any order and unknown keys are ignored, such as udid on a
  // runtime. The array form is the tag followed by exactly one value. An empty array reports the
  // type tag as missing.
  const Case cases[] = {
      {R"({"paths":["/a"],"type":"remove"})", Remove{{"/a"}}, ""},
      {R"({"type":"runtime","id":"R1","udid":"U"})", Runtime{"R1"}, ""},
      {R"(["simulator","U-1"])", Simulator{"U-1"}, ""},
      {R"(["remove",["/a","/b"]])", Remove{{"/a", "/b"}}, ""},
      {R"({"type":"remove"})", {}, "missing field `paths` at line 1 column 17"},
      {R"({"type":"Remove","paths":[]})",
       {},
       "unknown variant `Remove`, expected one of `remove`, `simulator`, "
       "`runtime` at line 1 column 16"},
      {R"(["simulator"])",
       {},
       "invalid length 0, expected 1 element at line 1 column 13"},
      {R"(["remove",["/a"],"x"])",
       {},
       "invalid length 2, expected 1 element at line 1 column 21"},
      {"[]", {}, "missing field `type` at line 1 column 2"},
      {R"({"paths":[]})", {}, "missing field `type` at line 1 column 12"},
      {R"({"type":1,"paths":[]})",
       {},
       "invalid type: integer `1`, expected a string at line 1 column 9"},
      {R"({"type":"simulator","udid":5})",
       {},
       "invalid type: integer `5`, expected a string at line 1 column 28"},
      {R"("remove")",
       {},
       "invalid type: string \"remove\", expected enum Action at line 1 column "
       "8"},
      {R"({"type":"remove","paths":[],"type":"remove"})",
       {},
       "duplicate field `type` at line 1 column 34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto read = read_action(c.in);
    if (c.expected) {
      ASSERT_TRUE(read.ok()) << read.message();
      EXPECT_EQ(*read, *c.expected);
    } else {
      EXPECT_EQ(error_of(read), c.message);
    }
  }
}

TEST_F(RecordsJson, WritesCompactTextInDeclaredOrder) {
  // Output has no spaces and follows the field order. Quotes and tabs are escaped, while
  // multi-byte UTF-8 stays as raw bytes. Extreme integers are written in full.
  EXPECT_EQ(*write_settings_json(
                Settings{true, {"/a"}, 7, DeleteMode::kPermanent, {"x"}}),
            R"({"onboarded":true,"roots":["/a"],"thresholdDays":7,)"
            R"("deleteMode":"permanent","ignored":["x"]})");
  Item item = sample_item(Simulator{"U"});
  item.notes = {};
  EXPECT_EQ(*write_item_json(item),
            R"({"id":"sim:ABC","group":"devices","kind":"ios-simulator",)"
            R"("title":"iPhone 15 \"Pro\"","subtitle":"iOS 17.2\ttab",)"
            R"("path":"/Users/me/Library/Developer/CoreSimulator/Devices/ABC",)"
            R"("bytes":18446744073709551615,"files":0,)"
            R"("lastUsed":-9223372036854775808,"safety":"review",)"
            R"("restore":"Create it again in Xcode )"
            "\xE2\x80\x94"
            R"( data is lost.","notes":[],"inUse":true,"orphaned":true,)"
            R"("action":{"type":"simulator","udid":"U"}})");
  // A default Scan writes zeros, empty arrays and false, with every key present.
  EXPECT_EQ(*write_scan_json(Scan{}),
            R"({"startedAt":0,"finishedAt":0,"roots":[],"items":[],)"
            R"("unreadable":[],"unreadableCount":0,"warnings":[],)"
            R"("cancelled":false})");
  EXPECT_EQ(*write_scan_progress_json(
                ScanProgress{ScanPhase::kMeasuring, 1, 2, 3, 4, "/p/x"}),
            R"({"phase":"measuring","folders":1,"found":2,"measured":3,)"
            R"("toMeasure":4,"current":"/p/x"})");
  EXPECT_EQ(*write_clean_progress_json(CleanProgress{1, 2, "app"}),
            R"({"done":1,"total":2,"current":"app"})");
  // An outcome with no error writes "error":null rather than leaving the key out.
  CleanResult result{{CleanOutcome{"/a", "a", true, 5, true, std::nullopt},
                      CleanOutcome{"sim:U", "U", false, 0, false, "No."}},
                     0,
                     5,
                     1,
                     false};
  EXPECT_EQ(*write_clean_result_json(result),
            R"({"outcomes":[{"id":"/a","title":"a","ok":true,"bytes":5,)"
            R"("trashed":true,"error":null},{"id":"sim:U","title":"U",)"
            R"("ok":false,"bytes":0,"trashed":false,"error":"No."}],)"
            R"("freed":0,"trashed":5,"failed":1,"cancelled":false})");
}

// A bad path in the unreadable list, the roots or an action's paths fails the whole scan write
// with one message; no partial text is returned.
TEST_F(RecordsJson, InvalidUtf8PathFailsTheWholeWrite) {
  const std::string bad = "/p/\xFF\xFE";
  std::vector<Scan> scans(3, sample_scan());
  scans[0].unreadable.push_back(bad);
  scans[1].roots.push_back(bad);
  scans[2].items[0].action = Remove{{"/ok", bad}};
  for (const Scan& scan : scans) {
    auto text = write_scan_json(scan);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.message(), "path contains invalid UTF-8 characters");
  }
  // Settings roots are checked the same way.
  EXPECT_FALSE(write_settings_json(Settings{false, {bad}, 30, {}, {}}).ok());
}

// The scan holds all three action kinds and extreme integers, and each item is also round-tripped
// alone.
TEST_F(RecordsJson, EveryRecordReadsBackEqual) {
  const Scan scan = sample_scan();
  auto scan_json = write_scan_json(scan);
  ASSERT_TRUE(scan_json.ok());
  auto scan_back = read_scan(*scan_json);
  ASSERT_TRUE(scan_back.ok()) << scan_back.message();
  EXPECT_EQ(*scan_back, scan);

  for (const Item& item : scan.items) {
    auto back = read_item(*write_item_json(item));
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, item);
  }

  // The settings cases cover defaults, a threshold of 0 and the u32 maximum, non-ASCII roots, a
  // newline in ignored, and empty lists.
  const Settings settings_cases[] = {
      Settings{},
      Settings{true,
               {"/a", "/b c", "\xC3\xA9"},
               0,
               DeleteMode::kPermanent,
               {"sim:X", "runtime:Y", "/p\n"}},
      Settings{false,
               {},
               std::numeric_limits<uint32_t>::max(),
               DeleteMode::kTrash,
               {}},
  };
  // Settings text must read back equal both as text and as a parsed bridge value.
  for (const Settings& settings : settings_cases) {
    auto text = write_settings_json(settings);
    ASSERT_TRUE(text.ok());
    SCOPED_TRACE(*text);
    EXPECT_EQ(*read_settings(*text), settings);
    EXPECT_EQ(*read_settings(nlohmann::json::parse(*text)), settings);
  }
}

}  // namespace
}  // namespace vantrel
