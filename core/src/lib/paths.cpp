/*
 * Implements path helpers by splitting paths into components with path_components and comparing
 * those vectors, so trailing or doubled slashes never affect equality or containment. One UTF-8
 * decoder, next_utf8_step, is shared by is_valid_utf8 and lossy_text, so validation and
 * replacement agree on each sequence. is_specific_folder checks a path against a per-platform
 * table of mount folders. canonical_path and is_folder_following_links wrap realpath and stat.
 */
#include "lib/paths.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vantrel {

namespace {

// A folder where whole disks are mounted, and how many components a path
// under it needs before it names something narrower than a disk.
struct MountFolder {
  std::string_view path;
  // A path under the folder must have more components than this, with "/" counted: /media/ana/DISK
  // has 4, more than 3.
  size_t more_than;
};

// Linux mounts removable disks at /media/USER/DISK and /run/media/USER/DISK.
constexpr std::array<MountFolder, 3> kLinuxMountFolders = {{
    {"/mnt", 2},
    {"/media", 3},
    {"/run/media", 4},
}};

// On macOS, /media needs only one component below it, unlike the Linux table.
constexpr std::array<MountFolder, 3> kMacosMountFolders = {{
    {"/Volumes", 2},
    {"/mnt", 2},
    {"/media", 2},
}};

// Outside every mount folder only "/" itself is a whole disk.
constexpr size_t kDefaultMoreThan = 1;

std::span<const MountFolder> mount_folders(Platform platform) {
  // Every platform other than macOS uses the Linux table.
  if (platform == Platform::kMacos) return kMacosMountFolders;
  return kLinuxMountFolders;
}

bool components_start_with(const std::vector<std::string_view>& whole,
                           const std::vector<std::string_view>& prefix) {
  // The size check comes first because std::equal reads as many elements of whole as prefix has.
  return prefix.size() <= whole.size() &&
         std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// One step of UTF-8 decoding at `i`: the length of a valid sequence, or of
// the maximal invalid subpart that one U+FFFD stands for.
struct Utf8Step {
  size_t length;
  bool valid;
};

Utf8Step next_utf8_step(std::string_view s, size_t i) {
  const auto lead = static_cast<uint8_t>(s[i]);
  if (lead < 0x80) return {1, true};
  size_t needed = 0;
  uint8_t lower = 0x80;
  uint8_t upper = 0xBF;
  // 0xC0 and 0xC1 are excluded as lead bytes because any two-byte sequence they start is overlong.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    // Only the first continuation byte is narrowed; the bounds are reset to 80..BF after it is
    // accepted.
    if (lead == 0xE0) lower = 0xA0;  // overlong
    if (lead == 0xED) upper = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;  // overlong
    if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
  } else {
    return {1, false};  // stray continuation, C0/C1 or F5..FF
  }
  size_t length = 1;
  for (size_t k = 0; k < needed; ++k) {
    // A sequence cut off by the end reports the bytes consumed so far, so "\xE2\x82" is a single
    // invalid step of length 2.
    if (i + length >= s.size()) return {length, false};
    const auto next = static_cast<uint8_t>(s[i + length]);
    // The offending byte is not consumed; it starts the next step. For "\xC3(" that gives an
    // invalid step of length 1, then "(".
    if (next < lower || next > upper) return {length, false};
    ++length;
    lower = 0x80;
    upper = 0xBF;
  }
  return {length, true};
}

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The leading slash becomes its own "/" component, so "a" and "/a" never compare equal or
  // contain each other.
  if (!path.empty() && path[0] == '/') {
    parts.push_back(path.substr(0, 1));
    i = 1;
  }
  while (i < path.size()) {
    // When no slash remains, find returns npos and min turns it into the end of the string.
    const size_t end = std::min(path.find('/', i), path.size());
    // An empty piece between consecutive slashes is skipped.
    if (end > i) parts.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

bool same_path(std::string_view a, std::string_view b) {
  return path_components(a) == path_components(b);
}

bool path_inside(std::string_view path, std::string_view base) {
  return components_start_with(path_components(path), path_components(base));
}

bool path_strictly_inside(std::string_view path, std::string_view base) {
  const auto whole = path_components(path);
  const auto prefix = path_components(base);
  // A strictly inner path must have more components than the base as well as share its prefix.
  return whole.size() > prefix.size() && components_start_with(whole, prefix);
}

Path path_join(std::string_view base, std::string_view piece) {
  if (base.empty()) return Path(piece);
  if (piece.empty()) return Path(base);
  // Trailing slashes of base and leading slashes of piece are stripped before one '/' is put
  // between them. For base "/" nothing remains, so the result is "/" followed by piece.
  const size_t base_end = base.find_last_not_of('/');
  const size_t piece_start = piece.find_first_not_of('/');
  Path joined(base_end == std::string_view::npos
                  ? std::string_view()
                  : base.substr(0, base_end + 1));
  joined += '/';
  if (piece_start != std::string_view::npos)
    joined += piece.substr(piece_start);
  return joined;
}

std::string_view path_file_name(std::string_view path) {
  const auto parts = path_components(path);
  // Both "/" and "" have no file name.
  if (parts.empty() || parts.back() == "/") return {};
  return parts.back();
}

Path path_parent(std::string_view path) {
  auto parts = path_components(path);
  if (parts.empty() || parts.back() == "/") return {};
  parts.pop_back();
  Path parent;
  for (const auto part : parts) {
    // The first component is taken as is, so "/" stays "/" and joins to "/a"; for a relative "a"
    // no components remain and the parent is empty.
    parent = parent.empty() ? Path(part) : path_join(parent, part);
  }
  return parent;
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Step step = next_utf8_step(bytes, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::string lossy_text(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  // This reserve is only a starting size: each invalid byte can grow into three replacement bytes.
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Step step = next_utf8_step(bytes, i);
    if (step.valid) {
      text.append(bytes.substr(i, step.length));
    } else {
      text.append(kReplacement);
    }
    i += step.length;
  }
  return text;
}

std::string display_path(std::string_view path, std::string_view home) {
  const auto parts = path_components(path);
  const auto home_parts = path_components(home);
  // An empty home would otherwise claim every path.
  if (home_parts.empty() || !components_start_with(parts, home_parts)) {
    return lossy_text(path);
  }
  // Equal component counts after a prefix match mean the path is home itself.
  if (parts.size() == home_parts.size()) return "~";
  std::string rest;
  // The remainder is rebuilt from components, so doubled slashes collapse. Only this part goes
  // through lossy_text, because home's part is replaced by "~".
  for (size_t k = home_parts.size(); k < parts.size(); ++k) {
    if (!rest.empty()) rest += '/';
    rest.append(parts[k]);
  }
  return "~/" + lossy_text(rest);
}

bool is_specific_folder(std::string_view path, Platform platform) {
  const auto parts = path_components(path);
  for (const MountFolder& mount : mount_folders(platform)) {
    if (components_start_with(parts, path_components(mount.path))) {
      // The first matching mount folder decides the answer; /media/ana has 3 components, not more
      // than 3, so it counts as a whole disk.
      return parts.size() > mount.more_than;
    }
  }
  // "/" has one component and is a whole disk; "/home" has two and is not.
  return parts.size() > kDefaultMoreThan;
}

std::optional<Path> canonical_path(const Path& path) {
  // A NUL byte would silently cut the path short.
  if (path.find('\0') != Path::npos) return std::nullopt;
  // With a null buffer realpath allocates the result, and unique_ptr releases it with free on
  // every return.
  std::unique_ptr<char, decltype(&free)> resolved(
      realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return Path(resolved.get());
}

bool is_folder_following_links(const Path& path) {
  struct stat st {};
  // S_ISDIR is read only when stat succeeded; otherwise the result is false.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vantrel
