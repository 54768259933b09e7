/*
 * Checks Reply, ProgressChannel and parse_channel_reference against their stated rules. Recorder
 * turns every sink call into a (resolved, text) pair, so one expected vector checks a whole
 * sequence of replies. The channel test uses the fixture's FakeWindow, set to refuse one post, to
 * check the numbering and the single end marker.
 */
#include "shell_api.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"

namespace vantrel::test {
namespace {

using nlohmann::json;

// The sink captures `this`, so every Reply it makes must be answered or dropped while the Recorder
// lives.
struct Recorder {
  std::vector<std::pair<bool, std::string>> calls;
  Reply reply() {
    return Reply([this](bool resolved, std::string text) {
      calls.emplace_back(resolved, std::move(text));
    });
  }
};

TEST(ReplyTest, AnswersExactlyOnce) {
  Recorder recorder;
  {
    Reply reply = recorder.reply();
    // Only this first answer is recorded. The reject and the second resolve find no sink.
    reply.resolve("1");
    reply.reject("late");
    reply.resolve("2");
    EXPECT_TRUE(reply.answered());
  }
  {
    Reply first = recorder.reply();
    Reply moved = std::move(first);
    // Ignored, because the sink moved to `moved`, which then rejects with "Scan first.".
    first.resolve("from the moved-from reply");
    moved.answer(Error{"Scan first."});
  }
  { Reply dropped = recorder.reply(); }
  {
    // The dropped reply above and this one, replaced unanswered on the next line, each add one
    // kAbandonedText rejection, in that order, before "3".
    Reply replaced = recorder.reply();
    replaced = recorder.reply();
    replaced.resolve("3");
  }
  using Call = std::pair<bool, std::string>;
  EXPECT_EQ(recorder.calls,
            (std::vector<Call>{{true, "1"},
                               {false, "Scan first."},
                               {false, std::string(kAbandonedText)},
                               {false, std::string(kAbandonedText)},
                               {true, "3"}}));
}

TEST(ProgressChannelTest, NumbersSentMessagesAndEndsOnce) {
  auto window = std::make_shared<FakeWindow>();
  // The second post on callback 9 is refused.
  window->fail(9, 1);
  {
    ProgressChannel channel(window, 9);
    EXPECT_TRUE(channel.send(R"({"a":1})"));
    EXPECT_FALSE(channel.send(R"({"a":2})"));  // the window refused it
    EXPECT_TRUE(channel.send(R"({"a":3})"));
    // After release, sends return false and post nothing.
    channel.release();
    EXPECT_FALSE(channel.send(R"({"a":4})"));
    channel.release();
  }  // the destructor releases again: nothing more is sent
  EXPECT_EQ(window->posts(9),
            (std::vector<json>{json::parse(R"({"index":0,"message":{"a":1}})"),
                               json::parse(R"({"index":1,"message":{"a":3}})"),
                               json::parse(R"({"end":true,"index":2})")}));
  { ProgressChannel unused(window, 4); }
  // A channel that never sent anything still posts an end marker with index 0 when destroyed.
  EXPECT_EQ(window->posts(4),
            std::vector<json>{json::parse(R"({"end":true,"index":0})")});
}

TEST(ChannelReferenceTest, OnlyThePrefixAndADecimalNumber) {
  struct Case {
    const char* text;
    std::optional<uint32_t> id;
  };
  // 4294967295 is the largest uint32_t and is accepted, and one more overflows. The prefix match
  // is case-sensitive, and a bare number is not a reference.
  const Case cases[] = {
      {"__CHANNEL__:0", 0u},
      {"__CHANNEL__:4294967295", 4294967295u},
      {"__CHANNEL__:0042", 42u},
      {"__CHANNEL__:4294967296", std::nullopt},
      {"__CHANNEL__:", std::nullopt},
      {"__CHANNEL__:+1", std::nullopt},
      {"__CHANNEL__: 1", std::nullopt},
      {"__CHANNEL__:1a", std::nullopt},
      {"__channel__:1", std::nullopt},
      {"1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_channel_reference(c.text), c.id);
  }
}

}  // namespace
}  // namespace vantrel::test
