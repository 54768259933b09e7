#include "page_text.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "automation.hpp"

namespace vantrel::shell {
namespace {

// The number of UTF-16 units of valid UTF-8: one per code point, two for
// one beyond the Basic Multilingual Plane (a four-byte sequence).
size_t utf16_units(std::string_view utf8) {
  size_t units = 0;
  for (unsigned char byte : utf8) {
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The string's length in UTF-16 units, or none when it cannot be read.
std::optional<double> string_length(JSCValue* text) {
  JSCValue* length = jsc_value_object_get_property(text, "length");
  if (!length) return std::nullopt;
  std::optional<double> units;
  if (jsc_value_is_number(length)) units = jsc_value_to_double(length);
  g_object_unref(length);
  return units;
}

}  // namespace

Result<PageMessage> read_page_message(JSCValue* value) {
  if (!jsc_value_is_string(value)) {
    return Error{std::string(kMalformedMessageText)};
  }
  // Each UTF-16 unit takes at least one byte of UTF-8, so a string of more
  // units than the limit has bytes is too large before it is copied.
  const std::optional<double> units = string_length(value);
  if (!units) return Error{std::string(kMalformedMessageText)};
  if (*units > double(kPageMessageLimit)) {
    return Error{std::string(kOversizedMessageText)};
  }
  // Copied with its length, NULs and all. The engine's UTF-8 ends at the
  // first lone surrogate, so a copy of fewer units is not the whole text.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", data ? size : 0);
  g_bytes_unref(bytes);
  note_page_text_copied(text.size());
  if (double(utf16_units(text)) != *units) {
    return Error{std::string(kMalformedMessageText)};
  }
  return parse_page_message(text);
}

}  // namespace vantrel::shell
