/*
 * Tests the page-message helpers: well-formed and malformed texts, the byte limit for a padded
 * message and for a real settings save, the engine-string path, the reply envelopes and the shell:
 * prefix. The engine-string path checks a UTF-16 length before the single copy and against it
 * afterwards. Replies are checked with valid and invalid UTF-8.
 */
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

  // Both forms fall back to an empty args object.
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
  // Needs at least 29 bytes, the head's 26 plus the tail's 3, because the subtraction is on
  // unsigned sizes.
  return head + std::string(bytes - head.size() - tail.size(), 'p') + tail;
}

TEST(ShellMessage, RefusesATextOverTheLimitBeforeReadingIt) {
  // Exactly the limit is read; one byte more gets the oversize text, not the malformed one.
  EXPECT_TRUE(parse_page_message(padded_message(kPageMessageLimit)).ok());
  Result<PageMessage> over =
      parse_page_message(padded_message(kPageMessageLimit + 1));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.message(), kOversizedMessageText);

  // A save of the largest settings file the program keeps gets through.
  Settings largest;
  largest.ignored = {""};
  // The first write measures the file with an empty entry, and each 'i' adds one byte because it
  // needs no escaping, so the result is exactly kSettingsFileLimit.
  largest.ignored[0].assign(
      kSettingsFileLimit - write_settings_json(largest)->size(), 'i');
  const std::string json = *write_settings_json(largest);
  ASSERT_EQ(json.size(), kSettingsFileLimit);
  Result<PageMessage> saved = parse_page_message(
      R"({"cmd":"save_settings","args":{"settings":)" + json + "}}");
  ASSERT_TRUE(saved.ok()) << saved.message();
  // The save round-trips: the settings read back from the message equal those written.
  EXPECT_EQ(read_settings(saved->args["settings"]).value(), largest);
}

// The engine's side of a message: its length in UTF-16 units and the UTF-8
// it copies out, counted.
struct EngineString {
  double units;
  std::string copy;
  int copies = 0;

  Result<PageMessage> read() {
    // Counts the copies, so a test can see whether read_page_message asked the engine for the
    // string at all.
    return read_page_message(units, [this] {
      ++copies;
      return copy;
    });
  }
};

TEST(ShellMessage, ReadsTheWholeStringOrNothing) {
  using namespace std::string_literals;
  const std::string state = R"({"cmd":"get_state","args":{}})";
  const std::string emoji = R"({"cmd":"get_state","args":{"id":")"
                            "\xF0\x9F\x98\x80 \xC3\xA9"
                            R"("}})";
  struct Case {
    const char* name;
    double units;
    std::string copy;
    std::string_view error;  // empty: read
  };
  // The NUL case passes the unit count, since the NUL and the seven letters make the 8 units, and
  // the parser's NUL check refuses it. The surrogate cases copy only state, so the copy falls 8 or
  // 1 units short of the claimed length.
  const Case cases[] = {
      {"whole", double(state.size()), state, {}},
      // Two units for the emoji's four bytes, one for the two of the é.
      {"beyond the BMP", double(emoji.size() - 3), emoji, {}},
      {"NUL, then more", double(state.size() + 8), state + '\0' + "garbage",
       kMalformedMessageText},
      // The engine's UTF-8 of state + "\ud800garbage" ends at the surrogate.
      {"lone surrogate, then more", double(state.size() + 8), state,
       kMalformedMessageText},
      {"lone surrogate at the end", double(state.size() + 1), state,
       kMalformedMessageText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineString string{c.units, c.copy};
    Result<PageMessage> message = string.read();
    // Every case here is within the limit, so each is copied exactly once.
    EXPECT_EQ(string.copies, 1);
    if (c.error.empty()) {
      ASSERT_TRUE(message.ok()) << message.message();
      EXPECT_EQ(message->command, "get_state");
    } else {
      ASSERT_FALSE(message.ok());
      EXPECT_EQ(message.message(), c.error);
    }
  }
}

TEST(ShellMessage, AStringLongerThanTheLimitIsNotCopied) {
  // Limit plus one unit is refused on the count alone, so the copy never runs.
  EngineString over{double(kPageMessageLimit + 1), padded_message(100)};
  EXPECT_EQ(over.read().message(), kOversizedMessageText);
  EXPECT_EQ(over.copies, 0);
  // No more units than the limit has bytes, more bytes: refused once
  // copied.
  const std::string head = R"({"cmd":"x","args":{"pad":")", tail = R"("}})";
  // Each é is two bytes but one unit. Bytes come to 29 plus twice wide_chars, which passes the
  // limit, while units stay at 29 plus wide_chars. The count check lets the string through, and
  // parse_page_message refuses the copy by its size.
  const size_t wide_chars = (kPageMessageLimit - head.size()) / 2 + 1;
  std::string wide_text = head;
  for (size_t i = 0; i < wide_chars; ++i) wide_text += "\xC3\xA9";
  wide_text += tail;
  ASSERT_GT(wide_text.size(), kPageMessageLimit);
  EngineString wide{double(wide_text.size() - wide_chars), wide_text};
  ASSERT_LE(wide.units, double(kPageMessageLimit));
  EXPECT_EQ(wide.read().message(), kOversizedMessageText);
  EXPECT_EQ(wide.copies, 1);
  // Equal in units and bytes to the limit, so it passes both checks.
  EngineString at_limit{double(kPageMessageLimit),
                        padded_message(kPageMessageLimit)};
  EXPECT_TRUE(at_limit.read().ok());
}

TEST(ShellMessage, ReplyEnvelopes) {
  // A resolved value is spliced in as it is, so it must already be JSON; a failure text is escaped
  // into a JSON string.
  EXPECT_EQ(json::parse(reply_envelope(true, R"({"free":1,"total":2})")),
            json({{"ok", true}, {"value", {{"free", 1}, {"total", 2}}}}));
  EXPECT_EQ(json::parse(reply_envelope(true, "null")),
            json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(json::parse(reply_envelope(false, "Scan \"first\".\n")),
            json({{"ok", false}, {"error", "Scan \"first\".\n"}}));
  // Bytes that are not UTF-8 become replacement characters, not a failure.
  json bad = json::parse(reply_envelope(false, "Couldn't read /a\xff"));
  // The \xff byte becomes U+FFFD, whose UTF-8 is EF BF BD.
  EXPECT_EQ(bad["error"], "Couldn't read /a\xEF\xBF\xBD");
}

TEST(ShellMessage, ShellOperationNames) {
  EXPECT_EQ(shell_operation("shell:window:start_dragging"),
            "window:start_dragging");
  // The bare prefix yields an empty operation name rather than none.
  EXPECT_EQ(shell_operation("shell:"), "");
  EXPECT_EQ(shell_operation("get_state"), std::nullopt);
  // The prefix must match exactly, in case and at the start of the command.
  EXPECT_EQ(shell_operation("Shell:window:close"), std::nullopt);
  EXPECT_EQ(shell_operation("plugin:shell:x"), std::nullopt);
}

}  // namespace
}  // namespace vantrel::shell
