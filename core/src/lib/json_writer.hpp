// The one compact JSON writer: records, progress messages and bridge results
// are all written through it, so escaping and number forms never differ.
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

#include "lib/error.hpp"

namespace vantrel {

// The one write error: a path or text whose bytes are not valid UTF-8.
inline constexpr std::string_view kInvalidUtf8Text =
    "path contains invalid UTF-8 characters";

// Appends `bytes` as a JSON string literal (quotes included). Returns false,
// with `out` unchanged, when the bytes are not valid UTF-8.
bool append_json_string(std::string& out, std::string_view bytes);

// Builds compact JSON token by token; the caller keeps the nesting right.
// Commas and colons are placed by the writer. Any invalid text makes
// finish() fail, so a half-valid document is never handed out.
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& value(bool flag);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  template <std::integral Int>
  requires(!std::same_as<Int, bool>) JsonWriter& value(Int number) {
    separate();
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, number).ptr;
    out_.append(buf, end);
    return *this;
  }
  JsonWriter& null();

  // An already written JSON value (from another writer), inserted unchanged.
  JsonWriter& raw(std::string_view json);

  bool failed() const { return failed_; }
  // The text, or the write error when any text was not valid UTF-8.
  Result<std::string> finish() &&;

 private:
  void separate();

  std::string out_;
  bool need_comma_ = false;
  bool failed_ = false;
};

}  // namespace vantrel
