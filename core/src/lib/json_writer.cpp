/*
 * Implements the compact JSON writer. append_json_string validates the bytes as UTF-8 first, then
 * copies them and escapes only the quote, the backslash and bytes below 0x20. The JsonWriter
 * methods append tokens to one buffer. separate() adds a comma before every token except the first
 * in a container or the value right after a key, with need_comma_ tracking which case applies. A
 * key or string that fails validation sets failed_, and finish() turns that flag into the single
 * write error.
 */
#include "lib/json_writer.hpp"

#include "lib/paths.hpp"

namespace vantrel {

namespace {

// Two-character escapes; other control characters take the \u00xx form.
char short_escape(unsigned char c) {
  // A return of 0 means there is no two-character form; the caller tests the result as a boolean.
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    default:
      return 0;
  }
}

}  // namespace

bool append_json_string(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Validating before writing anything is what leaves out unchanged on failure.
  if (!is_valid_utf8(bytes)) return false;
  out.push_back('"');
  // Printable ASCII and UTF-8 sequences go out as they are, a whole run at a
  // time: a scan of thousands of items is mostly such runs.
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // 0x7F and every byte of a multi-byte UTF-8 sequence are at least 0x20, so they stay in the
    // current run unescaped.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flush the unescaped run that precedes this byte before writing its escape.
    out.append(bytes.substr(run, i - run));
    run = i + 1;
    if (char e = short_escape(c)) {
      out.push_back('\\');
      out.push_back(e);
    } else {
      out.append("\\u00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  // Copies the tail after the last escape, or the whole input when nothing needed escaping.
  out.append(bytes.substr(run));
  out.push_back('"');
  return true;
}

void JsonWriter::separate() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_.push_back('{');
  // The first member or element inside the new container takes no comma.
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  // The closed container counts as a finished value, so a following sibling gets a comma.
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_.push_back('[');
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  // On failure nothing of the key is appended, but the colon still is; finish() then refuses the
  // whole text.
  if (!append_json_string(out_, name)) failed_ = true;
  out_.push_back(':');
  // The value that follows the colon must not get a comma.
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  out_.append(flag ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  if (!append_json_string(out_, text)) failed_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_.append("null");
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  // The text is appended without validation or escaping; a string inside it never reaches failed_.
  out_.append(json);
  return *this;
}

Result<std::string> JsonWriter::finish() && {
  if (failed_) return Error{std::string(kInvalidUtf8Text)};
  return std::move(out_);
}

}  // namespace vantrel
