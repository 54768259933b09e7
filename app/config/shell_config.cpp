// Reads the generated configuration data: the identity, window, policy,
// permission table and the perfect-hash table of Brotli-compressed files.
#include "shell_config.hpp"

#include <brotli/decode.h>

#include <cstdio>
#include <cstdlib>

#include "embedded_table.hpp"

namespace vantrel::shell {
namespace {

// One probe, no search: the seed-mixed hash masked by the slot count (a power of two) picks the
// only slot the path could be in. An absent path can land on another path's used slot, so the
// stored path must also equal it. The empty-table guard keeps the mask from indexing an empty
// span.
const data::RawFile* find_slot(std::string_view path) {
  if (data::kSlots.empty()) return nullptr;
  const data::RawFile& slot =
      data::kSlots[data::slot_for(data::kHashSeed, path, data::kSlots.size())];
  if (!slot.used || slot.path != path) return nullptr;
  return &slot;
}

// The extension is taken from the last path component only, and a name that has no dot or starts
// with one has none: "/dir.js/file" and "/.js" both give empty, while "/a/start.BRm0N7Du.js" gives
// "js".
std::string_view extension_of(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

ShellConfig build_shell_context() {
  ShellConfig config;
  const data::RawIdentity& id = data::kIdentity;
  // Both the parsed version and its original text are kept in the identity, so the text is never
  // rebuilt from the numbers.
  auto version = parse_semantic_version(id.version);
  if (!version) {
    // The generator refuses such a version; reaching this is a broken build.
    std::fputs("the compiled-in version is not a semantic version\n", stderr);
    std::abort();
  }
  config.identity =
      Identity{std::string(id.product_name), std::move(*version),
               std::string(id.version),      std::string(id.description),
               std::string(id.package_name), std::string(id.authors),
               std::string(id.identifier)};
  const data::RawWindow& w = data::kWindow;
  config.window = WindowConfig{std::string(w.label),
                               std::string(w.page),
                               std::string(w.title),
                               w.width,
                               w.height,
                               w.min_width,
                               w.min_height};
  config.policy = std::string(data::kPolicy);
  config.icon.width = data::kIconWidth;
  config.icon.height = data::kIconHeight;
  config.icon.rgba.assign(data::kIconRgba.begin(), data::kIconRgba.end());
  // The scripts keep the table's order (sorted by source), which is also the order their digests
  // come out of script_digests.
  for (const data::RawScript& script : data::kScripts) {
    config.injected_scripts.push_back(
        InjectedScript{std::string(script.name), std::string(script.source)});
  }
  return config;
}

std::string_view compiled_product_name() {
  return data::kIdentity.product_name;
}

std::string_view compiled_identifier() { return data::kIdentity.identifier; }

std::optional<std::string> lookup_embedded_file(std::string_view path) {
  const data::RawFile* slot = find_slot(path);
  if (!slot) return std::nullopt;
  // Decompressed on every request: the files are small and nothing is kept.
  std::string out(slot->decoded_size, '\0');
  size_t decoded = out.size();
  BrotliDecoderResult result = BrotliDecoderDecompress(
      slot->brotli.size(),
      reinterpret_cast<const uint8_t*>(slot->brotli.data()), &decoded,
      reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != out.size()) {
    return std::nullopt;
  }
  return out;
}

std::vector<std::string_view> embedded_paths() {
  std::vector<std::string_view> paths;
  // Paths come out in slot order, not sorted.
  for (const data::RawFile& slot : data::kSlots) {
    if (slot.used) paths.push_back(slot.path);
  }
  return paths;
}

std::string resolve_served_path(
    std::string_view request_path,
    const std::function<bool(std::string_view)>& in_table) {
  // Only one leading "/" is removed. "/c/" becomes base "/c/", whose candidates "/c/", "/c/.html"
  // and "/c//index.html" are all absent, so it falls back to "/index.html".
  std::string_view rest = request_path;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) rest = "index.html";
  std::string base = "/" + std::string(rest);
  for (std::string_view suffix : {"", ".html", "/index.html"}) {
    std::string candidate = base + std::string(suffix);
    if (in_table(candidate)) return candidate;
  }
  return "/index.html";
}

std::string resolve_served_path(std::string_view request_path) {
  return resolve_served_path(request_path, [](std::string_view path) {
    return find_slot(path) != nullptr;
  });
}

// Every page gets the global digests first. Page digests are then added only where the path
// matches exactly, so an unknown or empty path gets the globals alone.
std::vector<std::string_view> script_digests(std::string_view html_path) {
  std::vector<std::string_view> digests;
  for (const data::RawScript& script : data::kScripts) {
    digests.push_back(script.digest);
  }
  for (const data::RawPageDigest& page : data::kPageDigests) {
    if (page.path == html_path) digests.push_back(page.digest);
  }
  return digests;
}

std::string policy_for(std::string_view html_path) {
  // The generator makes sure the policy has a "script-src" directive.
  std::string_view policy = data::kPolicy;
  std::string out;
  size_t start = 0;
  // Using `<=` lets a trailing ';' produce one last empty directive. For "a;", the loop emits
  // "a;", then finds the empty rest and stops, which keeps the separator.
  while (start <= policy.size()) {
    size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = policy.substr(start, end - start);
    out += directive;
    size_t name_start = directive.find_first_not_of(' ');
    // The name must be exactly "script-src", its 10 characters followed by the end or a space, so
    // "script-src-elem" is not extended. Digests go after the directive's existing sources.
    if (name_start != std::string_view::npos &&
        directive.substr(name_start).starts_with("script-src") &&
        (directive.size() == name_start + 10 ||
         directive[name_start + 10] == ' ')) {
      for (std::string_view digest : script_digests(html_path)) {
        out += ' ';
        out += digest;
      }
    }
    if (end == policy.size()) break;
    out += ';';
    start = end + 1;
  }
  return out;
}

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr Type kTypes[] = {
      {"html", "text/html"},        {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},
      {"json", "application/json"}, {"png", "image/png"},
      {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},      {"txt", "text/plain"},
  };
  std::string_view ext = extension_of(path);
  // The comparison is exact and case-sensitive: "HTML" matches nothing.
  for (const Type& type : kTypes) {
    if (type.extension == ext) return type.content_type;
  }
  return "application/octet-stream";
}

bool permission_allowed(std::string_view operation,
                        std::string_view window_label) {
  // Both the operation and the label must match one entry byte for byte; an empty table refuses
  // everything.
  for (const data::RawPermission& entry : data::kPermissions) {
    if (entry.operation == operation && entry.window == window_label) {
      return true;
    }
  }
  return false;
}

}  // namespace vantrel::shell
