/*
 * Quotes text as a single POSIX shell word for the start hint; plain_word_char decides which
 * characters may stay unquoted.
 */
#include "start_command.hpp"

#include <algorithm>

namespace vantrel::shell {
namespace {

bool plain_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') ||
         std::string_view("/._+-,:=@%").find(c) != std::string_view::npos;
}

}  // namespace

std::string shell_word(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), plain_word_char)) {
    return std::string(text);
  }
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing escapes inside single quotes, so a quote closes the word, adds an escaped quote
      // and reopens it: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace vantrel::shell
