/*
 * Turns three `xcrun simctl` JSON listings into pending scan items: one per well-formed simulator
 * device and one per deletable runtime image. simulator_items runs nothing unless the
 * find_simulators flag is set and the CoreSimulator folder exists. It asks for the device listing
 * first, and only if that parses does it ask for the runtime-image and installed-runtime listings,
 * which together give the known runtime identifiers. Device items come first, in runtime-key
 * order, then runtime items; the device map also tells each runtime how many simulators list it
 * and whether one is booted. Last-used times come from ISO 8601 text parsed here, with
 * device.plist's modification time as fallback.
 */
#include "scan/simulators.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "lib/paths.hpp"
#include "scan/measure.hpp"
#include "scan/runner.hpp"

namespace vantrel {

namespace {

using nlohmann::json;

// Seconds each simctl run may take; a run that overruns it yields no document.
constexpr unsigned kSimctlLimitSecs = 30;

// A member of an object; none for a missing key or a value that is not an
// object.
const json* member(const json& value, const std::string& key) {
  // The pointer refers into `value` and stays valid only while that document lives.
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// None also when the member is not a string, so a numeric "name" such as 7 reads as absent.
const std::string* text_member(const json& value, const std::string& key) {
  const json* found = member(value, key);
  if (found == nullptr || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// A signed decimal filling the whole range: optional sign, then digits.
std::optional<int64_t> parse_field(std::string_view text) {
  // An empty field or a lone sign gives none; "+5" gives 5 and "-1" gives -1. There is no overflow
  // check, but parse_iso8601 passes at most four characters.
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Days from 1970-01-01 to a proleptic Gregorian date; fields are not
// range-checked and simply enter the arithmetic.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Counting years from March puts February, and any leap day, at the end of the year. Trace for
  // 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080. 4 × 146097 + 135080 = 719468,
  // and subtracting 719468 gives 0.
  y -= m <= 2 ? 1 : 0;
  // Floors the division for negative years so that yoe stays within 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // (153 × month index + 2) / 5 gives the days before that month in a March-based year. Month 13
  // has index 10, like January, but y was not moved back, so 2024-13-01 becomes 2025-01-01.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

using KnownRuntimes = std::optional<std::vector<std::string>>;

// None means "not known", which keeps every device from being treated as orphaned. That happens
// unless the installed listing has a "runtimes" array and the image listing is an object.
// Otherwise the result holds the installed identifiers plus each image's runtimeIdentifier;
// entries without a string identifier are skipped.
KnownRuntimes known_runtimes(const std::optional<json>& images_doc,
                             const std::optional<json>& installed_doc) {
  if (!installed_doc) return std::nullopt;
  const json* runtimes = member(*installed_doc, "runtimes");
  if (runtimes == nullptr || !runtimes->is_array()) return std::nullopt;
  std::vector<std::string> known;
  for (const json& runtime : *runtimes) {
    if (const auto* id = text_member(runtime, "identifier")) {
      known.push_back(*id);
    }
  }
  // Checked after the installed list, so one missing listing still gives none rather than a
  // partial list.
  if (!images_doc || !images_doc->is_object()) return std::nullopt;
  for (const auto& [key, image] : images_doc->items()) {
    if (const auto* id = text_member(image, "runtimeIdentifier")) {
      known.push_back(*id);
    }
  }
  return known;
}

// Precondition: `known` holds a value; the only caller checks this first.
bool is_known(const KnownRuntimes& known, const std::string& runtime) {
  for (const std::string& id : *known) {
    if (id == runtime) return true;
  }
  return false;
}

// Only the exact text "Booted" counts; a missing or non-string state is not booted.
bool is_booted(const json& device) {
  const auto* state = text_member(device, "state");
  return state != nullptr && *state == "Booted";
}

// The last boot the tool reports, else when device.plist last changed.
std::optional<int64_t> simulator_last_used(const json& device,
                                           const Path& folder) {
  // Text that does not parse, such as "yesterday", falls through to device.plist.
  if (const auto* booted = text_member(device, "lastBootedAt")) {
    if (auto secs = parse_iso8601(*booted)) return secs;
  }
  struct stat st {};
  const Path plist = path_join(folder, "device.plist");
  // The plist itself is not followed if it is a link; a missing file gives no time.
  if (fstatat(AT_FDCWD, plist.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return file_time_secs(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// None when udid is missing or not UUID text, when dataPath is missing, or when its parent is
// empty (a dataPath of "/" is dropped this way). The item's path is the parent of dataPath, the
// device's own folder.
std::optional<PendingItem> simulator_item(const json& device,
                                          const std::string& runtime,
                                          const KnownRuntimes& known) {
  const auto* udid = text_member(device, "udid");
  const auto* data_path = text_member(device, "dataPath");
  if (udid == nullptr || data_path == nullptr || !is_uuid_text(*udid)) {
    return std::nullopt;
  }
  const Path folder = path_parent(*data_path);
  if (folder.empty()) return std::nullopt;
  const json* available_value = member(device, "isAvailable");
  // An absent or non-boolean isAvailable counts as available, so "no" does not mark a device
  // unavailable.
  const bool available = available_value == nullptr ||
                         !available_value->is_boolean() ||
                         available_value->get<bool>();
  const bool booted = is_booted(device);
  Item item;
  // Orphaned only when runtimes are known, the device is unavailable and its runtime key is not
  // among them. Example: an iOS-15-0 device with isAvailable false, when neither listing names
  // iOS-15-0, gets only the Unusable note and Safe.
  if (known && !available && !is_known(known, runtime)) {
    item.notes.push_back(
        "Unusable: the runtime it needs is no longer installed.");
    item.orphaned = true;
    item.safety = Safety::kSafe;
  } else {
    item.notes.push_back(
        "Holds the apps and data installed on this simulator.");
    if (!available) {
      item.notes.push_back(
          "Currently unavailable (its runtime isn't loaded or isn't supported "
          "by this Xcode).");
    }
    item.safety = Safety::kReview;
  }
  // Added after the other notes, in either branch.
  if (booted) item.notes.push_back("Running now. Shut it down to remove it.");
  item.id = "sim:" + *udid;
  item.group = Group::kDevices;
  item.kind = "ios-simulator";
  const auto* name = text_member(device, "name");
  item.title = name != nullptr ? *name : "Simulator";
  item.subtitle = runtime_display_name(runtime) + " simulator";
  item.path = folder;
  item.restore = "Create a new one in Xcode › Window › Devices and Simulators.";
  item.in_use = booted;
  item.action = Simulator{*udid};
  PendingItem pending;
  // Unlike runtime items, a device gets a measure_path, so its size is measured from the folder
  // later.
  pending.known_last_used = simulator_last_used(device, folder);
  pending.item = std::move(item);
  pending.measure_path = folder;
  return pending;
}

// None unless identifier is UUID text and deletable is the boolean true.
std::optional<PendingItem> runtime_item(const json& image,
                                        const json* devices) {
  const auto* id = text_member(image, "identifier");
  const json* deletable = member(image, "deletable");
  if (id == nullptr || !is_uuid_text(*id) || deletable == nullptr ||
      !deletable->is_boolean() || !deletable->get<bool>()) {
    return std::nullopt;
  }
  const auto* runtime_id = text_member(image, "runtimeIdentifier");
  Item item;
  // With no runtimeIdentifier the lookup uses the empty key, which the device map is not expected
  // to hold.
  const std::string runtime = runtime_id != nullptr ? *runtime_id : "";
  const json* users = devices == nullptr ? nullptr : member(*devices, runtime);
  // Counts every entry listed under the runtime key, including entries simulator_item skips, so an
  // ill-formed device still adds to the count.
  if (users != nullptr && users->is_array() && !users->empty()) {
    item.notes.push_back(std::to_string(users->size()) +
                         " simulator(s) use this runtime and will stop "
                         "working.");
    for (const json& device : *users)
      item.in_use = item.in_use || is_booted(device);
  }
  if (runtime_id != nullptr) {
    item.title = runtime_display_name(*runtime_id) + " runtime";
  } else {
    // Without an identifier only the version tells runtimes apart.
    const auto* version = text_member(image, "version");
    item.title = version == nullptr || version->empty()
                     ? "Simulator runtime"
                     : "Simulator runtime " + *version;
  }
  item.id = "runtime:" + *id;
  item.group = Group::kDevices;
  item.kind = "ios-runtime";
  item.subtitle = "Simulator runtime";
  if (const auto* path = text_member(image, "path")) item.path = *path;
  const json* size = member(image, "sizeBytes");
  // Only non-negative integers count; 1.5e9, 12.0 and -5 leave bytes as it was.
  if (size != nullptr && size->is_number_unsigned()) {
    item.bytes = size->get<uint64_t>();
  }
  item.safety = Safety::kReview;
  item.restore =
      "Download it again in Xcode › Settings › Components (several GB).";
  item.action = Runtime{*id};
  PendingItem pending;
  // A lastUsedAt that does not parse leaves known_last_used empty; no file time is tried here.
  if (const auto* used = text_member(image, "lastUsedAt")) {
    pending.known_last_used = parse_iso8601(*used);
  }
  pending.item = std::move(item);
  return pending;
}

}  // namespace

// Parsing without exceptions makes bad JSON, and JSON followed by trailing text, come back
// discarded, which gives none.
std::optional<json> simctl_json(std::string_view a, std::string_view b,
                                std::string_view c) {
  const auto output = run_with_timeout(
      {"xcrun", "simctl", std::string(a), std::string(b), std::string(c)},
      kSimctlLimitSecs);
  // None when the run gave no output or did not succeed.
  if (!output || !output->success()) return std::nullopt;
  try {
    json doc = json::parse(output->stdout_text, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::vector<PendingItem> simulator_items(const EnvPaths& env) {
  // Checks before any run, so without the folder or the flag xcrun is never started.
  if (!env.find_simulators ||
      !is_folder_following_links(
          path_join(env.home, "Library/Developer/CoreSimulator"))) {
    return {};
  }
  const auto devices_doc = simctl_json("list", "devices", "-j");
  // A failed device listing returns at once; the other two listings are never requested.
  if (!devices_doc) return {};
  const json* devices = member(*devices_doc, "devices");
  const auto images_doc = simctl_json("runtime", "list", "-j");
  const auto installed_doc = simctl_json("list", "runtimes", "-j");
  const KnownRuntimes known = known_runtimes(images_doc, installed_doc);

  std::vector<PendingItem> items;
  if (devices != nullptr && devices->is_object()) {
    // nlohmann's object is a std::map: keys in ascending byte order.
    for (const auto& [runtime, list] : devices->items()) {
      // A runtime key whose value is not an array, such as a string, adds nothing.
      if (!list.is_array()) continue;
      for (const json& device : list) {
        if (auto item = simulator_item(device, runtime, known)) {
          items.push_back(std::move(*item));
        }
      }
    }
  }
  if (images_doc && images_doc->is_object()) {
    for (const auto& [key, image] : images_doc->items()) {
      // `devices` may be null here; runtime_item then reports no users.
      if (auto item = runtime_item(image, devices)) {
        items.push_back(std::move(*item));
      }
    }
  }
  return items;
}

bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !is_hex_digit(text[i])) return false;
  }
  return true;
}

std::string runtime_display_name(std::string_view runtime_id) {
  // Takes the text after the last dot and splits it at its first dash. The part before the dash is
  // the name; the rest has dashes turned into dots. Example: "x.iOS-17-0-1" gives "iOS 17.0.1",
  // and "x.iOS-" gives "iOS " with an empty version.
  const size_t dot = runtime_id.rfind('.');
  const std::string_view last =
      dot == std::string_view::npos ? runtime_id : runtime_id.substr(dot + 1);
  const size_t dash = last.find('-');
  if (dash == std::string_view::npos) return std::string(last);
  std::string version(last.substr(dash + 1));
  for (char& c : version) {
    if (c == '-') c = '.';
  }
  return std::string(last.substr(0, dash)) + " " + version;
}

std::optional<int64_t> parse_iso8601(std::string_view text) {
  // Only the separators at 4, 7 and 10 are tested; the colons at 13 and 16 are not, so "12-00-00"
  // also parses.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T') {
    return std::nullopt;
  }
  // parse_field accepts signs and does not range-check, so month "+5" is 5 and second "-1"
  // subtracts one.
  const auto year = parse_field(text.substr(0, 4));
  const auto month = parse_field(text.substr(5, 2));
  const auto day = parse_field(text.substr(8, 2));
  const auto hour = parse_field(text.substr(11, 2));
  const auto minute = parse_field(text.substr(14, 2));
  const auto second = parse_field(text.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) {
    return std::nullopt;
  }
  // Example: 2024-05-01 is day 19844, so 19844 × 86400 + 12 × 3600 = 1714564800 for 12:00:00.
  return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 +
         *minute * 60 + *second;
}

}  // namespace vantrel
