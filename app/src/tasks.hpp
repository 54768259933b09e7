// The two long commands: a front half on the runtime's workers decodes the
// arguments and opens the progress channel; the body runs on the blocking
// pool, one scan or clean-up at a time through `busy`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app_state.hpp"
#include "lib/error.hpp"
#include "lib/records.hpp"
#include "shell_api.hpp"

namespace vantrel {

inline constexpr std::string_view kBusyText =
    "Vantrel is already scanning or cleaning.";
inline constexpr std::string_view kScanFirstText = "Scan first.";
inline constexpr std::string_view kItemsGoneText =
    "Some items are no longer in the scan results. Scan again.";

// Hand the call to the runtime and return at once; the reply is sent when
// the body ends.
void start_scan(StateStore& store, Invocation call);
void clean_items(StateStore& store, Invocation call);

// The bodies. Both release the channel on every way out.
Result<Scan> scan_task(AppState& state, ProgressChannel& channel);
Result<CleanResult> clean_task(AppState& state,
                               const std::vector<std::string>& ids,
                               DeleteMode mode, ProgressChannel& channel);

// Forward the engine's progress; a message that cannot be written or sent
// is dropped.
void scan_progress_sink(ProgressChannel& channel, const ScanProgress& progress);
void clean_progress_sink(ProgressChannel& channel, uint64_t done,
                         uint64_t total, const std::string& current);

}  // namespace vantrel
