/*
 * Finds developer tool cache folders and turns them into pending items for the caches group. A
 * constexpr table lists, for each tool, folders relative to home, the caches folder, the Go path
 * or the Android SDK. cache_rules resolves each row against EnvPaths, canonicalizes and dedupes
 * the candidates, and keeps those that exist as folders. cache_items makes one item per location,
 * or one per visible subfolder for per-child rules. DerivedData titles and orphan marks come from
 * info.plist, and system image folders list the emulators that name them.
 */
#include "scan/caches.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "lib/file_read.hpp"
#include "lib/paths.hpp"
#include "scan/avd.hpp"
#include "scan/dir_reader.hpp"

namespace vantrel {

namespace {

// What a location's relative piece is appended to.
enum class Base { kHome, kCaches, kGoPath, kAndroidSdk };

// A base plus a relative piece. An empty piece marks the end of a row's locations.
struct Location {
  Base base = Base::kHome;
  std::string_view piece;
};

// The longest rows (device support, Deno) use all four slots. Shorter rows leave defaulted slots
// whose empty piece stops the loop in cache_rules.
inline constexpr std::size_t kMaxLocations = 4;

// Locations are a fixed array ended by the first empty piece, so the table
// stays plain constexpr data.
struct CacheRuleRow {
  std::string_view id;
  Location locations[kMaxLocations];
  std::string_view label;
  std::string_view restore_hint;
  // When set, each child folder of a location becomes its own item; otherwise the location is one
  // item.
  bool per_child = false;
  Safety safety = Safety::kSafe;
};

using enum Base;
constexpr Safety kSafe = Safety::kSafe;
constexpr Safety kReview = Safety::kReview;

// In order; the last row exists only when an Android SDK is known.
constexpr std::array<CacheRuleRow, 31> kCacheRuleRows = {{
    {"xcode-derived-data",
     {{kHome, "Library/Developer/Xcode/DerivedData"}},
     "Xcode DerivedData",
     "Xcode rebuilds it on the next build (the first build is slower).",
     true,
     kSafe},
    {"xcode-device-support",
     {{kHome, "Library/Developer/Xcode/iOS DeviceSupport"},
      {kHome, "Library/Developer/Xcode/watchOS DeviceSupport"},
      {kHome, "Library/Developer/Xcode/tvOS DeviceSupport"},
      {kHome, "Library/Developer/Xcode/visionOS DeviceSupport"}},
     "Xcode device support files",
     "Xcode copies them again the next time you connect a device running "
     "that OS version.",
     true,
     kSafe},
    {"xcode-archives",
     {{kHome, "Library/Developer/Xcode/Archives"}},
     "Xcode archive",
     "Can't be recreated. Archives hold the exact builds and debug symbols "
     "(dSYMs) you shipped — keep the ones you may need to symbolicate crash "
     "reports.",
     true,
     kReview},
    {"simulator-caches",
     {{kHome, "Library/Developer/CoreSimulator/Caches"}},
     "iOS Simulator caches",
     "Recreated by the Simulator as needed.",
     false,
     kSafe},
    {"xctest-devices",
     {{kHome, "Library/Developer/XCTestDevices"}},
     "Xcode test device clones",
     "Created again when you run tests in parallel.",
     false,
     kSafe},
    {"npm",
     {{kHome, ".npm/_cacache"}, {kCaches, "npm-cache/_cacache"}},
     "npm cache",
     "npm downloads packages again when needed.",
     false,
     kSafe},
    {"yarn",
     {{kCaches, "Yarn"}, {kCaches, "yarn"}, {kHome, ".yarn/berry/cache"}},
     "Yarn cache",
     "Yarn downloads packages again when needed.",
     false,
     kSafe},
    {"pnpm",
     {{kHome, "Library/pnpm/store"},
      {kHome, ".local/share/pnpm/store"},
      {kCaches, "pnpm/store"}},
     "pnpm store",
     "pnpm downloads packages again when needed. Existing node_modules keep "
     "working.",
     false,
     kSafe},
    {"bun",
     {{kHome, ".bun/install/cache"}},
     "Bun cache",
     "Bun downloads packages again when needed.",
     false,
     kSafe},
    {"pip",
     {{kCaches, "pip"}},
     "pip cache",
     "pip downloads packages again when needed.",
     false,
     kSafe},
    {"uv",
     {{kCaches, "uv"}, {kHome, ".cache/uv"}},
     "uv cache",
     "uv downloads packages again when needed.",
     false,
     kSafe},
    {"poetry",
     {{kCaches, "pypoetry"}},
     "Poetry cache",
     "Poetry downloads packages again when needed.",
     false,
     kSafe},
    {"cargo-registry",
     {{kHome, ".cargo/registry/cache"}, {kHome, ".cargo/registry/src"}},
     "Cargo registry cache",
     "Cargo downloads crates again when needed.",
     false,
     kSafe},
    {"cargo-git",
     {{kHome, ".cargo/git/checkouts"}, {kHome, ".cargo/git/db"}},
     "Cargo git checkouts",
     "Cargo fetches them again when needed.",
     false,
     kSafe},
    {"go-build",
     {{kCaches, "go-build"}},
     "Go build cache",
     "Go rebuilds it as needed.",
     false,
     kSafe},
    {"go-mod",
     {{kGoPath, "pkg/mod"}},
     "Go module cache",
     "Go downloads modules again when needed.",
     false,
     kSafe},
    {"gradle-caches",
     {{kHome, ".gradle/caches"}},
     "Gradle caches",
     "Gradle downloads dependencies again when needed.",
     false,
     kSafe},
    {"gradle-wrapper",
     {{kHome, ".gradle/wrapper/dists"}},
     "Gradle distribution",
     "The Gradle wrapper downloads it again when a project needs this "
     "version.",
     true,
     kSafe},
    {"maven",
     {{kHome, ".m2/repository"}},
     "Maven local repository",
     "Maven downloads dependencies again. Artifacts you installed yourself "
     "(mvn install) need rebuilding.",
     false,
     kReview},
    {"cocoapods",
     {{kCaches, "CocoaPods"}},
     "CocoaPods cache",
     "CocoaPods downloads pods again when needed.",
     false,
     kSafe},
    {"swiftpm-cache",
     {{kCaches, "org.swift.swiftpm"}},
     "Swift Package Manager cache",
     "SwiftPM downloads packages again when needed.",
     false,
     kSafe},
    {"homebrew",
     {{kCaches, "Homebrew"}},
     "Homebrew download cache",
     "Homebrew downloads again when you install or upgrade.",
     false,
     kSafe},
    {"playwright",
     {{kCaches, "ms-playwright"}},
     "Playwright browser",
     "Run npx playwright install to download it again.",
     true,
     kSafe},
    {"puppeteer",
     {{kHome, ".cache/puppeteer"}},
     "Puppeteer browsers",
     "Puppeteer downloads them again on install.",
     false,
     kSafe},
    {"electron",
     {{kCaches, "electron"}},
     "Electron download cache",
     "Downloaded again when needed.",
     false,
     kSafe},
    {"composer-cache",
     {{kCaches, "composer"}, {kHome, ".composer/cache"}},
     "Composer cache",
     "Composer downloads packages again when needed.",
     false,
     kSafe},
    {"nuget",
     {{kHome, ".nuget/packages"}},
     "NuGet packages",
     "dotnet restore downloads them again.",
     false,
     kSafe},
    {"pub",
     {{kHome, ".pub-cache/hosted"}},
     "Dart / Flutter pub cache",
     "Run dart pub get / flutter pub get to download packages again.",
     false,
     kSafe},
    {"deno",
     {{kCaches, "deno/deps"},
      {kCaches, "deno/npm"},
      {kCaches, "deno/gen"},
      {kCaches, "deno/remote"}},
     "Deno cache",
     "Deno downloads modules again when needed.",
     false,
     kSafe},
    {"jetbrains",
     {{kCaches, "JetBrains"}},
     "JetBrains IDE caches",
     "The IDE rebuilds its indexes (the next open is slower). This folder "
     "also holds the IDE's Local History.",
     true,
     kReview},
    {"android-system-image",
     {{kAndroidSdk, "system-images"}},
     "Android system image",
     "Download it again from Android Studio › SDK Manager (several GB).",
     true,
     kReview},
}};

// These ids must match table rows exactly; cache_item compares against them to pick special
// titles.
constexpr std::string_view kDerivedDataId = "xcode-derived-data";
constexpr std::string_view kSystemImageId = "android-system-image";

// The Go path is passed in so it is worked out once per cache_rules call. A row whose base comes
// back empty (for example, no Android SDK) is dropped whole.
std::optional<Path> base_path(Base base, const EnvPaths& env, const Path& go) {
  switch (base) {
    case kHome:
      return env.home;
    case kCaches:
      return env.caches_dir;
    case kGoPath:
      return go;
    case kAndroidSdk:
      return env.android_sdk;
  }
  // Reached only for a value outside the four enumerators.
  return std::nullopt;
}

// The predefined XML entities, each decoded once: "&amp;lt;" gives "&lt;".
std::string decode_xml_entities(std::string_view text) {
  // Lookup runs only at an "&", and the output is never rescanned, so "&amp;lt;" gives "&" and
  // then copies "lt;" as text. Anything else after "&", such as "&#38;", is copied unchanged.
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'},   {"&gt;", '>'},  {"&apos;", '\''},
      {"&quot;", '"'}, {"&amp;", '&'},
  };
  std::string decoded;
  decoded.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    bool matched = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (text.substr(i).starts_with(entity)) {
          decoded += c;
          i += entity.size();
          matched = true;
          break;
        }
      }
    }
    if (!matched) decoded += text[i++];
  }
  return decoded;
}

