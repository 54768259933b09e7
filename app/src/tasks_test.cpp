/*
 * Drives start_scan and clean_items end to end through the fixture's store, fake window and
 * project folders on disk. Each test checks the answer, the stored scan, last_scan.json, busy and
 * every post on a channel. dispatch gives a Pending whose wait returns the Answer; call answers at
 * once and is used for cancel and for the front half's rejections. The FakeWindow's hold,
 * wait_held and open pause a task inside a progress post on one channel, which fixes the timing
 * between a running task and a second command. fail makes a post refused. messages checks
 * ProgressChannel's numbering over a whole channel.
 */
#include "tasks.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.hpp"
#include "lib/json_writer.hpp"
#include "lib/records_json.hpp"

namespace vantrel::test {
namespace {

using nlohmann::json;

constexpr size_t kBig = 1'200'000;  // above the scan's 1,000,000-byte floor

class TasksTest : public AppTest {
 protected:
  Pending start_scan(uint32_t id) {
    return dispatch(*store_, window_, "start_scan",
                    {{"onProgress", channel(id)}});
  }
  Pending clean(std::vector<std::string> ids, uint32_t id,
                const char* mode = "permanent") {
    return dispatch(
        *store_, window_, "clean_items",
        {{"ids", ids}, {"mode", mode}, {"onProgress", channel(id)}});
  }

  // Messages numbered 0..n-1 in order, then exactly one end marker with n;
  // returns the payloads.
  std::vector<json> messages(uint32_t id) {
    std::vector<json> posts = window_->posts(id);
    std::vector<json> payloads;
    // Even a refused task posts its end marker, so an empty list means the channel was never
    // released.
    EXPECT_FALSE(posts.empty()) << "no end marker on channel " << id;
    for (size_t i = 0; i < posts.size(); ++i) {
      SCOPED_TRACE(posts[i].dump());
      // The last post must be the end marker, with the count of messages before it: after two
      // messages the marker's index is 2.
      if (i + 1 == posts.size()) {
        EXPECT_EQ(posts[i], (json{{"end", true}, {"index", i}}));
      } else {
        // A message post has exactly the two keys, index and message.
        EXPECT_EQ(posts[i].size(), 2u);
        EXPECT_EQ(posts[i]["index"], i);
        payloads.push_back(posts[i]["message"]);
      }
    }
    return payloads;
  }

  // For tasks that ended before sending any progress: refused, scan-first or items-gone.
  void expect_only_end_marker(uint32_t id) {
    EXPECT_EQ(window_->posts(id),
              (std::vector<json>{{{"end", true}, {"index", 0}}}));
  }

  // Every item gets kBig as its recorded size, whatever the folder holds on disk.
  Scan stored_scan_of(const std::vector<std::string>& folders) {
    Scan scan;
    scan.started_at = 5;
    scan.finished_at = 6;
    scan.roots = {code_};
    for (const std::string& folder : folders) {
      scan.items.push_back(project_item(folder, kBig));
    }
    return scan;
  }

