// The project-folder rules: folders a project's own tools recreate, found by
// name and marker files, and the item each match becomes.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/records.hpp"
#include "scan/pending_item.hpp"

namespace vantrel {

enum class MarkerKind {
  kBeside,           // a non-folder entry of this name next to the folder
  kBesideExtension,  // a non-folder entry next to it has this extension
  kInside,           // a regular file of this name inside (links followed)
};

enum class GitCheck {
  kNoCheck,
  kIgnoredInRepository,  // inside a repository it must be ignored
  kGenericName,          // as above; outside any repository always a note
};

struct Marker {
  MarkerKind kind = MarkerKind::kBeside;
  std::string_view name;
};

inline constexpr std::size_t kMaxRuleNames = 5;
inline constexpr std::size_t kMaxRuleMarkers = 5;

// Lists are fixed arrays ended by the first empty name, so the table stays
// plain constexpr data.
struct ProjectRule {
  std::string_view id;
  std::string_view folder_names[kMaxRuleNames];  // "x*": prefix, 1+ more
  Marker markers[kMaxRuleMarkers];               // one must hold, in order
  std::string_view label;
  std::string_view restore_hint;
  GitCheck check = GitCheck::kNoCheck;
};

inline constexpr std::size_t kProjectRuleCount = 27;

// In order: the first row that matches a folder wins.
std::span<const ProjectRule, kProjectRuleCount> project_rules();

// `name` is the folder's final name as text, `folder` its full path and
// `siblings` the names of the non-folder entries of its parent. `inside`
// markers are looked up under `folder`; when `parent_fd` is an open
// descriptor of the parent they are looked up relative to it instead.
const ProjectRule* match_project_rule(std::string_view name, const Path& folder,
                                      const std::vector<std::string>& siblings,
                                      int parent_fd = -1);

// Names of the non-folder entries (links not followed), valid UTF-8 only,
// in listing order; empty when the folder cannot be listed.
std::vector<std::string> sibling_file_names(const Path& folder);

struct ProjectCandidate {
  Path folder;
  const ProjectRule* rule = nullptr;
};

// The note of a generic folder name outside any repository.
std::string generic_name_note(std::string_view name);
// The note of a folder the repository may not ignore.
std::string not_ignored_note(std::string_view name);

// The candidate as an item of group "projects", with the repository test of
// its rule (`git check-ignore`, 10 s) and its note.
PendingItem project_item(const ProjectCandidate& candidate, const Path& home);

}  // namespace vantrel