// The absolute WorkspacePath of a DerivedData folder's info.plist.
std::optional<std::string> workspace_path(const Path& folder) {
  // An unreadable or missing info.plist gives no path, so the caller falls back to the folder
  // name.
  const auto plist = read_text_file(path_join(folder, "info.plist"));
  if (!plist) return std::nullopt;
  constexpr std::string_view kKey = "<key>WorkspacePath</key>";
  constexpr std::string_view kOpen = "<string>";
  constexpr std::string_view kClose = "</string>";
  // This is a text search, not an XML parse: the first <string> after the key is taken as its
  // value.
  const size_t key = plist->find(kKey);
  if (key == std::string::npos) return std::nullopt;
  const size_t open = plist->find(kOpen, key);
  if (open == std::string::npos) return std::nullopt;
  const size_t begin = open + kOpen.size();
  const size_t close = plist->find(kClose, begin);
  if (close == std::string::npos) return std::nullopt;
  std::string value = decode_xml_entities(
      std::string_view(*plist).substr(begin, close - begin));
  // Only absolute paths are kept, so the later stat checks and the display form never see a
  // relative path.
  if (!value.starts_with('/')) return std::nullopt;
  return value;
}

// Gone only when the project is surely not found: a project on a volume
// that is not mounted, or one that cannot be examined, is kept.
bool workspace_orphaned(const std::string& workspace) {
  // An embedded NUL would cut the C string given to stat, so such a path is never called gone.
  if (workspace.find('\0') != std::string::npos) return false;
  const auto parts = path_components(workspace);
  struct stat st {};
  // For "/Volumes/Ext/App.xcodeproj", "/Volumes/Ext" is checked first. If that volume cannot be
  // stat'ed, the project is kept.
  if (parts.size() >= 3 && parts[1] == "Volumes" &&
      stat(path_join("/Volumes", parts[2]).c_str(), &st) != 0) {
    return false;
  }
  if (stat(workspace.c_str(), &st) == 0) return false;
  // Only ENOENT means gone. EACCES, ENOTDIR or any other failure keeps the folder.
  return errno == ENOENT;
}

