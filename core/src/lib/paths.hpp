// Path helpers: paths compared component by component, never as text, and
// the one lossy conversion of a path to display text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/platform.hpp"
#include "lib/records.hpp"

namespace vantrel {

// The components of a path; "/" is the first component of an absolute path,
// empty and doubled separators are dropped ("a//b/" gives a, b).
std::vector<std::string_view> path_components(std::string_view path);

// Equal component by component: trailing or doubled separators don't count.
bool same_path(std::string_view a, std::string_view b);

// True when `path` lies inside `base` or equals it (components of `path`
// begin with all of those of `base`).
bool path_inside(std::string_view path, std::string_view base);

// True when `path` lies inside `base` and differs from it.
bool path_strictly_inside(std::string_view path, std::string_view base);

// base + piece with exactly one separator between them.
Path path_join(std::string_view base, std::string_view piece);

// The last component, or the empty string for "/" and "".
std::string_view path_file_name(std::string_view path);

// Everything before the last component ("/a/b" gives "/a", "/a" gives "/").
Path path_parent(std::string_view path);

bool is_valid_utf8(std::string_view bytes);

// Valid UTF-8 unchanged, each invalid sequence replaced by U+FFFD. Every path
// that enters a text (ids, titles, notes, warnings, progress) goes through it.
std::string lossy_text(std::string_view bytes);

// "~" for home itself, "~/rest" under it, else the path as text.
std::string display_path(std::string_view path, std::string_view home);

// The whole-disk test for a canonical folder: more than one component, and
// more under the platform's mount folders.
bool is_specific_folder(std::string_view path,
                        Platform platform = kCurrentPlatform);

// realpath(3): absolute, links and "."/".." resolved; none on failure.
std::optional<Path> canonical_path(const Path& path);

// stat, not lstat: a link to a folder counts as a folder.
bool is_folder_following_links(const Path& path);

}  // namespace vantrel
