// iOS simulators and simulator runtimes, through `xcrun simctl`.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/env_paths.hpp"
#include "scan/pending_item.hpp"

namespace vantrel {

// After the Android virtual devices in the devices phase.
std::vector<PendingItem> simulator_items(const EnvPaths& env);

// `xcrun simctl a b c` run with a 30 s limit and parsed as one JSON
// document; none when the run did not succeed or the output is not JSON.
std::optional<nlohmann::json> simctl_json(std::string_view a,
                                          std::string_view b,
                                          std::string_view c);

// 36 bytes, "-" at 8, 13, 18 and 23, hexadecimal digits (either case) at
// every other place: the form of simulator and runtime ids.
bool is_uuid_text(std::string_view text);

// com.apple.CoreSimulator.SimRuntime.iOS-17-0 gives "iOS 17.0".
std::string runtime_display_name(std::string_view runtime_id);

// Unix seconds of "YYYY-MM-DDTHH:MM:SS..." read as UTC; whatever follows
// the seconds (fraction, zone) is ignored.
std::optional<int64_t> parse_iso8601(std::string_view text);

}  // namespace vantrel
