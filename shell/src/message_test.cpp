#include "message.hpp"

#include <gtest/gtest.h>

#include <string>

#include "lib/config.hpp"
#include "lib/records_json.hpp"

namespace vantrel::shell {
namespace {

using nlohmann::json;

TEST(ShellMessage, ReadsCommandAndArguments) {
  Result<PageMessage> m = parse_page_message(
      R"({"cmd":"ignore_item","args":{"id":"/p/node_modules","ignore":true}})");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->command, "ignore_item");
  EXPECT_EQ(m->args, json({{"id", "/p/node_modules"}, {"ignore", true}}));

  for (const char* text :
       {R"({"cmd":"get_state"})", R"({"cmd":"get_state","args":null})"}) {
    SCOPED_TRACE(text);
    Result<PageMessage> empty = parse_page_message(text);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->args, json::object());
  }
}

TEST(ShellMessage, RefusesMalformedMessages) {
  for (const char* text :
       {"", "get_state", "[]", "\"get_state\"", R"({"args":{}})",
        R"({"cmd":7,"args":{}})", R"({"cmd":"get_state","args":[1]})",
        R"({"cmd":"get_state","args":"x"})", R"({"cmd":"get_state")"}) {
    SCOPED_TRACE(text);
    Result<PageMessage> m = parse_page_message(text);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.message(), kMalformedMessageText);
  }
  // The whole text counts: a NUL ends nothing, and bytes that are not UTF-8
  // are not read.
  using namespace std::string_literals;
  for (const std::string& text :
       {R"({"cmd":"get_state","args":{}})"s + '\0' + "garbage",
        R"({"cmd":"get_state","args":{}})"s + '\0',
        R"({"cmd":"get_state","args":{"id":")"s + '\0' + R"("}})",
        R"({"cmd":"get_state","args":{"id":")"s + "\xff" + R"("}})"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    Result<PageMessage> m = parse_page_message(text);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.message(), kMalformedMessageText);
  }
}

// `{"cmd":"x","args":{"pad":"ppp…"}}` of exactly `bytes` bytes.
std::string padded_message(size_t bytes) {
  const std::string head = R"({"cmd":"x","args":{"pad":")", tail = R"("}})";
  return head + std::string(bytes - head.size() - tail.size(), 'p') + tail;
}

TEST(ShellMessage, RefusesATextOverTheLimitBeforeReadingIt) {
  EXPECT_TRUE(parse_page_message(padded_message(kPageMessageLimit)).ok());
  Result<PageMessage> over =
      parse_page_message(padded_message(kPageMessageLimit + 1));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.message(), kOversizedMessageText);

  // A save of the largest settings file the program keeps gets through.
  Settings largest;
  largest.ignored = {""};
  largest.ignored[0].assign(
      kSettingsFileLimit - write_settings_json(largest)->size(), 'i');
  const std::string json = *write_settings_json(largest);
  ASSERT_EQ(json.size(), kSettingsFileLimit);
  Result<PageMessage> saved = parse_page_message(
      R"({"cmd":"save_settings","args":{"settings":)" + json + "}}");
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(read_settings(saved->args["settings"]).value(), largest);
}

TEST(ShellMessage, ReplyEnvelopes) {
  EXPECT_EQ(json::parse(reply_envelope(true, R"({"free":1,"total":2})")),
            json({{"ok", true}, {"value", {{"free", 1}, {"total", 2}}}}));
  EXPECT_EQ(json::parse(reply_envelope(true, "null")),
            json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(json::parse(reply_envelope(false, "Scan \"first\".\n")),
            json({{"ok", false}, {"error", "Scan \"first\".\n"}}));
  // Bytes that are not UTF-8 become replacement characters, not a failure.
  json bad = json::parse(reply_envelope(false, "Couldn't read /a\xff"));
  EXPECT_EQ(bad["error"], "Couldn't read /a\xEF\xBF\xBD");
}

TEST(ShellMessage, ShellOperationNames) {
  EXPECT_EQ(shell_operation("shell:window:start_dragging"),
            "window:start_dragging");
  EXPECT_EQ(shell_operation("shell:"), "");
  EXPECT_EQ(shell_operation("get_state"), std::nullopt);
  EXPECT_EQ(shell_operation("Shell:window:close"), std::nullopt);
  EXPECT_EQ(shell_operation("plugin:shell:x"), std::nullopt);
}

}  // namespace
}  // namespace vantrel::shell
