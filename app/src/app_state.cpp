/*
 * Builds the one AppState from what start-up loaded, creating the shared cancel flag here so it
 * starts false.
 */
#include "app_state.hpp"

#include <utility>

namespace vantrel {

AppState::AppState(EnvPaths env_paths, std::optional<std::string> warning,
                   Settings settings, std::optional<Scan> scan)
    : env_paths(std::move(env_paths)),
      warning(std::move(warning)),
      cancel_flag(std::make_shared<std::atomic<bool>>(false)),
      settings(std::move(settings)),
      scan(std::move(scan)) {}

}  // namespace vantrel
