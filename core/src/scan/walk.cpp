#include "scan/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "lib/paths.hpp"
#include "scan/dir_reader.hpp"

namespace vantrel {
namespace {

// Descent stops below this depth: the deepest folder listed is 14 levels
// under its root, and its subfolders are still matched.
constexpr uint32_t kMaxDescentDepth = 13;

constexpr std::array<std::string_view, 2> kSkippedNames = {"node_modules",
                                                           "__pycache__"};
constexpr std::array<std::string_view, 4> kSkippedSuffixes = {
    ".app", ".photoslibrary", ".musiclibrary", ".tvlibrary"};

constexpr std::array<std::string_view, 17> kHomeLevelNames = {
    "snap",
    "Music",
    "Movies",
    "Photos",
    "Public",
    "Library",
    "Dropbox",
    "AppData",
    "Pictures",
    "OrbStack",
    "OneDrive",
    "Parallels",
    "Applications",
    "Google Drive",
    "VirtualBox VMs",
    "Creative Cloud Files",
    "iCloud Drive (Archive)"};
constexpr std::array<std::string_view, 2> kHomeLevelPrefixes = {"OneDrive",
                                                                "Dropbox ("};

struct Subfolder {
  std::string name;  // as text
  std::string raw_name;
};

struct Listing {
  std::vector<Subfolder> subfolders;
  std::vector<std::string> siblings;
};

void record_unreadable(WalkContext& context, const Path& folder) {
  context.unreadable_count.fetch_add(1, std::memory_order_relaxed);
  // A path that is not valid UTF-8 cannot be written to JSON, and one such
  // path would make the whole scan unwritable: it is counted, not listed.
  if (!is_valid_utf8(folder)) return;
  std::lock_guard lock(context.unreadable_lock);
  if (context.unreadable.size() < kMaxUnreadableListed) {
    context.unreadable.push_back(folder);
  }
}

// One reader per pool thread, so its large buffer is made once per thread.
DirReader& thread_reader() {
  thread_local DirReader reader;
  return reader;
}

// Sorts every entry into subfolders and sibling names by the listing's own
// type; only an entry of unknown type costs a status call, links unfollowed.
// A read error ends the listing: the entries not read are skipped.
void list_folder(int fd, Listing& listing) {
  DirReader& reader = thread_reader();
  reader.reset(fd);
  DirEntry entry{};
  while (reader.next(entry)) {
    const unsigned char type = entry_type(fd, entry);
    if (type == DT_UNKNOWN) continue;
    if (type == DT_DIR) {
      listing.subfolders.push_back(
          {lossy_text(entry.name), std::string(entry.name)});
    } else {
      listing.siblings.push_back(lossy_text(entry.name));
    }
  }
}

bool starts_with_components(const std::vector<std::string_view>& whole,
                            const std::vector<std::string_view>& prefix,
                            std::string_view last) {
  if (whole.size() < prefix.size() + 1) return false;
  return std::equal(prefix.begin(), prefix.end(), whole.begin()) &&
         whole[prefix.size()] == last;
}

// Some protected path equals folder/name or lies inside it.
bool contains_protected(const WalkContext& context,
                        const std::vector<std::string_view>& folder_parts,
                        std::string_view name) {
  for (const auto& parts : context.protected_components) {
    if (starts_with_components(parts, folder_parts, name)) return true;
  }
  return false;
}

// Some protected path equals folder/name.
bool is_protected(const WalkContext& context,
                  const std::vector<std::string_view>& folder_parts,
                  std::string_view name) {
  for (const auto& parts : context.protected_components) {
    if (parts.size() == folder_parts.size() + 1 &&
        starts_with_components(parts, folder_parts, name)) {
      return true;
    }
  }
  return false;
}

void add_candidate(WalkContext& context, Path folder, const ProjectRule* rule) {
  context.progress.found.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(context.candidates_lock);
  context.candidates.push_back({std::move(folder), rule});
}

// The subfolders to descend into, candidates recorded on the way.
std::vector<Path> handle_subfolders(WalkContext& context, int fd,
                                    const Path& folder, uint32_t depth,
                                    const Listing& listing) {
  const std::vector<std::string_view> folder_parts = path_components(folder);
  const bool at_home = folder_parts == context.home_components;
  std::vector<Path> descend;
  for (const Subfolder& sub : listing.subfolders) {
    Path path = path_join(folder, sub.raw_name);
    const ProjectRule* rule =
        match_project_rule(sub.name, path, listing.siblings, fd);
    if (rule != nullptr &&
        !contains_protected(context, folder_parts, sub.raw_name)) {
      add_candidate(context, std::move(path), rule);
      continue;
    }
    if (is_always_skipped_name(sub.name)) continue;
    if (at_home && is_home_level_name(sub.name)) continue;
    if (depth > kMaxDescentDepth) continue;
    if (is_protected(context, folder_parts, sub.raw_name)) continue;
    descend.push_back(std::move(path));
  }
  return descend;
}

}  // namespace

WalkContext::WalkContext(const Path& home_,
                         const std::vector<Path>& protected_paths_,
                         const std::atomic<bool>& cancel_,
                         ProgressReporter& progress_)
    : home(home_),
      protected_paths(protected_paths_),
      cancel(cancel_),
      progress(progress_),
      home_components(path_components(home)) {
  for (const Path& p : protected_paths) {
    protected_components.push_back(path_components(p));
  }
}

bool is_always_skipped_name(std::string_view name) {
  if (name.starts_with('.')) return true;
  for (std::string_view n : kSkippedNames) {
    if (name == n) return true;
  }
  for (std::string_view suffix : kSkippedSuffixes) {
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

bool is_home_level_name(std::string_view name) {
  for (std::string_view n : kHomeLevelNames) {
    if (name == n) return true;
  }
  for (std::string_view prefix : kHomeLevelPrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

void walk_dir(WalkContext& context, TaskScope& scope, Path folder,
              uint32_t depth) {
  if (context.cancel.load(std::memory_order_relaxed)) return;
  // Opened by path when the task runs, so a queued folder holds no
  // descriptor and no link is followed at the last step.
  int fd =
      open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    record_unreadable(context, folder);
    return;
  }
  context.progress.folders.fetch_add(1, std::memory_order_relaxed);
  report_progress(context.progress, folder, false);
  Listing listing;
  list_folder(fd, listing);
  std::vector<Path> descend =
      handle_subfolders(context, fd, folder, depth, listing);
  close(fd);
  for (Path& sub : descend) {
    scope.spawn([&context, &scope, sub = std::move(sub), depth]() mutable {
      walk_dir(context, scope, std::move(sub), depth + 1);
    });
  }
}

void walk_roots(const std::vector<Path>& roots, WalkContext& context,
                ScanPool& pool) {
  TaskScope scope(pool);
  for (const Path& root : roots) walk_dir(context, scope, root, 0);
  scope.wait();
}

}  // namespace vantrel
