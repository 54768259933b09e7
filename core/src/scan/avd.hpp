// Android virtual devices.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/env_paths.hpp"
#include "lib/records.hpp"
#include "scan/pending_item.hpp"

namespace vantrel {

// One virtual device: its ".ini" pointer file and the folder it names.
struct AvdEntry {
  std::string name;  // the ".ini" file's name without extension, as text
  Path ini_path;
  Path folder;
};

using IniPairs = std::vector<std::pair<std::string, std::string>>;

// key=value lines in file order, both sides trimmed; lines without "=" are
// skipped. Empty when the file cannot be read or is not UTF-8.
IniPairs read_ini(const Path& path);

// The value of the first pair whose key equals `key` exactly.
std::optional<std::string> ini_value(const IniPairs& pairs,
                                     std::string_view key);

// The devices of avd_home, in listing order.
std::vector<AvdEntry> list_avds(const EnvPaths& env);

// True when the device's lock file names a live emulator process.
bool emulator_running(const Path& device_folder);

// (device name, system image folder name) for every device that names one.
std::vector<std::pair<std::string, std::string>> avd_system_images(
    const EnvPaths& env);

// The first items of the devices phase.
std::vector<PendingItem> avd_items(const EnvPaths& env);

// `text` without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text);

// `text` with every `from` replaced by `to`, left to right, without
// rescanning what was put in.
std::string replace_all(std::string text, std::string_view from,
                        std::string_view to);

}  // namespace vantrel
