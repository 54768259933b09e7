/*
 * Tests the writer's escaping rules, its refusal of invalid UTF-8 in values and keys, and its
 * separator placement across nested containers, integer extremes and raw insertion. The written
 * helper writes one string value and returns either the text or "error: " followed by the message.
 */
#include "lib/json_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vantrel {
namespace {

std::string written(std::string_view text) {
  JsonWriter out;
  out.value(text);
  auto result = std::move(out).finish();
  return result ? *result : "error: " + result.message();
}

TEST(JsonWriter, EscapesExactlyQuoteBackslashAndControls) {
  struct Case {
    std::string in, out;
  };
  // Only the quote, the backslash and bytes below 0x20 are escaped. The slash, 0x7F and multi-byte
  // sequences pass through unchanged, and the empty string gives a pair of quotes.
  const Case cases[] = {
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x0b\x1a\x1f", R"("\u0001\u000b\u001a\u001f")"},
      {"/a/b", R"("/a/b")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"tab\there \"q\" a/b \xC3\xA9", "\"tab\\there \\\"q\\\" a/b \xC3\xA9\""},
      {"\"ab\\\n", R"("\"ab\\\n")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(written(c.in), c.out);
  }
}

TEST(JsonWriter, RefusesInvalidUtf8AnywhereInTheDocument) {
  // These cover stray continuation bytes, overlong forms, a surrogate, truncated sequences, values
  // above the maximum and lead bytes that can never start a sequence.
  const std::string bad[] = {
      "\x80",
      "\xC0\x80",
      "\xC1\xBF",
      "\xE0\x80\x80",
      "\xED\xA0\x80",
      "\xE2\x82",
      "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",
      "\xFF",
      "ok\xC3",
      "\xC3(",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(written(text), "error: path contains invalid UTF-8 characters");
    JsonWriter out;
    // Bad bytes in a key fail the whole document even though the structure and the other value are
    // fine.
    out.begin_object().key(text).value(1).end_object();
    EXPECT_FALSE(std::move(out).finish().ok());
  }
  // Edges of the valid ranges.
  for (const std::string text :
       {"\xC2\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF",
        "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(written(text), "\"" + text + "\"");
  }
}

TEST(JsonWriter, PlacesSeparatorsAndEmbedsRawValues) {
  JsonWriter out;
  // Commas must appear after finished nested containers and after null, but never right after a
  // key's colon. The int64 minimum and the uint64 maximum show that the 24-byte buffer is enough
  // for any integer, and raw text is inserted unchanged.
  out.begin_object()
      .key("a")
      .begin_array()
      .value(true)
      .value(false)
      .null()
      .begin_object()
      .end_object()
      .begin_array()
      .end_array()
      .end_array()
      .key("min")
      .value(std::numeric_limits<int64_t>::min())
      .key("max")
      .value(std::numeric_limits<uint64_t>::max())
      .key("u32")
      .value(uint32_t{30})
      .key("raw")
      .raw(R"({"x":[1]})")
      .key("s")
      .value("t")
      .end_object();
  auto text = std::move(out).finish();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            R"({"a":[true,false,null,{},[]],"min":-9223372036854775808,)"
            R"("max":18446744073709551615,"u32":30,"raw":{"x":[1]},"s":"t"})");
}

}  // namespace
}  // namespace vantrel