// The last component without its extension; none for "/", "." and "..".
std::optional<std::string_view> file_stem(std::string_view path) {
  const std::string_view name = path_file_name(path);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  // "App.xcodeproj" gives "App", "a.b.c" gives "a.b", and ".hidden" keeps its whole name because
  // its only dot is at index 0.
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Title, note and orphan mark of one DerivedData folder.
void describe_derived_data(Item& item, const Path& folder,
                           const std::string& name, const Path& home) {
  const auto workspace = workspace_path(folder);
  if (!workspace) {
    item.title = derived_data_name(name);
    return;
  }
  item.orphaned = workspace_orphaned(*workspace);
  // The note is built from the shown form of the path relative to home, not the raw path.
  const std::string shown = display_path(*workspace, home);
  item.notes.push_back(item.orphaned ? "Its project no longer exists: " + shown
                                     : "Build data for " + shown);
  const auto stem = file_stem(*workspace);
  // A workspace with no usable stem (for example "/") falls back to the folder's own name.
  item.title = stem ? lossy_text(*stem) : derived_data_name(name);
}

// Collects every device whose image folder name equals this folder's name. With Pixel and Tab both
// on android-34, the note reads "Used by emulator Pixel, Tab. …". Devices with an empty image name
// never match, because empty folder names get no item.
void note_image_users(
    Item& item, const std::string& name,
    const std::vector<std::pair<std::string, std::string>>& images) {
  std::string users;
  for (const auto& [device, image] : images) {
    if (image != name) continue;
    if (!users.empty()) users += ", ";
    users += device;
  }
  if (users.empty()) return;
  item.notes.push_back("Used by emulator " + users +
                       ". Removing it breaks that emulator until you download "
                       "the image again.");
}

PendingItem cache_item(
    const CacheRule& rule, const Path& folder, const EnvPaths& env,
    const std::vector<std::pair<std::string, std::string>>& images) {
  const std::string name = lossy_text(path_file_name(folder));
  Item item;
  // The folder path is the id, written as text through lossy_text.
  item.id = lossy_text(folder);
  item.group = Group::kCaches;
  item.kind = rule.id;
  item.subtitle = rule.label;
  item.path = folder;
  item.restore = rule.restore_hint;
  item.safety = rule.safety;
  // Removal covers only this folder.
  item.action = Remove{{folder}};
  if (!rule.per_child) {
    // A whole-location item carries the rule's label as its title.
    item.title = rule.label;
  } else if (rule.id == kDerivedDataId) {
    describe_derived_data(item, folder, name, env.home);
  } else if (rule.id == kSystemImageId) {
    // "android-34" becomes "Android API 34".
    item.title = replace_all(name, "android-", "Android API ");
    note_image_users(item, name, images);
  } else {
    item.title = name;
  }
  PendingItem pending;
  pending.item = std::move(item);
  // The size is measured over the whole folder.
  pending.measure_path = folder;
  return pending;
}

}  // namespace

