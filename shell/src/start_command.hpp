// How to start this program again from a shell, for the line of a start
// that found no display: the hint then names a command that fits the way
// the program was started (`make run` in the source tree, `vantrel` for an
// installed copy).
#pragma once

#include <string>
#include <string_view>

namespace vantrel::shell {

// VANTREL_START_COMMAND when set and not empty (the source tree's run
// script sets "make run"); else the name of the program's file when PATH
// finds this very program by that name; else its full path as one word of
// a POSIX shell.
std::string start_command();

// `text` as one word of a POSIX shell: unchanged when it is not empty and
// holds only letters, digits and "/._+-,:=@%", else in single quotes.
std::string shell_word(std::string_view text);

}  // namespace vantrel::shell
