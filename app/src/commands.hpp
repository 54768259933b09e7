// The command dispatcher and the five short commands, which run to the end
// on the calling (main) thread. The two long ones live in tasks.hpp.
#pragma once

#include <string>
#include <string_view>

#include "app_state.hpp"
#include "lib/error.hpp"
#include "lib/records.hpp"
#include "shell_api.hpp"

namespace vantrel {

inline constexpr std::string_view kTooBroadText =
    " is too broad. Choose a more specific folder.";
inline constexpr std::string_view kSaveFailedText = "Couldn't save settings: ";

// Matches the name byte for byte. For the seven commands it answers or hands
// the call over and returns true; for any other name it returns false and
// leaves the reply to the shell (command_not_found_text). Never waits.
bool command_dispatch(StateStore& store, Invocation& call);

// Each yields its result as JSON text, or its failure text.
Result<std::string> get_state(AppState& state);
Result<std::string> save_settings(AppState& state, const Settings& settings);
Result<std::string> cancel(AppState& state);
Result<std::string> ignore_item(AppState& state, const std::string& id,
                                bool ignore);
Result<std::string> disk_space(const AppState& state);

}  // namespace vantrel
