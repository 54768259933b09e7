// The configuration folder and the two files stored in it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lib/error.hpp"
#include "lib/records.hpp"

namespace vantrel {

// The largest stored files read: about 10,000 hidden items, and a scan of
// about 9,000 items, which the window shows some 1.5 s later than none.
// A larger settings.json is damaged, a larger last_scan.json gives no scan.
// write_settings refuses settings whose file would be larger, so a save
// never makes a file that the next start would reset.
inline constexpr size_t kSettingsFileLimit = size_t{1} << 20;
inline constexpr size_t kLastScanFileLimit = size_t{4} << 20;

// Why write_settings refuses settings past kSettingsFileLimit, in the
// program's words; a caller puts "Couldn't save settings: " before it.
inline constexpr std::string_view kSettingsTooLargeText =
    "they would pass 1 MiB, the most Vantrel keeps (about 10,000 hidden "
    "items).";
static_assert(kSettingsFileLimit == size_t{1} << 20,
              "kSettingsTooLargeText names the limit");

// Evaluated afresh at every call; never touches the file system.
Path config_dir();

// Writes `json` to config_dir()/name through a ".tmp" file and a rename.
Status write_json_atomic(std::string_view name,
                         const Result<std::string>& json);

Status write_settings(const Settings& settings);
Status write_last_scan(const Scan& scan);

struct LoadedSettings {
  Settings settings;
  std::optional<std::string> warning;
};

// Never fails: a damaged file is moved aside and the defaults returned.
LoadedSettings load_settings();
// None on any failure, silently.
std::optional<Scan> load_last_scan();

}  // namespace vantrel
