/*
 * Substitutes the native-side constants into script source by plain text search, replacing every
 * occurrence of each placeholder in turn, the limit as digits and the refusal text as a quoted
 * JSON string.
 */
#include "placeholders.hpp"

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "page_message_limit.hpp"

namespace vantrel::gen {

std::string fill_placeholders(std::string source) {
  const std::pair<std::string_view, std::string> values[] = {
      {"@PAGE_MESSAGE_LIMIT@", std::to_string(shell::kPageMessageLimit)},
      {"@OVERSIZED_MESSAGE_TEXT@",
       nlohmann::json(std::string(shell::kOversizedMessageText)).dump()},
  };
  for (const auto& [placeholder, value] : values) {
    // Resuming the search after the inserted value means a value that contains its own placeholder
    // is not replaced again.
    for (size_t at = source.find(placeholder); at != std::string::npos;
         at = source.find(placeholder, at + value.size())) {
      source.replace(at, placeholder.size(), value);
    }
  }
  return source;
}

}  // namespace vantrel::gen
