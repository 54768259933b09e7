/*
 * Finds Android emulator devices under the AVD home folder and turns each into a reviewable,
 * removable item. list_avds walks that folder and keeps each name that avd_entry accepts: a
 * regular ".ini" file whose device folder ends in ".avd" and holds a regular config.ini. That
 * folder is the file's "path" value when it is an existing directory, else "<stem>.avd" beside it.
 * avd_items and avd_system_images both start from that list and read settings through read_ini and
 * ini_value. emulator_running reads a pid from the folder's QEMU lock file and asks ps for that
 * process's command name.
 */
#include "scan/avd.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>

#include "lib/file_read.hpp"
#include "lib/paths.hpp"
#include "scan/dir_reader.hpp"
#include "scan/runner.hpp"

namespace vantrel {

namespace {

// Seconds ps may run; a missing or unsuccessful result makes emulator_running report false.
constexpr unsigned kPsLimitSecs = 5;
// Stripped as often as it repeats, so "system-images/android-34/x86_64/" yields "android-34".
constexpr std::string_view kSystemImagesPrefix = "system-images/";

// One code point at `i`: its value and byte length; -1 for a byte that
// does not start a well-formed sequence.
struct CodePoint {
  int32_t value;
  size_t length;
};

// The lead byte sets the length, and the mask keeps its payload bits: for bytes C3 A9, length is
// 2, value starts as 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9. A stray continuation byte gets
// length 0 and so -1. The value -1 is never white space, so trimming stops at any malformed byte.
CodePoint decode_at(std::string_view s, size_t i) {
  const auto lead = static_cast<uint8_t>(s[i]);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > s.size() ||
      !is_valid_utf8(s.substr(i, length))) {
    return {-1, 1};
  }
  int32_t value = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    value = (value << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
  }
  return {value, length};
}

// The Unicode White_Space property.
bool is_white_space(int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The start of the code point that ends at `end`.
size_t last_code_point_start(std::string_view s, size_t end) {
  // Precondition: end > 0. Walks back over at most three continuation bytes; the caller must still
  // check that the decoded sequence really ends at `end`.
  size_t start = end - 1;
  while (start > 0 && end - start < 4 &&
         (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  return start;
}

// The text after the last ".", unless that "." starts the name.
std::optional<std::string_view> extension_of(std::string_view name) {
  // "a.b.ini" gives "ini", "x." gives an empty view, and ".ini" or "ini" give nothing.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// stat follows symlinks, so a link to a file or directory passes as that type.
bool stat_is(const Path& path, mode_t type) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// An unsigned 32-bit decimal: optional "+", digits only, no overflow.
std::optional<uint32_t> parse_u32(std::string_view text) {
  // A lone "+" becomes empty and fails. from_chars rejects "-" for unsigned types and reports
  // overflow, and the end check rejects trailing text such as "12abc".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Returns nothing unless every check passes, so callers see only complete devices.
std::optional<AvdEntry> avd_entry(const Path& avd_home, std::string_view name) {
  const auto extension = extension_of(name);
  if (!extension || *extension != "ini") return std::nullopt;
  Path ini_path = path_join(avd_home, name);
  if (!stat_is(ini_path, S_IFREG)) return std::nullopt;
  // Drops the four bytes of ".ini", which the extension check above guarantees.
  const std::string_view stem = name.substr(0, name.size() - 4);
  Path folder;
  // The given "path" wins only if it is non-empty and names an existing directory; otherwise the
  // default folder name is used.
  const auto given = ini_value(read_ini(ini_path), "path");
  if (given && !given->empty() && stat_is(*given, S_IFDIR)) {
    folder = *given;
  } else {
    folder = path_join(avd_home, std::string(stem) + ".avd");
  }
  // Even a given folder must end in ".avd".
  const auto folder_extension = extension_of(path_file_name(folder));
  if (!folder_extension || *folder_extension != "avd") return std::nullopt;
  if (!stat_is(path_join(folder, "config.ini"), S_IFREG)) return std::nullopt;
  if (!stat_is(folder, S_IFDIR)) return std::nullopt;
  return AvdEntry{lossy_text(stem), std::move(ini_path), std::move(folder)};
}

// Reads config.ini for the title and the top-level .ini for the target, e.g. "android-34" becomes
// the subtitle "Android emulator API 34". With no target, trimming leaves "Android emulator".
PendingItem avd_item(const AvdEntry& entry) {
  const IniPairs config = read_ini(path_join(entry.folder, "config.ini"));
  const bool running = emulator_running(entry.folder);
  Item item;
  item.id = lossy_text(entry.folder);
  item.group = Group::kDevices;
  item.kind = "android-avd";
  item.title = ini_value(config, "avd.ini.displayname").value_or(entry.name);
  const std::string target =
      replace_all(ini_value(read_ini(entry.ini_path), "target").value_or(""),
                  "android-", "API ");
  item.subtitle = std::string(trim_white_space("Android emulator " + target));
  item.path = entry.folder;
  item.safety = Safety::kReview;
  item.restore = "Create a new one in Android Studio › Device Manager.";
  item.notes.push_back("Holds the apps and data installed on this emulator.");
  if (running) {
    item.notes.push_back("Running now. Close the emulator to remove it.");
  }
  item.in_use = running;
  // Removal covers both the device folder and its .ini file, so no dangling entry is left behind.
  item.action = Remove{{entry.folder, entry.ini_path}};
  PendingItem pending;
  pending.item = std::move(item);
  pending.measure_path = entry.folder;
  return pending;
}

}  // namespace

// The search resumes after the inserted text, so replacing "a" with "aa" does not rescan the new
// "a" and stops.
std::string replace_all(std::string text, std::string_view from,
                        std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Strips Unicode white space code points from each end, stopping at the first non-space or
// malformed byte; the result views the caller's buffer.
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const CodePoint first = decode_at(text, 0);
    if (!is_white_space(first.value)) break;
    text.remove_prefix(first.length);
  }
  while (!text.empty()) {
    const size_t start = last_code_point_start(text, text.size());
    const CodePoint last = decode_at(text, start);
    if (start + last.length != text.size() || !is_white_space(last.value)) {
      break;
    }
    text.remove_suffix(last.length);
  }
  return text;
}

// An unreadable file gives no pairs. Lines without "=" are skipped, including section headers.
// Each line splits at its first "=", so "a=b=c" yields key "a" with value "b=c". Trimming removes
// a trailing "\r" as white space. Duplicate keys are kept in file order.
IniPairs read_ini(const Path& path) {
  const std::string text = read_text_file(path).value_or("");
  IniPairs pairs;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view()
                                         : rest.substr(end + 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    pairs.emplace_back(std::string(trim_white_space(line.substr(0, eq))),
                       std::string(trim_white_space(line.substr(eq + 1))));
  }
  return pairs;
}

// The first match wins when a key repeats.
std::optional<std::string> ini_value(const IniPairs& pairs,
                                     std::string_view key) {
  for (const auto& [k, v] : pairs) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::vector<AvdEntry> list_avds(const EnvPaths& env) {
  std::vector<AvdEntry> entries;
  for_each_entry(env.avd_home, 0, [&](int, const DirEntry& entry) {
    if (auto avd = avd_entry(env.avd_home, entry.name)) {
      entries.push_back(std::move(*avd));
    }
  });
  return entries;
}

// With no lock file or no numeric pid, the emulator counts as not running. Otherwise, a command
// name containing "qemu" or "emulator" counts as running.
bool emulator_running(const Path& device_folder) {
  const auto text =
      read_text_file(path_join(device_folder, "hardware-qemu.ini.lock"));
  if (!text) return false;
  const auto pid = parse_u32(trim_white_space(*text));
  if (!pid) return false;
  const auto output = run_with_timeout(
      {"ps", "-p", std::to_string(*pid), "-o", "comm="}, kPsLimitSecs);
  if (!output || !output->success()) return false;
  return output->stdout_text.find("qemu") != std::string::npos ||
         output->stdout_text.find("emulator") != std::string::npos;
}

// Yields (device name, image name) pairs; a device whose config.ini lacks image.sysdir.1 is left
// out, and a value with no "/" keeps the whole remainder.
std::vector<std::pair<std::string, std::string>> avd_system_images(
    const EnvPaths& env) {
  std::vector<std::pair<std::string, std::string>> images;
  for (const AvdEntry& entry : list_avds(env)) {
    const auto sysdir = ini_value(
        read_ini(path_join(entry.folder, "config.ini")), "image.sysdir.1");
    if (!sysdir) continue;
    std::string_view value = *sysdir;
    while (value.starts_with(kSystemImagesPrefix)) {
      value.remove_prefix(kSystemImagesPrefix.size());
    }
    images.emplace_back(entry.name,
                        std::string(value.substr(0, value.find('/'))));
  }
  return images;
}

// Each item is measured and removed by its device folder.
std::vector<PendingItem> avd_items(const EnvPaths& env) {
  std::vector<PendingItem> items;
  for (const AvdEntry& entry : list_avds(env)) {
    // The scan drops items by their folder only; an .ini name that is not
    // UTF-8 would leave the action unwritable and spoil the whole result.
    if (!is_valid_utf8(entry.ini_path)) continue;
    items.push_back(avd_item(entry));
  }
  return items;
}

}  // namespace vantrel
