// How a start that cannot go on ends.
#pragma once

#include <string_view>

namespace vantrel {

// Writes `line` and a newline to standard error and ends the process with
// status 1 at once, without unwinding: not a core dump, since the session
// lacks something rather than the program being wrong.
[[noreturn]] void end_start(std::string_view line);

}  // namespace vantrel
