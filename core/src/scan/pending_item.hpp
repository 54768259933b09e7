// What every scan phase hands to the measuring step.
#pragma once

#include <optional>

#include "lib/records.hpp"

namespace vantrel {

struct PendingItem {
  Item item;
  std::optional<int64_t> known_last_used;
  std::optional<Path> measure_path;
  std::optional<Path> project_dir;
};

}  // namespace vantrel