// Only the first GOPATH entry counts: "/a:/b" gives "/a". An unset, empty or relative first entry
// gives home/go.
Path go_path(const Path& home) {
  if (const char* value = getenv("GOPATH")) {
    const std::string_view all = value;
    const std::string_view first = all.substr(0, all.find(':'));
    if (first.starts_with('/')) return Path(first);
  }
  return path_join(home, "go");
}

// Order of first appearance is kept. A path that cannot be resolved is compared as given, so a
// missing candidate still survives here and is filtered later. For the uv row, when caches_dir is
// home/.cache, both locations resolve to the same folder and are kept once.
std::vector<Path> canonicalize_unique(const std::vector<Path>& paths) {
  std::vector<Path> unique;
  for (const Path& path : paths) {
    Path resolved = canonical_path(path).value_or(path);
    bool seen = false;
    for (const Path& kept : unique) seen = seen || same_path(kept, resolved);
    if (!seen) unique.push_back(std::move(resolved));
  }
  return unique;
}

std::vector<CacheRule> cache_rules(const EnvPaths& env) {
  const Path go = go_path(env.home);
  std::vector<CacheRule> rules;
  for (const CacheRuleRow& row : kCacheRuleRows) {
    std::vector<Path> candidates;
    bool known = true;
    // A row is dropped whole as soon as any of its bases is unknown, even if its other locations
    // exist.
    for (const Location& location : row.locations) {
      if (location.piece.empty()) break;
      const auto base = base_path(location.base, env, go);
      if (!base) {
        known = false;
        break;
      }
      candidates.push_back(path_join(*base, location.piece));
    }
    if (!known) continue;
    // The leading {} is the empty location list, filled just below.
    CacheRule rule{{},
                   std::string(row.id),
                   std::string(row.label),
                   std::string(row.restore_hint),
                   row.per_child,
                   row.safety};
    for (Path& path : canonicalize_unique(candidates)) {
      // Links are followed here, so a cache folder reached through a symlink still counts.
      if (is_folder_following_links(path))
        rule.locations.push_back(std::move(path));
    }
    // A rule whose locations all fail to exist produces nothing.
    if (!rule.locations.empty()) rules.push_back(std::move(rule));
  }
  return rules;
}

