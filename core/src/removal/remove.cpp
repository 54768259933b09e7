#include "removal/remove.hpp"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "lib/paths.hpp"
#include "lib/unique_fd.hpp"
#include "lib/variants.hpp"
#include "removal/mounts.hpp"
#include "removal/path_looks.hpp"
#include "removal/trash.hpp"
#include "scan/avd.hpp"
#include "scan/caches.hpp"
#include "scan/measure.hpp"
#include "scan/project_rules.hpp"
#include "scan/runner.hpp"
#include "scan/simulators.hpp"

namespace vantrel {

namespace {

constexpr char kInUse[] = "It's running right now. Close it and scan again.";
constexpr char kInvalidId[] = "Invalid simulator id.";
constexpr char kNothing[] = "Nothing to remove.";
constexpr char kNotAbsolute[] = "Not an absolute path.";
constexpr char kSymlink[] =
    "It's a symbolic link; Vantrel never follows or removes links.";
constexpr char kScanFolder[] =
    "Refusing to remove a scan folder, your home folder, or one of their "
    "parents.";
constexpr char kRematch[] =
    "It no longer looks like the same leftover (its project files changed). "
    "Scan again.";
constexpr char kUnknownKind[] = "Unknown kind.";
constexpr char kProtected[] = "It contains a global cache or SDK folder.";
constexpr char kOutsideRoots[] = "It's outside the folders you chose to scan.";
constexpr char kEmulatorRunning[] =
    "The emulator is running. Close it and try again.";

// A refusal worded as the end a step would have met.
Error refusal(const Unreached& end, const Path& home) {
  return Error{step_text(widen<PermanentEnd>(end), home)};
}

// Why a path no longer resolves to itself: a link on it (or a "." or ".."
// in it) gives the location-changed text; a folder of it moved away or
// swapped for another folder, or the path gone, says so instead.
Error location_changed(const Path& path, const EntryId& tested,
                       const Path& home) {
  const auto parts = path_components(path);
  const bool dots = std::any_of(parts.begin(), parts.end(), [](auto part) {
    return part == "." || part == "..";
  });
  if (dots) return refusal(ends::LinkOnPath{}, home);
  return refusal(settled_end(path, tested, -1), home);
}

// What each path of an item named at the tests, and that entry held open
// (when it could be) so that one no longer at its path can later be told
// deleted from moved elsewhere.
struct Tested {
  std::vector<EntryId> ids;
  std::vector<UniqueFd> held;
};

// The tests every path of a "remove" action passes, in order, before the
// next path; `tested` gets what each path named.
Status test_paths(const std::vector<Path>& paths, const EnvPaths& env,
                  const std::vector<Path>& roots, Tested& tested) {
  for (const Path& path : paths) {
    if (path.empty() || path.front() != '/') return Error{kNotAbsolute};
    struct stat status;
    UniqueFd held;
    if (open_settled(path, held, status) != 0) {
      return refusal(ends::Gone{}, env.home);
    }
    if (S_ISLNK(status.st_mode)) return Error{kSymlink};
    const std::optional<Path> canonical = canonical_path(path);
    if (!canonical || !same_path(*canonical, path)) {
      return location_changed(path, entry_id(status), env.home);
    }
    if (path_inside(env.home, path)) return Error{kScanFolder};
    for (const Path& root : roots) {
      if (path_inside(root, path)) return Error{kScanFolder};
    }
    tested.ids.push_back(entry_id(status));
    tested.held.push_back(std::move(held));
  }
  return Status::Ok();
}

// An Android device: still a folder and ini pair of the device list, and no
// emulator running it.
Status test_device(const Remove& action, const EnvPaths& env) {
  const std::vector<AvdEntry> devices = list_avds(env);
  const bool listed =
      action.paths.size() == 2 &&
      std::any_of(devices.begin(), devices.end(), [&](const AvdEntry& e) {
        return same_path(action.paths[0], e.folder) &&
               same_path(action.paths[1], e.ini_path);
      });
  if (!listed) return Error{kRematch};
  if (emulator_running(action.paths[0])) return Error{kEmulatorRunning};
  return Status::Ok();
}

// The item's one path still a folder; one that went since the first tests
// ends as the fresh looks tell (gone, moved or a link on the way), not as a
// leftover that changed.
Status still_a_folder(const Path& path, const Tested& tested,
                      const Path& home) {
  if (is_folder_following_links(path)) return Status::Ok();
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT) {
    return refusal(settled_end(path, tested.ids[0], tested.held[0].get()),
                   home);
  }
  return Error{kRematch};
}

// A cache: still a location (or a child of one) of the rule it came from.
Status test_cache(const Item& item, const Remove& action, const EnvPaths& env,
                  const Tested& tested) {
  if (action.paths.size() != 1 || !same_path(action.paths[0], item.path)) {
    return Error{kRematch};
  }
  const Path parent = path_parent(item.path);
  const std::vector<CacheRule> rules = cache_rules(env);
  const bool listed =
      std::any_of(rules.begin(), rules.end(), [&](const CacheRule& rule) {
        if (rule.id != item.kind) return false;
        const Path& wanted = rule.per_child ? parent : item.path;
        return std::any_of(
            rule.locations.begin(), rule.locations.end(),
            [&](const Path& location) { return same_path(location, wanted); });
      });
  if (!listed) return Error{kRematch};
  return still_a_folder(item.path, tested, env.home);
}

bool is_project_kind(std::string_view kind) {
  const auto rules = project_rules();
  return std::any_of(rules.begin(), rules.end(),
                     [&](const ProjectRule& rule) { return rule.id == kind; });
}

// A project leftover: inside the roots, holding no global cache, and still
// matched by the same rule as at scan time.
Status test_project(const Item& item, const Remove& action, const EnvPaths& env,
                    const std::vector<Path>& roots, const Tested& tested) {
  if (action.paths.size() != 1 || !same_path(action.paths[0], item.path)) {
    return Error{kRematch};
  }
  if (!is_project_kind(item.kind)) return Error{kUnknownKind};
  for (const Path& kept : protected_paths(env)) {
    if (path_inside(kept, item.path)) return Error{kProtected};
  }
  const std::string_view name = path_file_name(item.path);
  if (name.empty()) return Error{kRematch};
  const Path parent = path_parent(item.path);
  const bool in_roots = std::any_of(
      roots.begin(), roots.end(),
      [&](const Path& root) { return path_inside(item.path, root); });
  if (!in_roots) return Error{kOutsideRoots};
  if (Status folder = still_a_folder(item.path, tested, env.home); !folder) {
    return folder;
  }
  const ProjectRule* rule = match_project_rule(lossy_text(name), item.path,
                                               sibling_file_names(parent));
  if (rule == nullptr || rule->id != item.kind) return Error{kRematch};
  return Status::Ok();
}

// No path may be or hold a mount point: its files belong to another place,
// and a trashed folder would still reach them when the trash is emptied.
Status test_mounts(const Remove& action, const EnvPaths& env) {
  const MountTable table = read_mount_table();
  if (table.err != 0) {
    return Error{"Couldn't read the list of mounted folders: " +
                 os_error_text(table.err)};
  }
  for (const Path& path : action.paths) {
    if (const std::optional<Path> where = mount_at_or_below(table, path)) {
      return refusal(mount_end(*where, path), env.home);
    }
  }
  return Status::Ok();
}

Status test_group(const Item& item, const Remove& action, const EnvPaths& env,
                  const std::vector<Path>& roots, const Tested& tested) {
  switch (item.group) {
    case Group::kDevices:
      return test_device(action, env);
    case Group::kCaches:
      return test_cache(item, action, env, tested);
    case Group::kProjects:
      break;
  }
  return test_project(item, action, env, roots, tested);
}

Status test_remove(const Item& item, const Remove& action, const EnvPaths& env,
                   const std::vector<Path>& roots, Tested& tested) {
  if (action.paths.empty()) return Error{kNothing};
  if (Status paths = test_paths(action.paths, env, roots, tested); !paths) {
    return paths;
  }
  if (Status group = test_group(item, action, env, roots, tested); !group) {
    return group;
  }
  return test_mounts(action, env);
}

// Each path in order, with `remove_one`, until one does not go whole.
template <class Steps, class RemoveOne>
Steps each_path(const Remove& action, const Tested& tested,
                const RemoveOne& remove_one) {
  Steps steps;
  for (std::size_t i = 0; i < action.paths.size(); ++i) {
    steps.push_back(
        remove_one(action.paths[i], tested.ids[i], tested.held[i].get()));
    if (!went_whole(steps.back())) break;
  }
  return steps;
}

RemovalOutcome remove_paths(const Remove& action, const Tested& tested,
                            DeleteMode mode, const Path& home) {
  if (mode == DeleteMode::kTrash) {
    return each_path<TrashRemoval>(
        action, tested, [&](const Path& path, const EntryId& id, int held) {
          return move_to_trash(path, id, home, held);
        });
  }
  return each_path<PermanentRemoval>(action, tested, remove_permanently);
}

// The bytes of the item that went in a removal that failed part way. The
// scan measured the first path (an Android device's folder, not its .ini):
// when that path went whole, its bytes are the scan's; when only part of it
// went, it is measured again, in the trash (trash mode), or what is left of
// it at its path (permanent mode); nothing counts when what is left can no
// longer be found.
uint64_t bytes_that_went(const Item& item, const Remove& action,
                         const std::vector<EntryId>& ids,
                         const RemovalOutcome& outcome) {
  const std::atomic<bool> no_cancel{false};
  return std::visit(
      Overloaded{
          [&](const taken::Whole&) -> uint64_t { return item.bytes; },
          [](const taken::Nothing&) -> uint64_t { return 0; },
          [&](const taken::InTrash& in_trash) -> uint64_t {
            return std::min(measure_dir(in_trash.where, no_cancel).bytes,
                            item.bytes);
          },
          [&](const taken::Part&) -> uint64_t {
            if (check_entry(action.paths[0], ids[0])) return 0;
            const uint64_t left = measure_dir(action.paths[0], no_cancel).bytes;
            return item.bytes > left ? item.bytes - left : 0;
          },
      },
      first_path_taken(outcome));
}

// How an item ended: removed, or the failure text with the bytes that went
// all the same.
struct Processed {
  Status status;
  uint64_t went = 0;
};

// Tests the item and, when it passes, removes it.
Processed process_item(const Item& item, const EnvPaths& env,
                       const std::vector<Path>& roots, DeleteMode mode) {
  if (item.in_use) return {Error{kInUse}};
  if (const auto* simulator = std::get_if<Simulator>(&item.action)) {
    if (!is_uuid_text(simulator->udid)) return {Error{kInvalidId}};
    return {simctl_delete({"delete", simulator->udid})};
  }
  if (const auto* runtime = std::get_if<Runtime>(&item.action)) {
    if (!is_uuid_text(runtime->id)) return {Error{kInvalidId}};
    return {simctl_delete({"runtime", "delete", runtime->id})};
  }
  const Remove& action = std::get<Remove>(item.action);
  Tested tested;
  if (Status passed = test_remove(item, action, env, roots, tested); !passed) {
    return {passed};
  }
  const RemovalOutcome outcome = remove_paths(action, tested, mode, env.home);
  if (went_whole(outcome)) return {};
  const std::string text = removal_text(outcome, env.home).value_or("");
  return {Error{text}, bytes_that_went(item, action, tested.ids, outcome)};
}

// The first line of `text` that holds more than white space, trimmed.
std::optional<std::string> first_text_line(const std::string& bytes) {
  const std::string text = lossy_text(bytes);
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view()
                                         : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(line);
    if (!line.empty()) return std::string(line);
  }
  return std::nullopt;
}

