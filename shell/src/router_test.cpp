#include "router.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "message.hpp"

namespace vantrel::shell {
namespace {

struct Answer {
  bool resolved = false;
  std::string text;
};

struct RouterFixture : ::testing::Test {
  std::vector<std::string> ran;        // operations and commands reached
  std::vector<std::string> consulted;  // permission lookups
  Router router;

  RouterFixture() {
    // "menu:popup" is granted but has no operation, so it reaches the "not available" answer;
    // "window:close" has an operation but no grant.
    router.allowed = [this](std::string_view op, std::string_view label) {
      consulted.push_back(std::string(op) + "@" + std::string(label));
      return label == "main" &&
             (op == "window:start_dragging" || op == "menu:popup");
    };
    router.operations["window:start_dragging"] = [this](Invocation& call) {
      ran.push_back("drag");
      call.reply.resolve("null");
    };
    router.operations["window:close"] = [this](Invocation& call) {
      ran.push_back("close");
      call.reply.resolve("null");
    };
    router.commands = [this](Invocation& call) {
      if (call.command != "get_state") return false;
      ran.push_back("get_state");
      call.reply.resolve("{}");
      return true;
    };
  }

  // Builds an Invocation whose Reply stores the outcome, then routes it. If no answer arrives
  // before route returns, the test fails and gets an empty Answer.
  Answer route(const std::string& command, const std::string& label = "main") {
    std::optional<Answer> answer;
    Invocation call{command, nlohmann::json::object(),
                    Reply([&](bool ok, std::string text) {
                      answer = Answer{ok, std::move(text)};
                    }),
                    nullptr};
    router.route(call, label);
    EXPECT_TRUE(answer.has_value()) << command;
    return answer.value_or(Answer{});
  }
};

TEST_F(RouterFixture, AllowedOperationRuns) {
  Answer a = route("shell:window:start_dragging");
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(ran, std::vector<std::string>{"drag"});
  EXPECT_EQ(consulted, std::vector<std::string>{"window:start_dragging@main"});
}

TEST_F(RouterFixture, OperationOutsideTheTableIsRefusedBeforeItRuns) {
  // window:close exists in the shell but the table does not grant it.
  Answer a = route("shell:window:close");
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(a.text,
            "shell:window:close is not allowed in the window \"main\".");
  // A grant for "main" does not carry over to another window label.
  Answer other = route("shell:window:start_dragging", "second");
  EXPECT_FALSE(other.resolved);
  EXPECT_EQ(other.text,
            refused_operation_text("shell:window:start_dragging", "second"));
  // A huge name is quoted by its start only.
  const std::string huge = "shell:" + std::string(1'000'000, 'x');
  // The million-character name is cut to kQuotedValueLimit characters plus an ellipsis, and
  // nothing runs.
  EXPECT_EQ(route(huge).text,
            huge.substr(0, kQuotedValueLimit) +
                "\u2026 is not allowed in the window \"main\".");
  EXPECT_TRUE(ran.empty());
}

TEST_F(RouterFixture, GrantedButUnknownOperation) {
  Answer a = route("shell:menu:popup");
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(a.text, "shell:menu:popup is not available in this shell.");
  // The limit counts the whole quoted command: the 6 characters of "shell:" leave
  // kQuotedValueLimit - 6 'm's before the ellipsis.
  EXPECT_EQ(unavailable_operation_text("shell:" + std::string(200, 'm')),
            "shell:" + std::string(kQuotedValueLimit - 6, 'm') +
                "\u2026 is not available in this shell.");
}

TEST_F(RouterFixture, CommandsGoToTheHandler) {
  Answer a = route("get_state");
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.text, "{}");
  // The handler declines open_url, so the router answers with command_not_found_text.
  Answer unknown = route("open_url");
  EXPECT_FALSE(unknown.resolved);
  EXPECT_EQ(unknown.text, command_not_found_text("open_url"));
  // Application commands never consult the shell's table.
  EXPECT_TRUE(consulted.empty());
  EXPECT_EQ(ran, std::vector<std::string>{"get_state"});
}

}  // namespace
}  // namespace vantrel::shell
