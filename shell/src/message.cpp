#include "message.hpp"

#include "lib/config.hpp"
#include "lib/json_writer.hpp"
#include "lib/paths.hpp"

namespace vantrel::shell {

// The largest messages a real page sends are a save of the largest settings
// file the program keeps and a clean-up of every item of the largest stored
// scan (whose ids are at most a third of the file); both fit with room to
// spare.
static_assert(kPageMessageLimit >= kSettingsFileLimit + (64 << 10));
static_assert(kPageMessageLimit >= kLastScanFileLimit / 3 + (64 << 10));

Result<PageMessage> parse_page_message(std::string_view text) {
  if (text.size() > kPageMessageLimit) {
    return Error{std::string(kOversizedMessageText)};
  }
  // The JSON reader takes a NUL for the end of its input, and JSON has no
  // place for one outside a string, where it must be escaped.
  if (text.find('\0') != std::string_view::npos) {
    return Error{std::string(kMalformedMessageText)};
  }
  nlohmann::json value =
      nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    return Error{std::string(kMalformedMessageText)};
  }
  auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string()) {
    return Error{std::string(kMalformedMessageText)};
  }
  PageMessage message{cmd->get<std::string>(), nlohmann::json::object()};
  auto args = value.find("args");
  if (args != value.end() && !args->is_null()) {
    if (!args->is_object()) return Error{std::string(kMalformedMessageText)};
    message.args = std::move(*args);
  }
  return message;
}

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

}  // namespace

Result<PageMessage> read_page_message(
    double units, const std::function<std::string()>& copy) {
  if (units > double(kPageMessageLimit)) {
    return Error{std::string(kOversizedMessageText)};
  }
  const std::string text = copy();
  if (double(utf16_units(text)) != units) {
    return Error{std::string(kMalformedMessageText)};
  }
  return parse_page_message(text);
}

std::string reply_envelope(bool resolved, std::string_view text) {
  if (resolved) {
    // One allocation and one copy: the state's reply can be a megabyte.
    static constexpr std::string_view kHead = "{\"ok\":true,\"value\":";
    std::string out;
    out.reserve(kHead.size() + text.size() + 1);
    out.append(kHead).append(text).push_back('}');
    return out;
  }
  // A failure text may carry a path with bytes that are not UTF-8.
  std::string out = "{\"ok\":false,\"error\":";
  append_json_string(out, lossy_text(text));
  return out + "}";
}

std::optional<std::string_view> shell_operation(std::string_view command) {
  if (!command.starts_with(kShellPrefix)) return std::nullopt;
  return command.substr(kShellPrefix.size());
}

std::string refused_operation_text(std::string_view command,
                                   std::string_view window_label) {
  return clipped_text(command) + " is not allowed in the window \"" +
         std::string(window_label) + "\".";
}

std::string unavailable_operation_text(std::string_view command) {
  return clipped_text(command) + " is not available in this shell.";
}

}  // namespace vantrel::shell
