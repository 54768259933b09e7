// The text the bridge script sends for one call and the text it gets back.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error.hpp"
#include "page_message_limit.hpp"

namespace vantrel::shell {

// The name of the page's message handler (window.webkit.messageHandlers).
inline constexpr std::string_view kMessageHandlerName = "vantrel";
// Commands with this prefix are the shell's own operations.
inline constexpr std::string_view kShellPrefix = "shell:";

inline constexpr std::string_view kMalformedMessageText =
    "The message from the page could not be read.";

struct PageMessage {
  std::string command;
  nlohmann::json args;  // always an object
};

// Reads {"cmd": text, "args": object}; absent or null args count as {}. A
// text over kPageMessageLimit is refused before it is parsed.
Result<PageMessage> parse_page_message(std::string_view text);

// Reads a message the page's script engine holds: a string of `units`
// UTF-16 units whose UTF-8 form `copy` takes out of the engine, asked only
// once the length allows it. Refused unread when there are more units than
// the limit has bytes (each unit is at least one byte of UTF-8); unreadable
// when the copy has fewer units than the string (the engine's UTF-8 stops at
// a lone surrogate) or holds a NUL, so the whole string is read or nothing.
Result<PageMessage> read_page_message(double units,
                                      const std::function<std::string()>& copy);

// What the bridge script's promise receives: {"ok":true,"value":<json>} or
// {"ok":false,"error":"<message>"}. `text` is JSON when resolved.
std::string reply_envelope(bool resolved, std::string_view text);

// The operation name of a "shell:<operation>" command; none otherwise.
std::optional<std::string_view> shell_operation(std::string_view command);

std::string refused_operation_text(std::string_view command,
                                   std::string_view window_label);
std::string unavailable_operation_text(std::string_view command);

}  // namespace vantrel::shell
