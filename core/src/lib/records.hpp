// The engine's records. Paths are raw byte strings (std::string); texts are
// UTF-8. JSON keys are the camelCase forms of the field names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

using Path = std::string;

// Enumerator order matters: JSON reading builds its name tables by casting indices 0..N-1 to these
// types, so reordering changes which name reads back as which value.
enum class DeleteMode { kTrash, kPermanent };
enum class Group { kProjects, kCaches, kDevices };
enum class Safety { kSafe, kRebuild, kReview };
enum class ScanPhase { kProjects, kCaches, kDevices, kMeasuring, kDone };

// When read from JSON these defaults are replaced by default_settings, which also adds the home
// folder as the one root.
struct Settings {
  bool onboarded = false;
  std::vector<Path> roots;
  // Read as u32, so a negative number or one above 4294967295 is rejected as an invalid value.
  uint32_t threshold_days = 30;
  DeleteMode delete_mode = DeleteMode::kTrash;
  std::vector<std::string> ignored;

  bool operator==(const Settings&) const = default;
};

// The Action alternatives; their order in the variant must match the "remove", "simulator",
// "runtime" tags, because writing picks the tag by index().
struct Remove {
  std::vector<Path> paths;
  bool operator==(const Remove&) const = default;
};
struct Simulator {
  std::string udid;
  bool operator==(const Simulator&) const = default;
};
struct Runtime {
  std::string id;
  bool operator==(const Runtime&) const = default;
};
using Action = std::variant<Remove, Simulator, Runtime>;

struct Item {
  std::string id;
  Group group = Group::kProjects;
  std::string kind;
  std::string title;
  std::string subtitle;
  Path path;
  uint64_t bytes = 0;
  uint64_t files = 0;
  // Written as null when absent; null is read back as absent.
  std::optional<int64_t> last_used;
  Safety safety = Safety::kSafe;
  std::string restore;
  std::vector<std::string> notes;
  bool in_use = false;
  // Besides lastUsed, the only Item key that may be left out of the object form.
  bool orphaned = false;
  Action action;

  bool operator==(const Item&) const = default;
};

struct Scan {
  int64_t started_at = 0;
  int64_t finished_at = 0;
  std::vector<Path> roots;
  std::vector<Item> items;
  std::vector<Path> unreadable;
  uint64_t unreadable_count = 0;
  std::vector<std::string> warnings;
  bool cancelled = false;

  bool operator==(const Scan&) const = default;
};

// Only ever written to JSON; no reader exists for it.
struct ScanProgress {
  ScanPhase phase = ScanPhase::kProjects;
  uint64_t folders = 0;
  uint64_t found = 0;
  uint64_t measured = 0;
  uint64_t to_measure = 0;
  std::string current;

  bool operator==(const ScanProgress&) const = default;
};

struct CleanProgress {
  uint64_t done = 0;
  uint64_t total = 0;
  std::string current;

  bool operator==(const CleanProgress&) const = default;
};

struct CleanOutcome {
  std::string id;
  std::string title;
  bool ok = false;
  uint64_t bytes = 0;
  bool trashed = false;
  // Written as null when there is no error.
  std::optional<std::string> error;

  bool operator==(const CleanOutcome&) const = default;
};

struct CleanResult {
  std::vector<CleanOutcome> outcomes;
  uint64_t freed = 0;
  uint64_t trashed = 0;
  uint64_t failed = 0;
  bool cancelled = false;

  bool operator==(const CleanResult&) const = default;
};

// "trash", "projects", "safe", "measuring", ...
const char* to_string(DeleteMode mode);
const char* to_string(Group group);
const char* to_string(Safety safety);
const char* to_string(ScanPhase phase);

}  // namespace vantrel
