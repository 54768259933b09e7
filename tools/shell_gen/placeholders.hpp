// The values the bridge script shares with the native side
// (page_message_limit.hpp), written over their placeholders.
#pragma once

#include <string>

namespace vantrel::gen {

// `source` with each @PAGE_MESSAGE_LIMIT@ replaced by the limit in bytes
// and each @OVERSIZED_MESSAGE_TEXT@ by its refusal text as a script string.
std::string fill_placeholders(std::string source);

}  // namespace vantrel::gen
