/*
 * Removes the chosen items, testing each one again just before anything is touched. remove_items
 * walks the list, reports progress and passes each item to process_item. Simulators and runtimes
 * go to xcrun simctl, and remove actions go through test_remove: path tests, then a rematch for
 * their group, then mount tests. After that they are moved to the trash or deleted. test_paths
 * records one entry id per path, and the trash and delete steps receive those ids so they can see
 * whether the entry changed after the tests. A failure becomes the message of that item's outcome
 * and does not stop the other items.
 */
#include "scan/remove.hpp"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "lib/paths.hpp"
#include "lib/platform.hpp"
#include "scan/avd.hpp"
#include "scan/caches.hpp"
#include "scan/mounts.hpp"
#include "scan/project_rules.hpp"
#include "scan/runner.hpp"
#include "scan/simulators.hpp"
#include "scan/trash.hpp"

namespace vantrel {

namespace {

constexpr char kInUse[] = "It's running right now. Close it and scan again.";
constexpr char kInvalidId[] = "Invalid simulator id.";
constexpr char kNothing[] = "Nothing to remove.";
constexpr char kNotAbsolute[] = "Not an absolute path.";
constexpr char kNoLongerExists[] = "It no longer exists.";
constexpr char kSymlink[] =
    "It's a symbolic link; Vantrel never follows or removes links.";
constexpr char kLocationChanged[] =
    "Its location changed since the scan (a folder in its path is now a "
    "link).";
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
constexpr char kMountedItem[] = "It's a mounted folder; unmount it first.";
// Chosen at compile time: "Trash" on macOS, "trash" elsewhere. It is used only to build the
// wording of the messages below.
constexpr const char* kTrashName =
    kCurrentPlatform == Platform::kMacos ? "Trash" : "trash";
constexpr char kPermission[] =
    "Permission denied \u2014 another app may be using it, or the system "
    "blocked access.";

// The tests every path of a "remove" action passes, in order, before the
// next path; `ids` gets what each path named.
Status test_paths(const std::vector<Path>& paths, const EnvPaths& env,
                  const std::vector<Path>& roots, std::vector<EntryId>& ids) {
  // Each path passes every test before the next path is looked at, and the first failure returns
  // at once, so `ids` may already hold entries for earlier paths. lstat, not stat, is used so that
  // a link sitting at the path itself is seen and refused rather than followed.
  for (const Path& path : paths) {
    if (path.empty() || path.front() != '/') return Error{kNotAbsolute};
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return Error{kNoLongerExists};
    if (S_ISLNK(status.st_mode)) return Error{kSymlink};
    const std::optional<Path> canonical = canonical_path(path);
    // A link anywhere above the item makes the canonical path differ. For example, if /code/group
    // is a link to /outside/group, then /code/group/app/node_modules resolves under /outside, and
    // the comparison fails.
    if (!canonical || !same_path(*canonical, path)) {
      return Error{kLocationChanged};
    }
    // Going by the message, this refuses the home folder and any parent of it. The loop below does
    // the same for every scan root.
    if (path_inside(env.home, path)) return Error{kScanFolder};
    for (const Path& root : roots) {
      if (path_inside(root, path)) return Error{kScanFolder};
    }
    // The id comes from the same lstat that passed the tests, so the later move or delete checks
    // against exactly this entry.
    ids.push_back(entry_id(status));
  }
  return Status::Ok();
}

// An Android device: still a folder and ini pair of the device list, and no
// emulator running it.
Status test_device(const Remove& action, const EnvPaths& env) {
  // Needs exactly two paths, the folder first and the ini file second, and both must match a
  // single listed device.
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

// A cache: still a location (or a child of one) of the rule it came from.
Status test_cache(const Item& item, const Remove& action, const EnvPaths& env) {
  // A per_child rule lists the parent. For example, a rule with location /h/.cache matches the
  // item /h/.cache/foo through its parent. Any other rule must list the item's own path.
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
  if (!listed || !is_folder_following_links(item.path)) {
    return Error{kRematch};
  }
  return Status::Ok();
}

bool is_project_kind(std::string_view kind) {
  const auto rules = project_rules();
  return std::any_of(rules.begin(), rules.end(),
                     [&](const ProjectRule& rule) { return rule.id == kind; });
}

// A project leftover: inside the roots, holding no global cache, and still
// matched by the same rule as at scan time.
Status test_project(const Item& item, const Remove& action, const EnvPaths& env,
                    const std::vector<Path>& roots) {
  // The order of these tests decides which refusal the user sees when several apply.
  if (action.paths.size() != 1 || !same_path(action.paths[0], item.path)) {
    return Error{kRematch};
  }
  if (!is_project_kind(item.kind)) return Error{kUnknownKind};
  for (const Path& kept : protected_paths(env)) {
    if (path_inside(kept, item.path)) return Error{kProtected};
  }
  const std::string_view name = path_file_name(item.path);
  // A path with no file name can't be matched against a rule.
  if (name.empty()) return Error{kRematch};
  const Path parent = path_parent(item.path);
  const bool in_roots = std::any_of(
      roots.begin(), roots.end(),
      [&](const Path& root) { return path_inside(item.path, root); });
  if (!in_roots) return Error{kOutsideRoots};
  if (!is_folder_following_links(item.path)) return Error{kRematch};
  // The rule is matched again using the folder's name, its path and the names of its siblings,
  // such as a package.json next to node_modules. The result must carry the same id as the kind
  // recorded at scan time.
  const ProjectRule* rule = match_project_rule(lossy_text(name), item.path,
                                               sibling_file_names(parent));
  if (rule == nullptr || rule->id != item.kind) return Error{kRematch};
  return Status::Ok();
}

// The refusal for a mount point at `where`, the item's `path` or below it.
std::string mount_refusal(const Path& where, const Path& path,
                          const Path& home) {
  if (same_path(where, path)) return kMountedItem;
  return "It holds a mounted folder (" + display_path(where, home) +
         "); unmount it first.";
}

// No path may be or hold a mount point: its files belong to another place,
// and a trashed folder would still reach them when the trash is emptied.
Status test_mounts(const Remove& action, const EnvPaths& env) {
  // If the mount table can't be read, the item is refused rather than removed without the mount
  // check.
  const MountTable table = read_mount_table();
  if (table.err != 0) {
    return Error{"Couldn't read the list of mounted folders: " +
                 os_error_text(table.err)};
  }
  for (const Path& path : action.paths) {
    // The first path that is, or holds, a mount point decides the refusal.
    if (const std::optional<Path> where = mount_at_or_below(table, path)) {
      return Error{mount_refusal(*where, path, env.home)};
    }
  }
  return Status::Ok();
}

Status test_group(const Item& item, const Remove& action, const EnvPaths& env,
                  const std::vector<Path>& roots) {
  // Devices and caches return here. Projects, and any other group value, fall through to the
  // project tests.
  switch (item.group) {
    case Group::kDevices:
      return test_device(action, env);
    case Group::kCaches:
      return test_cache(item, action, env);
    case Group::kProjects:
      break;
  }
  return test_project(item, action, env, roots);
}

Status test_remove(const Item& item, const Remove& action, const EnvPaths& env,
                   const std::vector<Path>& roots, std::vector<EntryId>& ids) {
  // The group rematch runs only after every path has passed, and the mount tests run last.
  if (action.paths.empty()) return Error{kNothing};
  if (Status paths = test_paths(action.paths, env, roots, ids); !paths) {
    return paths;
  }
  if (Status group = test_group(item, action, env, roots); !group) {
    return group;
  }
  return test_mounts(action, env);
}

Error trash_failure(const std::string& reason) {
  return Error{std::string("Couldn't move to ") + kTrashName + ": " + reason};
}

// A move that could not be undone: the entry is in the trash, holding (or
// being) a mount point at `where`.
Error mounted_in_trash(const TrashResult& moved, const Path& home) {
  const std::string trash = kTrashName;
  // "is" when the mount point is the trashed entry itself, "holds" when it lies below it.
  const char* what = same_path(moved.where, moved.in_trash) ? "is" : "holds";
  return Error{"It was moved to the " + trash + " but " + what +
               " a mounted folder (" + display_path(moved.where, home) +
               "); unmount it before emptying the " + trash + "."};
}

// The item's own entry was not the tested one when the move came.
Error replaced_item(const TrashResult& moved, const Path& home) {
  const std::string trash = kTrashName;
  // An empty in_trash means the move never happened.
  if (moved.in_trash.empty()) {
    return Error{"It was replaced since the scan; nothing was moved to the " +
                 trash + "."};
  }
  return Error{
      "It was replaced while being moved; what replaced it is in the " + trash +
      " (" + display_path(moved.in_trash, home) + ")."};
}

Status trash_paths(const Remove& action, const std::vector<EntryId>& ids,
                   const Path& home) {
  // ids[i] belongs to paths[i] because test_paths pushed one id per path, in the same order. The
  // first failure returns, and any paths already moved stay in the trash.
  for (std::size_t i = 0; i < action.paths.size(); ++i) {
    const Path& path = action.paths[i];
    const TrashResult moved = move_to_trash(path, ids[i], home);
    switch (moved.outcome) {
      case TreeOutcome::kDone:
        continue;
      case TreeOutcome::kChanged:
        if (moved.replaced) return replaced_item(moved, home);
        return Error{kLocationChanged};
      case TreeOutcome::kMounted:
        if (!moved.in_trash.empty()) return mounted_in_trash(moved, home);
        return Error{mount_refusal(moved.where, path, home)};
      case TreeOutcome::kGone:
        return Error{kNoLongerExists};
      case TreeOutcome::kFailed:
        // kFailed leaves the switch and is reported with the reason the trash gave.
        break;
    }
    return trash_failure(moved.reason);
  }
  return Status::Ok();
}

Status delete_paths(const Remove& action, const std::vector<EntryId>& ids,
                    const Path& home) {
  // Stops at the first path that fails, and paths already deleted stay deleted.
  for (std::size_t i = 0; i < action.paths.size(); ++i) {
    if (Status removed = remove_permanently(action.paths[i], ids[i], home);
        !removed) {
      return removed;
    }
  }
  return Status::Ok();
}

// Tests the item and, when it passes, removes it.
Status process_item(const Item& item, const EnvPaths& env,
                    const std::vector<Path>& roots, DeleteMode mode) {
  // in_use is checked first, so a running item is refused whatever its action is.
  if (item.in_use) return Error{kInUse};
  if (const auto* simulator = std::get_if<Simulator>(&item.action)) {
    // Only UUID text is passed on to xcrun as an id.
    if (!is_uuid_text(simulator->udid)) return Error{kInvalidId};
    return simctl_delete({"delete", simulator->udid});
  }
  if (const auto* runtime = std::get_if<Runtime>(&item.action)) {
    if (!is_uuid_text(runtime->id)) return Error{kInvalidId};
    return simctl_delete({"runtime", "delete", runtime->id});
  }
  // Any action that is neither a simulator nor a runtime is handled as a remove action.
  const Remove& action = std::get<Remove>(item.action);
  std::vector<EntryId> ids;
  if (Status tested = test_remove(item, action, env, roots, ids); !tested) {
    return tested;
  }
  // Both branches use the ids from the tests, never fresh ones.
  if (mode == DeleteMode::kTrash) return trash_paths(action, ids, env.home);
  return delete_paths(action, ids, env.home);
}

// The first line of `text` that holds more than white space, trimmed.
std::optional<std::string> first_text_line(const std::string& bytes) {
  // Splits the text on \n, drops a trailing \r and trims each line. For example, "\n  \r\nerror:
  // x\r\n" gives "error: x". Text with only white space gives nullopt.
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
  // stderr is kept so that a failure can be reported with simctl's own first line.
  options.keep_stderr = true;
  const RunResult run = run_command(argv, options);
  // Both a failed start and a failed wait are reported with their errno. A finished run that
  // failed uses the first stderr line, or "simctl failed" when stderr has no text.
  if (run.end != RunEnd::kFinished) return xcrun_error(run.err);
  if (run.output.success()) return Status::Ok();
  return Error{
      first_text_line(run.output.stderr_text).value_or("simctl failed")};
}

std::string io_error_message(int err) {
  // EACCES and EPERM both get the friendlier text; every other errno gets the system's own text.
  if (err == EACCES || err == EPERM) return kPermission;
  return os_error_text(err);
}

Status remove_permanently(const Path& path, const EntryId& tested,
                          const Path& home) {
  // After a permission failure, owner access is granted and the deletion is retried once. Counts
  // from both attempts are added together. For example, if 12 entries are removed before EACCES
  // and the retry removes none and fails, removed is 12 and the message begins "Partly removed:".
  Deletion deletion = delete_tree(path, tested);
  if (deletion.result.outcome == TreeOutcome::kFailed &&
      (deletion.result.err == EACCES || deletion.result.err == EPERM)) {
    grant_owner_access(path, tested);
    const uint64_t before = deletion.removed;
    deletion = delete_tree(path, tested);
    deletion.removed += before;
  }
  std::string message;
  switch (deletion.result.outcome) {
    case TreeOutcome::kDone:
      return Status::Ok();
    case TreeOutcome::kGone:
    case TreeOutcome::kChanged:
      // Missing or replaced since the tests: moved (perhaps into a trash)
      // or swapped, never a success.
      message = kLocationChanged;
      break;
    case TreeOutcome::kMounted:
      message = mount_refusal(deletion.result.where, path, home);
      break;
    case TreeOutcome::kFailed:
      message = io_error_message(deletion.result.err);
      break;
  }
  // Judged by what this deletion removed, not by measuring what is left:
  // the path may be gone or name something else by now.
  if (deletion.removed > 0) return Error{"Partly removed: " + message};
  return Error{message};
}

CleanResult remove_items(const std::vector<Item>& items, const EnvPaths& env,
                         const std::vector<Path>& roots, DeleteMode mode,
                         const std::atomic<bool>& cancel,
                         const CleanProgressCallback& progress) {
  CleanResult result;
  const uint64_t total = items.size();
  // An empty list still sends one progress call, (0, 0, ""), and returns an empty result.
  if (total == 0) {
    progress(0, 0, "");
    return result;
  }
  for (const Item& item : items) {
    // Cancel is checked only between items, so the item in progress finishes. Later items get no
    // outcome, and cancelled is set.
    if (cancel.load()) {
      result.cancelled = true;
      break;
    }
    // done is the number of outcomes so far, so the first call reports 0 of total.
    progress(result.outcomes.size(), total, item.title);
    const Status status = process_item(item, env, roots, mode);
    CleanOutcome outcome;
    outcome.id = item.id;
    outcome.title = item.title;
    if (status) {
      // Counted as trashed only for remove actions in trash mode. A simulator deleted in trash
      // mode counts as freed. The bytes are the scan-time estimate, not a measurement.
      const bool trashed = mode == DeleteMode::kTrash &&
                           std::holds_alternative<Remove>(item.action);
      outcome.ok = true;
      outcome.bytes = item.bytes;
      outcome.trashed = trashed;
      (trashed ? result.trashed : result.freed) += item.bytes;
    } else {
      outcome.error = status.message();
      ++result.failed;
    }
    result.outcomes.push_back(std::move(outcome));
  }
  // A final call with an empty name, where done equals total unless cancelled.
  progress(result.outcomes.size(), total, "");
  return result;
}

}  // namespace vantrel
