// JSON forms of the two results that only the commands produce.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/error.hpp"
#include "lib/records.hpp"

namespace vantrel {

// The `get_state` result. `home` is already display text.
struct StartupState {
  Settings settings;
  std::optional<Scan> scan;
  std::string home;
  std::string platform;
  std::optional<std::string> warning;
};

struct DiskSpace {
  uint64_t free = 0;
  uint64_t total = 0;
};

// Fail only with the JSON writer's message.
Result<std::string> write_startup_state_json(const StartupState& state);
// "null" when the volume could not be queried.
Result<std::string> write_disk_space_json(
    const std::optional<DiskSpace>& space);

}  // namespace vantrel
