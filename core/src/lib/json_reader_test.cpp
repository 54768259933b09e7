/*
 * Tests the strict JSON parser and the bridge converter declared in the reader header. Syntax
 * errors must name their exact line and column. Whitespace around the value and equal keys in
 * separate objects are accepted. Each parsed value records the offset of its own last byte.
 * Nesting far past the kept depth still parses without losing later members, and converted
 * nlohmann values carry types but no positions. The parse_error helper folds a result into
 * "parsed" or its message, so every case is a single string comparison.
 */
#include "lib/json_reader.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

std::string parse_error(std::string_view text) {
  auto result = parse_json_text(text);
  return result ? "parsed" : result.message();
}

TEST(JsonReader, ReportsSyntaxProblemsWithTheirPlace) {
  struct Case {
    std::string in, message;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"\f{}", "invalid literal at line 1 column 1"},
      {"", "unexpected end of input at line 1 column 1"},
      {"  \n ", "unexpected end of input at line 2 column 2"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[1]\n\n  ]", "trailing characters at line 3 column 3"},
      // A number with a leading zero and more digits is not JSON.
      {"01", "trailing characters at line 1 column 2"},
      {"-01", "trailing characters at line 1 column 3"},
      {"00000E", "trailing characters at line 1 column 2"},
      {"0.5e01", "parsed"},
      {"-0", "parsed"},
      {"[1,]", "expected value at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b"})", "expected `,` or `}` at line 1 column 10"},
      {"[tru]", "invalid literal at line 1 column 5"},
      {"[1e999]", "number out of range at line 1 column 6"},
      {"{\"a\":\"x\ty\"}",
       "invalid string: control character U+0009 (HT) "
       "must be escaped to \\u0009 or \\t at line 1 column 8"},
      {"\"\xC3(\"", "invalid string: ill-formed UTF-8 byte at line 1 column 3"},
      {"{\n  \"a\": 1,\n  \"a\": 2\n}",
       "duplicate field `a` at line 3 column 5"},
      {R"({"x":[{"k":{"b":1,"b":2}}]})",
       "duplicate field `b` at line 1 column 21"},
  };
  for (const Case& c : cases) {
    // PrintToString shows the BOM, form feed and control bytes escaped in the failure trace
    // instead of printing them raw.
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(parse_error(c.in), c.message);
  }
}

// All four JSON whitespace bytes are allowed on both sides, and a bare number is a valid top-level
// value. A key may repeat across sibling or nested objects; only a repeat within one object fails.
TEST(JsonReader, AcceptsWhitespaceAroundAndEqualKeysInOtherObjects) {
  for (const char* text :
       {" \t\r\n{} \t\r\n", "7", R"({"a":{"b":1},"c":{"b":2}})",
        "[{\"b\":1},{\"b\":2}]"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_error(text), "parsed");
  }
}

TEST(JsonReader, RecordsTypesAndWhereEachValueEnds) {
  // The leading space keeps offsets from matching positions within the value itself, and the
  // spaces around "-3" and ":" check that an end never includes whitespace.
  const std::string text =
      R"( {"n":[12, -3 ,3.5e1,"x",null,true,{}], "k" : 1 } )";
  auto root = parse_json_text(text);
  ASSERT_TRUE(root.ok()) << root.message();
  ASSERT_EQ(root->members.size(), 2u);
  EXPECT_EQ(root->members[0].key, "n");
  // key_end is the closing quote of "n", which find("\":[") locates directly.
  EXPECT_EQ(root->members[0].key_end, text.find("\":["));
  const auto& list = root->members[0].value.elements;
  ASSERT_EQ(list.size(), 7u);
  using T = JsonValue::Type;
  EXPECT_EQ(list[0].type, T::kUnsigned);
  EXPECT_EQ(list[0].unsigned_integer, 12u);
  // end is the offset of the last byte, not one past it: "12" starts at some offset s and ends at
  // s + 1.
  EXPECT_EQ(list[0].end, text.find("12") + 1);
  EXPECT_EQ(list[1].type, T::kInteger);
  EXPECT_EQ(list[1].integer, -3);
  EXPECT_EQ(list[1].end, text.find("-3") + 1);
  EXPECT_EQ(list[2].type, T::kFloat);
  EXPECT_EQ(list[2].text, "3.5e1");
  // "3.5e1" is five bytes, so its end is its start plus 4, and the float keeps its written text.
  EXPECT_EQ(list[2].end, text.find("3.5e1") + 4);
  EXPECT_EQ(list[3].end, text.find("\"x\"") + 2);
  EXPECT_EQ(list[4].end, text.find("null") + 3);
  EXPECT_EQ(list[5].end, text.find("true") + 3);
  EXPECT_EQ(list[6].end, text.find("{}") + 1);
  EXPECT_EQ(root->members[0].value.end, text.find(']'));
  // " 1 " is found with its leading space, so + 1 lands on the digit.
  EXPECT_EQ(root->members[1].value.end, text.find(" 1 ") + 1);
  EXPECT_EQ(root->end, text.rfind('}'));

  auto number = parse_json_text("  42  ");
  ASSERT_TRUE(number.ok());
  // Digits at offsets 2 and 3 give end 3; the trailing spaces are not part of the value.
  EXPECT_EQ(number->end, 3u);
}