  std::vector<std::string> stored_ids() {
    std::vector<std::string> ids;
    // Read under scan_lock, as the tasks update it.
    std::lock_guard<std::mutex> guard(store_->state().scan_lock);
    if (store_->state().scan) {
      for (const Item& item : store_->state().scan->items) {
        ids.push_back(item.id);
      }
    }
    return ids;
  }
};

TEST_F(TasksTest, ScanIsStoredWrittenAndReported) {
  const std::string folder = make_project("web", kBig);
  make_store(settings_with_code_root());

  Answer answer = start_scan(7).wait();
  ASSERT_TRUE(answer.resolved) << answer.text;
  Result<Scan> scan = read_scan(answer.text);
  ASSERT_TRUE(scan.ok()) << scan.message();
  EXPECT_FALSE(scan->cancelled);
  ASSERT_EQ(scan->items.size(), 1u);
  EXPECT_EQ(scan->items[0].id, folder);
  EXPECT_EQ(store_->state().scan, *scan);
  // The stored file is the reply's text byte for byte.
  EXPECT_EQ(stored("last_scan.json"), answer.text);
  EXPECT_FALSE(store_->state().busy.load());

  // Phases may repeat but never go back in this order, and the last message is "done".
  const std::vector<std::string> phases = {"projects", "caches", "devices",
                                           "measuring", "done"};
  std::vector<json> progress = messages(7);
  ASSERT_FALSE(progress.empty());
  size_t phase = 0;
  for (const json& message : progress) {
    auto at = std::find(phases.begin(), phases.end(), message["phase"]);
    ASSERT_NE(at, phases.end()) << message.dump();
    EXPECT_GE(size_t(at - phases.begin()), phase) << message.dump();
    phase = at - phases.begin();
    // Every scan progress message has six keys.
    EXPECT_EQ(message.size(), 6u) << message.dump();
  }
  EXPECT_EQ(progress.back()["phase"], "done");
}

TEST_F(TasksTest, CancelBeforeTheScanStartsIsLost) {
  make_project("web", kBig);
  make_store(settings_with_code_root());
  // Sent while nothing runs, so the scan's win of busy clears the flag and the scan completes.
  ASSERT_TRUE(call(*store_, window_, "cancel", json::object()).resolved);
  Answer answer = start_scan(1).wait();
  ASSERT_TRUE(answer.resolved) << answer.text;
  EXPECT_FALSE(json::parse(answer.text)["cancelled"].get<bool>());
  EXPECT_EQ(stored("last_scan.json"), answer.text);
}

TEST_F(TasksTest, CancelledScanIsNeitherStoredNorWritten) {
  make_project("web", kBig);
  Scan before = stored_scan_of({});
  make_store(settings_with_code_root(), before);

  // The scan pauses inside its first progress post on channel 1.
  window_->hold(1, 0);
  Pending scan = start_scan(1);
  ASSERT_TRUE(window_->wait_held(1));
  // Cancelled while paused, so the scan sees the flag once the post is let through.
  ASSERT_TRUE(call(*store_, window_, "cancel", json::object()).resolved);
  window_->open(1);

  Answer answer = scan.wait();
  ASSERT_TRUE(answer.resolved) << answer.text;
  EXPECT_TRUE(json::parse(answer.text)["cancelled"].get<bool>());
  // The earlier stored scan is kept, and no file is written.
  EXPECT_EQ(store_->state().scan, before);
  EXPECT_FALSE(stored("last_scan.json"));
  // Called for its numbering checks only.
  messages(1);
  EXPECT_FALSE(store_->state().busy.load());
}

// A root whose name is not valid UTF-8 is walked but left out of the
// scan's roots, so the result can still be written, returned and stored.
TEST_F(TasksTest, RootWithAnInvalidNameStillGivesAWritableScan) {
  // The byte \xff makes the folder's name invalid UTF-8.
  const std::string bad = code_ + "/bad\xff";
  std::filesystem::create_directories(bad);
  Settings settings = settings_with_code_root();
  settings.roots = {bad};
  make_store(settings);
  Answer answer = start_scan(1).wait();
  ASSERT_TRUE(answer.resolved) << answer.text;
  Result<Scan> scan = read_scan(answer.text);
  ASSERT_TRUE(scan.ok()) << scan.message();
  EXPECT_TRUE(scan->roots.empty());
  EXPECT_TRUE(store_->state().scan.has_value());
  messages(1);
}

// While one task runs, a second scan or clean-up is refused without
// touching the flags, and its channel gets only the end marker.
TEST_F(TasksTest, BusyRefusesAnyOtherTask) {
  // Four runs: each of scan and clean-up, running, against each of them refused.
  for (bool hold_scan : {true, false}) {
    for (bool refuse_scan : {true, false}) {
      SCOPED_TRACE(std::string(hold_scan ? "scan" : "clean") + " running, " +
                   (refuse_scan ? "scan" : "clean") + " refused");
      // A fresh window and store for each run, so channels 1 and 2 start empty.
      window_ = std::make_shared<FakeWindow>();
      make_store(settings_with_code_root(), stored_scan_of({}));

      window_->hold(1, 0);
      Pending running = hold_scan ? start_scan(1) : clean({}, 1);
      ASSERT_TRUE(window_->wait_held(1));
      // The cancel is aimed at the running task, and the refusal must leave it set.
      ASSERT_TRUE(call(*store_, window_, "cancel", json::object()).resolved);

      Answer refused = (refuse_scan ? start_scan(2) : clean({}, 2)).wait();
      EXPECT_FALSE(refused.resolved);
      EXPECT_EQ(refused.text, kBusyText);
      expect_only_end_marker(2);
      // Still set, because a refused task touches neither flag.
      EXPECT_TRUE(store_->state().cancel_flag->load());
      EXPECT_TRUE(store_->state().busy.load());

      // Let through, the first task sees the cancel, ends and clears busy.
      window_->open(1);
      Answer done = running.wait();
      // A cancelled task still resolves.
      EXPECT_TRUE(done.resolved) << done.text;
      messages(1);
      EXPECT_FALSE(store_->state().busy.load());
    }
  }
}

TEST_F(TasksTest, CleanWithoutAScanSaysScanFirst) {
  make_store(settings_with_code_root());
  // With no stored scan, both an empty and a non-empty id list get kScanFirstText before any
  // matching.
  const std::vector<std::vector<std::string>> requests = {{}, {"x"}};
  uint32_t id = 1;
  for (const auto& ids : requests) {
    SCOPED_TRACE(ids.size());
    // Set just before, so the cleared flag afterwards shows the task won busy.
    ASSERT_TRUE(call(*store_, window_, "cancel", json::object()).resolved);
    Answer answer = clean(ids, id).wait();
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.text, kScanFirstText);
    // Each request uses a fresh channel number.
    expect_only_end_marker(id++);
    EXPECT_FALSE(store_->state().busy.load());
    EXPECT_FALSE(store_->state().cancel_flag->load());
  }
  EXPECT_FALSE(stored("last_scan.json"));
}

TEST_F(TasksTest, CleanWithAMissingIdRemovesNothing) {
  const std::string folder = make_project("web", kBig);
  make_store(settings_with_code_root(), stored_scan_of({folder}));
  // "gone" is not in the scan, so the whole request is refused and the folder stays on disk.
  Answer answer = clean({folder, "gone"}, 1).wait();
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.text, kItemsGoneText);
  expect_only_end_marker(1);
  EXPECT_TRUE(std::filesystem::exists(folder));
  EXPECT_EQ(stored_ids(), std::vector<std::string>{folder});
  // Refused before pruning, so no file is written.
  EXPECT_FALSE(stored("last_scan.json"));
  EXPECT_FALSE(store_->state().busy.load());
}