Error xcrun_error(int err) {
  return Error{"Couldn't run xcrun: " + os_error_text(err)};
}

}  // namespace

Status simctl_delete(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xcrun", "simctl"};
  argv.insert(argv.end(), args.begin(), args.end());
  // No time limit: a deletion takes as long as it takes.
  RunOptions options;
  options.keep_stderr = true;
  const RunResult run = run_command(argv, options);
  if (run.end != RunEnd::kFinished) return xcrun_error(run.err);
  if (run.output.success()) return Status::Ok();
  return Error{
      first_text_line(run.output.stderr_text).value_or("simctl failed")};
}

PermanentStep remove_permanently(const Path& path, const EntryId& tested,
                                 int held) {
  Deletion deletion = delete_tree(path, tested);
  const auto* failed = std::get_if<tree::Failed>(&deletion.end);
  if (failed != nullptr && (failed->err == EACCES || failed->err == EPERM)) {
    grant_owner_access(path, tested);
    const uint64_t before = deletion.removed;
    deletion = delete_tree(path, tested);
    deletion.removed += before;
  }
  // Judged by what this deletion removed, not by measuring what is left:
  // the path may be gone or name something else by now.
  return deletion_step(deletion, path, tested, held);
}

CleanResult remove_items(const std::vector<Item>& items, const EnvPaths& env,
                         const std::vector<Path>& roots, DeleteMode mode,
                         const std::atomic<bool>& cancel,
                         const CleanProgressCallback& progress) {
  CleanResult result;
  const LookBudget looks;  // shared by every item
  const uint64_t total = items.size();
  if (total == 0) {
    progress(0, 0, "");
    return result;
  }
  for (const Item& item : items) {
    if (cancel.load()) {
      result.cancelled = true;
      break;
    }
    progress(result.outcomes.size(), total, item.title);
    const Processed processed = process_item(item, env, roots, mode);
    const Status& status = processed.status;
    CleanOutcome outcome;
    outcome.id = item.id;
    outcome.title = item.title;
    if (status) {
      const bool trashed = mode == DeleteMode::kTrash &&
                           std::holds_alternative<Remove>(item.action);
      outcome.ok = true;
      outcome.bytes = item.bytes;
      outcome.trashed = trashed;
      (trashed ? result.trashed : result.freed) += item.bytes;
    } else {
      outcome.error = status.message();
      ++result.failed;
      // Part of an item that went counts where it went.
      (mode == DeleteMode::kTrash ? result.trashed : result.freed) +=
          processed.went;
    }
    result.outcomes.push_back(std::move(outcome));
  }
  progress(result.outcomes.size(), total, "");
  return result;
}

}  // namespace vantrel
