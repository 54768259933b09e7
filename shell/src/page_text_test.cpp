/*
 * Runs scripts in a standalone JavaScript context and passes the values they produce to
 * read_page_message, checking that a message is either taken whole or refused. One test pairs
 * scripts with the command each should yield or the error text it should get. The other pads
 * messages to sizes around kPageMessageLimit, showing that the limit counts UTF-8 bytes and that a
 * string already too long in UTF-16 units is refused early.
 */
#include "page_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::shell {
namespace {

// The page's side: a script engine of its own, no window needed.
class PageText : public testing::Test {
 protected:
  void SetUp() override { context_ = jsc_context_new(); }
  void TearDown() override { g_object_unref(context_); }

  // Evaluates the script, passes its value to read_page_message, and releases the value once the
  // result is in hand.
  Result<PageMessage> read(const std::string& script) {
    JSCValue* value = jsc_context_evaluate(context_, script.c_str(), -1);
    Result<PageMessage> message = read_page_message(value);
    g_object_unref(value);
    return message;
  }

  JSCContext* context_ = nullptr;
};

TEST_F(PageText, TheWholeStringIsReadOrNothing) {
  struct Case {
    const char* script;
    const char* command;  // null: refused with the text below
    std::string_view error;
  };
  // A NUL or a lone surrogate makes the message malformed wherever it stands, even when valid JSON
  // comes before it, so no prefix is ever parsed. Values that are not strings, a number or an
  // object, are refused as malformed.
  const Case cases[] = {
      {R"('{"cmd":"get_state","args":{}}')", "get_state", {}},
      {R"('{"cmd":"get_state","args":{"id":"\ud83d\ude00 \u00e9"}}')",
       "get_state",
       {}},
      // What follows a NUL or a lone surrogate is part of the message.
      {R"('{"cmd":"get_state","args":{}}\u0000garbage')", nullptr,
       kMalformedMessageText},
      {R"('{"cmd":"get_state","args":{}}\ud800garbage')", nullptr,
       kMalformedMessageText},
      {R"('{"cmd":"get_state","args":{}}\udc00')", nullptr,
       kMalformedMessageText},
      {R"('{"cmd":"get\u0000_state"}')", nullptr, kMalformedMessageText},
      {R"('{"cmd":"get_state","args":{"id":"\ud800"}}')", nullptr,
       kMalformedMessageText},
      {"42", nullptr, kMalformedMessageText},
      {"({cmd: 'get_state'})", nullptr, kMalformedMessageText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result<PageMessage> message = read(c.script);
    if (c.command) {
      ASSERT_TRUE(message.ok()) << message.message();
      EXPECT_EQ(message->command, c.command);
    } else {
      ASSERT_FALSE(message.ok());
      EXPECT_EQ(message.message(), c.error);
    }
  }
  // The valid surrogate pair and the escaped two-byte character must arrive as their four-byte and
  // two-byte UTF-8 forms.
  Result<PageMessage> emoji =
      read(R"('{"cmd":"x","args":{"id":"\ud83d\ude00 \u00e9"}}')");
  ASSERT_TRUE(emoji.ok());
  EXPECT_EQ(emoji->args["id"], "\xF0\x9F\x98\x80 \xC3\xA9");
}

TEST_F(PageText, TheLimitCountsBytesOfUtf8) {
  // The longest message: padding inside a string argument.
  const std::string head = R"({"cmd":"x","args":{"p":")", tail = R"("}})";
  auto padded = [&](size_t size, const char* unit, size_t unit_bytes) {
    return "'" + head + "' + '" + unit + "'.repeat(" +
           std::to_string((size - head.size() - tail.size()) / unit_bytes) +
           ") + '" + tail + "'";
  };
  EXPECT_TRUE(read(padded(kPageMessageLimit, "x", 1)).ok());
  // With one-byte padding, units equal bytes, so one byte over the limit is already refused by the
  // length check.
  EXPECT_EQ(read(padded(kPageMessageLimit + 1, "x", 1)).message(),
            kOversizedMessageText);
  // Fewer units than the limit, more bytes: refused once measured.
  EXPECT_EQ(read(padded(kPageMessageLimit + 2, "\\u00e9", 2)).message(),
            kOversizedMessageText);
  // A run of 'x' is not JSON at all, yet it is refused as oversized, which shows the length check
  // comes before any parsing.
  EXPECT_EQ(read("'x'.repeat(" + std::to_string(kPageMessageLimit + 1) + ")")
                .message(),
            kOversizedMessageText);
}

}  // namespace
}  // namespace vantrel::shell