TEST_F(TasksTest, CleanFollowsRequestOrderAndPrunesTheScan) {
  // Ten bytes on disk, but the stored scan records kBig for each item.
  const std::string a = make_project("a", 10), b = make_project("b", 10),
                    c = make_project("c", 10);
  make_store(settings_with_code_root(), stored_scan_of({a, b, c}));

  // Sent in the order c, a, b rather than the scan's order.
  Answer answer = clean({c, a, b}, 1).wait();
  ASSERT_TRUE(answer.resolved) << answer.text;
  json result = json::parse(answer.text);
  ASSERT_EQ(result["outcomes"].size(), 3u) << answer.text;
  const std::vector<std::string> order = {c, a, b};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(result["outcomes"][i]["id"], order[i]);
    EXPECT_TRUE(result["outcomes"][i]["ok"].get<bool>()) << answer.text;
    EXPECT_FALSE(std::filesystem::exists(order[i]));
  }
  // The freed total comes from the scan's recorded sizes: 3 × 1,200,000 = 3,600,000.
  EXPECT_EQ(result["freed"], 3 * kBig);
  EXPECT_TRUE(stored_ids().empty());
  // All three are pruned, and the file holds the now empty scan.
  EXPECT_EQ(stored("last_scan.json"), *write_scan_json(*store_->state().scan));

  // One report before each item, with `current` naming the item, and a last one with `done` equal
  // to `total` and an empty name.
  EXPECT_EQ(messages(1),
            (std::vector<json>{{{"done", 0}, {"total", 3}, {"current", "c"}},
                               {{"done", 1}, {"total", 3}, {"current", "a"}},
                               {{"done", 2}, {"total", 3}, {"current", "b"}},
                               {{"done", 3}, {"total", 3}, {"current", ""}}}));
}

TEST_F(TasksTest, CleanWithNoIdsRewritesTheScanUnchanged) {
  const std::string folder = make_project("web", 10);
  Scan scan = stored_scan_of({folder});
  make_store(settings_with_code_root(), scan);
  Answer answer = clean({}, 1).wait();
  ASSERT_TRUE(answer.resolved) << answer.text;
  // An empty request still resolves with zero counts.
  EXPECT_EQ(
      answer.text,
      R"({"outcomes":[],"freed":0,"trashed":0,"failed":0,"cancelled":false})");
  // The scan is rewritten to last_scan.json even though nothing changed.
  EXPECT_EQ(stored("last_scan.json"), *write_scan_json(scan));
  // The only progress is the final report, with total 0.
  EXPECT_EQ(messages(1),
            (std::vector<json>{{{"done", 0}, {"total", 0}, {"current", ""}}}));
}