std::vector<Path> protected_paths(const EnvPaths& env) {
  std::vector<Path> paths;
  // Each rule location plus the Go path and the SDK root is returned, whether or not those two
  // exist, all put into canonical form where possible.
  for (const CacheRule& rule : cache_rules(env)) {
    paths.insert(paths.end(), rule.locations.begin(), rule.locations.end());
  }
  paths.push_back(go_path(env.home));
  if (env.android_sdk) paths.push_back(*env.android_sdk);
  for (Path& path : paths) path = canonical_path(path).value_or(path);
  return paths;
}

std::vector<Path> child_folders(const Path& location) {
  std::vector<Path> folders;
  // Entries starting with a dot and entries named "Toolbox" are skipped. Whether an entry counts
  // as a folder is decided by entry_is_folder on the open directory.
  for_each_entry(location, O_NOFOLLOW, [&](int fd, const DirEntry& entry) {
    if (entry.name.starts_with('.') || entry.name == "Toolbox") return;
    if (entry_is_folder(fd, entry)) {
      folders.push_back(path_join(location, entry.name));
    }
  });
  return folders;
}

// "ModuleCache.noindex" gives "ModuleCache (shared)". "MyApp-" followed by 28 lowercase letters
// gives "MyApp". A suffix with a digit, an uppercase letter or another length keeps the whole
// name.
std::string derived_data_name(std::string_view name) {
  constexpr std::string_view kShared = ".noindex";
  if (name.ends_with(kShared)) {
    return std::string(name.substr(0, name.size() - kShared.size())) +
           " (shared)";
  }
  const size_t dash = name.rfind('-');
  if (dash != std::string_view::npos) {
    const std::string_view hash = name.substr(dash + 1);
    bool is_hash = hash.size() == 28;
    for (const char c : hash) is_hash = is_hash && c >= 'a' && c <= 'z';
    if (is_hash) return std::string(name.substr(0, dash));
  }
  return std::string(name);
}

std::vector<PendingItem> cache_items(const EnvPaths& env) {
  // Device images are read once and shared by every system image item.
  const auto images = avd_system_images(env);
  std::vector<PendingItem> items;
  for (const CacheRule& rule : cache_rules(env)) {
    for (const Path& location : rule.locations) {
      const std::vector<Path> folders =
          rule.per_child ? child_folders(location) : std::vector{location};
      for (const Path& folder : folders) {
        // A folder path that yields no file name gets no item.
        if (path_file_name(folder).empty()) continue;
        items.push_back(cache_item(rule, folder, env, images));
      }
    }
  }
  return items;
}

}  // namespace vantrel
