#include "message.hpp"

#include <gtest/gtest.h>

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