// Cancelled after two of five items: the failed one and the three that were
// never reached stay in the stored scan and in last_scan.json.
TEST_F(TasksTest, CancelledCleanKeepsWhatWasNotRemoved) {
  std::vector<std::string> folders;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    folders.push_back(make_project(name, 10));
  }
  std::filesystem::remove_all(folders[1]);  // refused: it no longer exists
  make_store(settings_with_code_root(), stored_scan_of(folders));

  window_->hold(1, 1);  // the report before the second item
  Pending cleaning = clean(folders, 1);
  ASSERT_TRUE(window_->wait_held(1));
  ASSERT_TRUE(call(*store_, window_, "cancel", json::object()).resolved);
  window_->open(1);

  Answer answer = cleaning.wait();
  ASSERT_TRUE(answer.resolved) << answer.text;
  json result = json::parse(answer.text);
  EXPECT_TRUE(result["cancelled"].get<bool>());
  // The cancel is seen only after the item whose report was held, so b is still tried and fails:
  // two outcomes.
  ASSERT_EQ(result["outcomes"].size(), 2u) << answer.text;
  EXPECT_TRUE(result["outcomes"][0]["ok"].get<bool>());
  EXPECT_FALSE(result["outcomes"][1]["ok"].get<bool>());
  EXPECT_EQ(result["failed"], 1);

  const std::vector<std::string> kept(folders.begin() + 1, folders.end());
  // Four ids remain: the failed b and the unreached c, d and e.
  EXPECT_EQ(stored_ids(), kept);
  EXPECT_EQ(stored("last_scan.json"), *write_scan_json(*store_->state().scan));
  for (size_t i = 2; i < folders.size(); ++i) {
    EXPECT_TRUE(std::filesystem::exists(folders[i])) << folders[i];
  }
  // The last report counts the two tried items out of five, with an empty name.
  EXPECT_EQ(messages(1).back(),
            (json{{"done", 2}, {"total", 5}, {"current", ""}}));
}

TEST_F(TasksTest, AFailedProgressSendIsDroppedAndNumberingGoesOn) {
  const std::string a = make_project("a", 10), b = make_project("b", 10);
  make_store(settings_with_code_root(), stored_scan_of({a, b}));
  // The first report on channel 1, before item a, is refused. The next report therefore takes
  // index 0 and shows done 1.
  window_->fail(1, 0);
  Answer answer = clean({a, b}, 1).wait();
  ASSERT_TRUE(answer.resolved) << answer.text;
  EXPECT_EQ(messages(1),
            (std::vector<json>{{{"done", 1}, {"total", 2}, {"current", "b"}},
                               {{"done", 2}, {"total", 2}, {"current", ""}}}));
}

// The front half's rejections come before any state is touched and before a
// channel exists, so the page's callback receives nothing.
TEST_F(TasksTest, MalformedArgumentsAreRejectedBeforeAnythingRuns) {
  make_store(settings_with_code_root(), stored_scan_of({}));
  const std::string scan_channel =
      "Invalid channel reference for `onProgress` of command `start_scan`.";
  struct Case {
    const char* command;
    json args;
    std::string text;
  };
  // Checked in argument order, and a missing key comes before any check of its type. "-1" and "x"
  // fail the digit check, "4294967296" overflows, and "CHANNEL:1" lacks the prefix.
  const Case cases[] = {
      {"start_scan", json::object(),
       "Command start_scan missing required key onProgress"},
      {"start_scan",
       {{"onProgress", 5}},
       "Invalid args `onProgress` for command `start_scan`: invalid type: "
       "integer `5`, expected a string"},
      {"start_scan", {{"onProgress", "__CHANNEL__:x"}}, scan_channel},
      {"start_scan", {{"onProgress", "__CHANNEL__:"}}, scan_channel},
      {"start_scan", {{"onProgress", "__CHANNEL__:-1"}}, scan_channel},
      {"start_scan", {{"onProgress", "__CHANNEL__:4294967296"}}, scan_channel},
      {"start_scan", {{"onProgress", "CHANNEL:1"}}, scan_channel},
      {"clean_items",
       {{"mode", "trash"}, {"onProgress", channel(1)}},
       "Command clean_items missing required key ids"},
      {"clean_items",
       {{"ids", "a"}, {"mode", "trash"}},
       "Invalid args `ids` for command `clean_items`: invalid type: string "
       "\"a\", expected an array"},
      {"clean_items",
       {{"ids", {1}}, {"mode", "trash"}},
       "Invalid args `ids` for command `clean_items`: invalid type: integer "
       "`1`, expected a string"},
      {"clean_items",
       {{"ids", json::array()}, {"onProgress", channel(1)}},
       "Command clean_items missing required key mode"},
      {"clean_items",
       {{"ids", json::array()}, {"mode", "Trash"}},
       "Invalid args `mode` for command `clean_items`: unknown variant "
       "`Trash`, expected one of `trash`, `permanent`"},
      {"clean_items",
       {{"ids", json::array()}, {"mode", "permanent"}},
       "Command clean_items missing required key onProgress"},
      {"clean_items",
       {{"ids", json::array()}, {"mode", "trash"}, {"onProgress", "1"}},
       "Invalid channel reference for `onProgress` of command `clean_items`."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // Each rejection is answered at once, from the front half.
    Answer answer = call(*store_, window_, c.command, c.args);
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.text, c.text);
  }
  // No case posts to any channel, since a channel is opened only after every other argument has
  // been read.
  EXPECT_EQ(window_->total_posts(), 0u);
  // No state changes either: no file is written, and busy stays clear.
  EXPECT_FALSE(stored("last_scan.json"));
  EXPECT_FALSE(store_->state().busy.load());
}

}  // namespace
}  // namespace vantrel::test
