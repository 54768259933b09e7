/*
 * Matches a folder found during a scan against a fixed, ordered table of project rules and turns a
 * match into a pending removal item. Each rule pairs folder-name patterns with marker tests.
 * match_project_rule checks the name first, then the markers: names from sibling_file_names for
 * the beside kinds, and the file system for the inside kind. project_item builds the item with
 * rebuild safety. It lowers safety to review and adds a note when the rule's git check finds a
 * generic name outside any repository, or a folder inside a repository that git does not ignore.
 */
#include "scan/project_rules.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/paths.hpp"
#include "scan/dir_reader.hpp"
#include "scan/git_root.hpp"
#include "scan/runner.hpp"

namespace vantrel {
namespace {

using enum MarkerKind;
using enum GitCheck;

// Row order decides ties. "target" beside both Cargo.toml and pom.xml yields cargo-target, and
// "build" beside pubspec.yaml and build.gradle yields gradle-build. Name and marker slots left out
// of a row are empty string_views, and the first empty one ends each list.
constexpr ProjectRule kRules[kProjectRuleCount] = {
    {"node_modules",
     {"node_modules"},
     {{kBeside, "package.json"}},
     "Node.js dependencies",
     "Run npm install (or yarn / pnpm install).",
     kNoCheck},
    {"cargo-target",
     {"target"},
     {{kBeside, "Cargo.toml"}},
     "Rust build output",
     "Run cargo build.",
     kNoCheck},
    {"maven-target",
     {"target"},
     {{kBeside, "pom.xml"}},
     "Maven build output",
     "Run mvn package.",
     kNoCheck},
    {"python-venv",
     {".venv", "venv", "env", ".virtualenv", "virtualenv"},
     {{kInside, "pyvenv.cfg"}},
     "Python virtual environment",
     "Recreate it (python -m venv .venv) and reinstall your requirements.",
     kNoCheck},
    {"python-tox",
     {".tox", ".nox"},
     {{kBeside, "tox.ini"},
      {kBeside, "noxfile.py"},
      {kBeside, "pyproject.toml"},
      {kBeside, "setup.py"}},
     "Python test environments",
     "tox / nox recreate them on the next run.",
     kNoCheck},
    {"next",
     {".next"},
     {{kBeside, "package.json"}},
     "Next.js build cache",
     "Run next build or next dev.",
     kNoCheck},
    {"nuxt",
     {".nuxt"},
     {{kBeside, "package.json"}},
     "Nuxt build cache",
     "Run nuxt dev or nuxt build.",
     kNoCheck},
    {"svelte-kit",
     {".svelte-kit"},
     {{kBeside, "package.json"}},
     "SvelteKit build cache",
     "Run vite dev or vite build.",
     kNoCheck},
    {"turbo",
     {".turbo"},
     {{kBeside, "package.json"}, {kBeside, "turbo.json"}},
     "Turborepo cache",
     "Turborepo recreates it on the next run.",
     kNoCheck},
    {"parcel",
     {".parcel-cache"},
     {{kBeside, "package.json"}},
     "Parcel cache",
     "Parcel recreates it on the next build.",
     kNoCheck},
    {"angular",
     {".angular"},
     {{kBeside, "angular.json"}},
     "Angular build cache",
     "ng build recreates it.",
     kNoCheck},
    {"docusaurus",
     {".docusaurus"},
     {{kBeside, "package.json"}},
     "Docusaurus cache",
     "Recreated on the next build.",
     kNoCheck},
    {"pods",
     {"Pods"},
     {{kBeside, "Podfile"}},
     "CocoaPods dependencies",
     "Run pod install.",
     kIgnoredInRepository},
    {"gradle-project",
     {".gradle"},
     {{kBeside, "build.gradle"},
      {kBeside, "build.gradle.kts"},
      {kBeside, "settings.gradle"},
      {kBeside, "settings.gradle.kts"},
      {kBeside, "gradlew"}},
     "Gradle project cache",
     "Gradle recreates it on the next build.",
     kNoCheck},
    {"gradle-build",
     {"build"},
     {{kBeside, "build.gradle"},
      {kBeside, "build.gradle.kts"},
      {kBeside, "settings.gradle"},
      {kBeside, "settings.gradle.kts"}},
     "Gradle build output",
     "Run ./gradlew build.",
     kGenericName},
    {"flutter-build",
     {"build"},
     {{kBeside, "pubspec.yaml"}},
     "Flutter build output",
     "Run flutter build or flutter run.",
     kGenericName},
    {"dart-tool",
     {".dart_tool"},
     {{kBeside, "pubspec.yaml"}},
     "Dart tool cache",
     "Run dart pub get / flutter pub get.",
     kNoCheck},
    {"dotnet",
     {"bin", "obj"},
     {{kBesideExtension, "csproj"},
      {kBesideExtension, "fsproj"},
      {kBesideExtension, "vbproj"}},
     ".NET build output",
     "Run dotnet build.",
     kGenericName},
    {"elixir",
     {"_build", "deps"},
     {{kBeside, "mix.exs"}},
     "Elixir build output & deps",
     "Run mix deps.get && mix compile.",
     kGenericName},
    {"stack",
     {".stack-work"},
     {{kBeside, "stack.yaml"}},
     "Haskell Stack build output",
     "Run stack build.",
     kNoCheck},
    {"cabal",
     {"dist-newstyle"},
     {{kBeside, "cabal.project"}, {kBesideExtension, "cabal"}},
     "Haskell Cabal build output",
     "Run cabal build.",
     kNoCheck},
    {"zig",
     {".zig-cache", "zig-cache", "zig-out"},
     {{kBeside, "build.zig"}},
     "Zig build output",
     "Run zig build.",
     kNoCheck},
    {"terraform",
     {".terraform"},
     {{kBesideExtension, "tf"}},
     "Terraform providers & modules",
     "Run terraform init.",
     kNoCheck},
    {"composer",
     {"vendor"},
     {{kBeside, "composer.json"}},
     "PHP Composer dependencies",
     "Run composer install.",
     kGenericName},
    {"elm",
     {"elm-stuff"},
     {{kBeside, "elm.json"}},
     "Elm build cache",
     "Recreated on the next elm make.",
     kNoCheck},
    {"swiftpm",
     {".build"},
     {{kBeside, "Package.swift"}},
     "Swift Package Manager build output",
     "Run swift build.",
     kNoCheck},
    {"cmake-clion",
     {"cmake-build-*"},
     {{kBeside, "CMakeLists.txt"}},
     "CMake build folder (CLion)",
     "Reload the CMake project and build.",
     kNoCheck},
};

// A trailing "*" turns the pattern into a prefix that needs at least one more character.
// "cmake-build-*" matches "cmake-build-debug" but not "cmake-build-" or "xcmake-build-debug".
// Without a star the match is exact and case-sensitive.
bool name_matches(std::string_view pattern, std::string_view name) {
  if (!pattern.empty() && pattern.back() == '*') {
    std::string_view prefix = pattern.substr(0, pattern.size() - 1);
    // The strict ">" is what rejects a name equal to the bare prefix.
    return name.size() > prefix.size() && name.starts_with(prefix);
  }
  return name == pattern;
}

// Stops at the first empty slot, so patterns after it are never tried.
bool rule_name_matches(const ProjectRule& rule, std::string_view name) {
  for (std::string_view pattern : rule.folder_names) {
    if (pattern.empty()) break;
    if (name_matches(pattern, name)) return true;
  }
  return false;
}

// The text after the last ".", when that "." is not the first character.
bool has_extension(std::string_view name, std::string_view extension) {
  // rfind takes the last dot: "my.app.csproj" yields "csproj", while "App.csproj.user" yields
  // "user" and does not match.
  std::size_t dot = name.rfind('.');
  // A dot at position 0 is a dotfile, not an extension, so ".csproj" and ".tf" do not count. A
  // name with no dot is also rejected.
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == extension;
}

// The one marker test that follows links: the file inside may be a link to
// a regular file, as virtual environments made with symlinks have.
bool inside_is_regular_file(const Path& folder, std::string_view marker,
                            int parent_fd) {
  struct stat st {};
  int rc;
  // With an open parent descriptor, the lookup uses only the folder's last name plus the marker,
  // relative to that descriptor. The rest of `folder` is then ignored, so a stale or fake prefix
  // does not matter.
  if (parent_fd >= 0) {
    Path relative = path_join(path_file_name(folder), marker);
    // Flags 0 follows links. A dangling link fails, and a link to a folder fails the S_ISREG test.
    rc = fstatat(parent_fd, relative.c_str(), &st, 0);
  } else {
    rc = stat(path_join(folder, marker).c_str(), &st);
  }
  return rc == 0 && S_ISREG(st.st_mode);
}

// Beside kinds read only `siblings`; the inside kind reads only the file system. An empty sibling
// list can therefore still satisfy an inside marker.
bool marker_holds(const Marker& marker, const Path& folder,
                  const std::vector<std::string>& siblings, int parent_fd) {
  switch (marker.kind) {
    case kBeside:
      for (const std::string& s : siblings) {
        if (s == marker.name) return true;
      }
      return false;
    case kBesideExtension:
      for (const std::string& s : siblings) {
        if (has_extension(s, marker.name)) return true;
      }
      return false;
    case kInside:
      return inside_is_regular_file(folder, marker.name, parent_fd);
  }
  // Reached only for a kind value outside the three cases, which never holds.
  return false;
}

}  // namespace

// The span has a static extent equal to the table size, so callers can index rows 0 to
// kProjectRuleCount - 1.
std::span<const ProjectRule, kProjectRuleCount> project_rules() {
  return std::span<const ProjectRule, kProjectRuleCount>(kRules);
}

// Scans every row in order. A row whose name matches but whose markers all fail does not end the
// search. For "target" beside only pom.xml, cargo-target fails and maven-target matches. Within a
// row, markers are tried until the first empty name, and any single one holding returns that row.
// Returns nullptr when no row matches.
const ProjectRule* match_project_rule(std::string_view name, const Path& folder,
                                      const std::vector<std::string>& siblings,
                                      int parent_fd) {
  for (const ProjectRule& rule : kRules) {
    if (!rule_name_matches(rule, name)) continue;
    for (const Marker& marker : rule.markers) {
      if (marker.name.empty()) break;
      if (marker_holds(marker, folder, siblings, parent_fd)) return &rule;
    }
  }
  return nullptr;
}

// Entries are listed with O_NOFOLLOW, and entries typed as directory or unknown are skipped. A
// link to a folder is still listed under its own name. Names that are not valid UTF-8 are dropped,
// so no marker can match them.
std::vector<std::string> sibling_file_names(const Path& folder) {
  std::vector<std::string> names;
  for_each_entry(folder, O_NOFOLLOW, [&](int fd, const DirEntry& entry) {
    const unsigned char type = entry_type(fd, entry);
    if (type == DT_UNKNOWN || type == DT_DIR) return;
    if (is_valid_utf8(entry.name)) names.emplace_back(entry.name);
  });
  return names;
}

std::string generic_name_note(std::string_view name) {
  std::string note = "\"";
  note += name;
  note +=
      "\" is a generic name and this project isn't in a git repository, so "
      "Vantrel can't confirm it only holds build output. Check before "
      "removing.";
  return note;
}

std::string not_ignored_note(std::string_view name) {
  std::string note = "This ";
  note += name;
  note +=
      " folder isn't in .gitignore, so it may contain files you wrote. Check "
      "before removing.";
  return note;
}

namespace {

// Only a normal exit with code 0 means ignored; git missing, failing,
// killed or slow never counts as ignored.
bool git_ignores(const Path& project_dir, const Path& folder) {
  // -q reports only through the exit status, and "--" keeps a folder path that starts with "-"
  // from being read as an option. The 10 is the timeout in seconds.
  std::optional<CommandOutput> out = run_with_timeout(
      {"git", "-C", project_dir, "check-ignore", "-q", "--", folder}, 10);
  return out.has_value() && out->success();
}

// Case by case: kNoCheck gives no note. Outside any repository, kGenericName gives the
// generic-name note and kIgnoredInRepository gives none. Inside a repository, either check gives
// the not-ignored note unless git confirms the folder is ignored. The repository is searched from
// the project folder, the candidate's parent.
std::optional<std::string> repository_note(const ProjectCandidate& candidate,
                                           const Path& project_dir,
                                           const std::string& name) {
  if (candidate.rule->check == kNoCheck) return std::nullopt;
  if (!find_git_root(project_dir).has_value()) {
    if (candidate.rule->check == kGenericName) return generic_name_note(name);
    return std::nullopt;
  }
  if (git_ignores(project_dir, candidate.folder)) return std::nullopt;
  return not_ignored_note(name);
}

}  // namespace

PendingItem project_item(const ProjectCandidate& candidate, const Path& home) {
  // The project folder is the candidate's parent, and its last name becomes the title. For
  // "/node_modules" that name is empty, so the title falls back to the displayed path "/".
  Path project_dir = path_parent(candidate.folder);
  // Text fields go through lossy_text, while item.path keeps the raw bytes. A name with invalid
  // UTF-8 shows a replacement character but still points at the real folder.
  std::string name = lossy_text(path_file_name(candidate.folder));
  std::string title = lossy_text(path_file_name(project_dir));
  if (title.empty()) title = display_path(project_dir, home);

  Item item;
  item.id = lossy_text(candidate.folder);
  item.group = Group::kProjects;
  item.kind = std::string(candidate.rule->id);
  item.title = std::move(title);
  item.subtitle = std::string(candidate.rule->label);
  item.path = candidate.folder;
  // Rebuild is the default. Only a repository note below lowers it to review.
  item.safety = Safety::kRebuild;
  item.restore = std::string(candidate.rule->restore_hint);
  if (std::optional<std::string> note =
          repository_note(candidate, project_dir, name)) {
    item.notes.push_back(std::move(*note));
    item.safety = Safety::kReview;
  }
  // The action removes only the candidate folder itself.
  item.action = Remove{{candidate.folder}};

  PendingItem pending;
  pending.item = std::move(item);
  // Size and file counts are not measured here; they stay at zero. measure_path names the folder
  // whose contents are to be measured.
  pending.measure_path = candidate.folder;
  pending.project_dir = std::move(project_dir);
  return pending;
}

}  // namespace vantrel
