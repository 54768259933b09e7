// The compiled-in shell configuration: identity, the one window, the content
// security policy with its script digests, the window permission table and
// the embedded web files. Generated at build time; constant at run time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::shell {

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;
  std::string build;
  bool operator==(const SemanticVersion&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; none when malformed.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct Identity {
  std::string product_name;  // "Vantrel"
  SemanticVersion version;   // 0.1.0
  std::string version_text;  // "0.1.0"
  std::string description;   // "Vantrel desktop app"
  std::string package_name;  // "vantrel-app"
  std::string authors;       // empty
  std::string identifier;    // reverse-domain bundle identifier
};

struct WindowConfig {
  std::string label;  // "main"
  std::string page;   // "index.html"
  std::string title;  // "Vantrel"
  double width = 0, height = 0;
  double min_width = 0, min_height = 0;
};

struct WindowIcon {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

// A script the shell injects into every page, with its policy digest.
struct InjectedScript {
  std::string name;
  std::string source;
};

struct ShellConfig {
  Identity identity;
  WindowConfig window;
  std::string policy;  // the Content-Security-Policy as configured
  WindowIcon icon;
  std::vector<InjectedScript> injected_scripts;  // sorted by their text
};

// Made once at start-up; every text copied into memory of its own.
ShellConfig build_shell_context();

// The product name and the identifier of the constant data, as the prepared
// configuration holds them: the steps of the start that come before it is
// prepared (the one-copy check, the display) need them.
std::string_view compiled_product_name();
std::string_view compiled_identifier();

// The file's decompressed bytes, or none when the path is not in the table.
std::optional<std::string> lookup_embedded_file(std::string_view path);

// Every path of the table.
std::vector<std::string_view> embedded_paths();

// The serving rule: the path without its leading "/" (empty = "index.html"),
// then with ".html", then with "/index.html"; else "/index.html". Returns the
// table path that answers.
std::string resolve_served_path(std::string_view request_path);
// The same rule over any table: `in_table` says whether a path is in it.
std::string resolve_served_path(
    std::string_view request_path,
    const std::function<bool(std::string_view)>& in_table);

// The global digests (one per injected script) followed by those of the
// page at `html_path`; each a 53-character "'sha256-...'" policy source.
std::vector<std::string_view> script_digests(std::string_view html_path);

// The policy with the digests of `html_path` added to "script-src".
std::string policy_for(std::string_view html_path);

// The content type for a path by its extension.
std::string_view content_type_for(std::string_view path);

// True when the window with `window_label` may invoke the shell operation.
// The table (app/config/shell.json) grants window "main" exactly these
// operation names (the page sends them as "shell:" + name):
//   read-only: app:name, app:version, app:identifier, app:shell_version,
//     window:title, window:scale_factor, window:inner_size,
//     window:outer_size, window:inner_position, window:outer_position,
//     window:is_maximized, window:is_minimized, window:is_fullscreen,
//     window:is_focused, window:is_decorated, window:is_resizable,
//     window:is_visible;
//   the page's: window:start_dragging, window:toggle_maximize (drag region),
//     dialog:open (folder picker), opener:reveal_item_in_dir (reveal).
// Names and labels are compared byte for byte; anything else is refused.
bool permission_allowed(std::string_view operation,
                        std::string_view window_label);

}  // namespace vantrel::shell