TEST(JsonReader, DeepNestingKeepsTheTopAndDropsTheRest) {
  // 200000 levels is far beyond kJsonKeptDepth, so this checks that deep contents are dropped
  // without recursing through them.
  const size_t depth = 200000;
  const std::string text = "{\"deep\":" + std::string(depth, '[') +
                           std::string(depth, ']') + ",\"after\":1}";
  auto root = parse_json_text(text);
  ASSERT_TRUE(root.ok()) << root.message();
  ASSERT_EQ(root->members.size(), 2u);
  EXPECT_EQ(root->members[0].value.type, JsonValue::Type::kArray);
  // The prefix {"deep": is 8 bytes, followed by 2 * depth brackets, so the outer array's closing
  // bracket sits at 8 + 2 * depth - 1.
  EXPECT_EQ(root->members[0].value.end, 8 + 2 * depth - 1);
  // The member after the deep array still parses, so scanning past the dropped contents ends at
  // the right byte.
  EXPECT_EQ(root->members[1].value.unsigned_integer, 1u);

  nlohmann::json bridge = nlohmann::json::array();
  nlohmann::json* inner = &bridge;
  // Builds 1000 nested arrays by repeatedly descending into the newest element; the conversion
  // must handle this nesting and still report an array at the top.
  for (int i = 0; i < 1000; ++i) {
    inner->push_back(nlohmann::json::array());
    inner = &inner->back();
  }
  EXPECT_EQ(json_value_from(bridge).type, JsonValue::Type::kArray);
}

TEST(JsonReader, ConvertsBridgeValuesWithoutPositions) {
  const auto bridge =
      nlohmann::json::parse(R"({"b":[true,-1,2,2.5,"s",null],"a":{"x":{}}})");
  const JsonValue v = json_value_from(bridge);
  using T = JsonValue::Type;
  ASSERT_EQ(v.type, T::kObject);
  EXPECT_FALSE(v.end.has_value());
  ASSERT_EQ(v.members.size(), 2u);
  // Key "a" comes first although it is written second, so members[1] is "b".
  EXPECT_EQ(v.members[0].key, "a");  // nlohmann keeps keys sorted
  const auto& list = v.members[1].value.elements;
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].type, T::kBoolean);
  EXPECT_EQ(list[1].integer, -1);
  // A non-negative bridge integer becomes kUnsigned, while -1 fills the signed integer field.
  EXPECT_EQ(list[2].type, T::kUnsigned);
  EXPECT_EQ(list[3].type, T::kFloat);
  // Bridge floats also fill text, so readers use the same field for both sources.
  EXPECT_EQ(list[3].text, "2.5");
  EXPECT_EQ(list[4].text, "s");
  EXPECT_EQ(list[5].type, T::kNull);
  EXPECT_FALSE(list[4].end.has_value());
}

}  // namespace
}  // namespace vantrel
