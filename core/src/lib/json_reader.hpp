// A JSON document model for the record readers. File text is parsed strictly
// (one value, whitespace around it, no key given twice) and every value
// remembers where it ends, so read errors can say "at line L column C".
// Parsed bridge values are converted into the same model, without positions.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.hpp"

namespace vantrel {

struct JsonMember;

struct JsonValue {
  enum class Type {
    kNull,
    kBoolean,
    kInteger,   // fits int64_t; from text only with a leading minus
    kUnsigned,  // fits uint64_t
    kFloat,     // has a fraction or an exponent, or fits neither integer
    kString,
    kArray,
    kObject,
  };

  Type type = Type::kNull;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  // A string's contents, or a float's text as written.
  std::string text;
  std::vector<JsonValue> elements;
  std::vector<JsonMember> members;  // in input order
  // Byte offset of the value's last byte in the text; none for bridge values.
  std::optional<size_t> end;
};

struct JsonMember {
  std::string key;
  std::optional<size_t> key_end;  // offset of the key's closing quote
  JsonValue value;
};

// Containers nested deeper than this keep their type and position but not
// their contents: no record reaches that deep, and a damaged file with deep
// nesting must not exhaust the stack when the tree is walked or destroyed.
inline constexpr size_t kJsonKeptDepth = 64;

// One JSON value with only space, tab, line feed or carriage return around
// it (a byte-order mark is refused); a key given twice in any object fails.
Result<JsonValue> parse_json_text(std::string_view text);

// The same model for an already parsed value (its objects hold unique keys).
JsonValue json_value_from(const nlohmann::json& value);

// " at line L column C" for a byte offset into `text`, both counted from 1;
// columns count bytes. An offset at the end names the place after the last
// byte.
std::string json_position_text(std::string_view text, size_t offset);

}  // namespace vantrel
