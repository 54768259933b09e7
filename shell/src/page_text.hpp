// A message from the page, taken out of the script engine by its length.
#pragma once

#include <jsc/jsc.h>

#include "lib/error.hpp"
#include "message.hpp"

namespace vantrel::shell {

// Reads `value` as parse_page_message does its text, with the whole string:
// refused unread when it is not a string or has more UTF-16 units than the
// limit has bytes, and unreadable when it holds a NUL or a lone surrogate
// (which has no UTF-8 form) anywhere.
Result<PageMessage> read_page_message(JSCValue* value);

}  // namespace vantrel::shell
