/*
 * Turns paths into file URIs, asks the session bus's FileManager1 service to show them, and, when
 * that fails, opens the first path's parent folder. A heap-allocated Reveal carries the URIs, the
 * first accepted path and the opener through two asynchronous steps: getting the bus, then the
 * ShowItems call. Whichever callback ends the chain deletes it. The opener plugin wraps this as an
 * operation that answers the page before the reveal starts.
 */
#include "reveal.hpp"

#include <gio/gio.h>

#include <nlohmann/json.hpp>

#include "lib/records_json.hpp"
#include "operations.hpp"

namespace vantrel::shell {
namespace {

// ShowItems waits at most five seconds for a reply; a timeout counts as a failure and leads to the
// fallback.
constexpr int kShowItemsTimeoutMs = 5000;

struct Reveal {
  std::vector<std::string> uris;
  std::string first_path;
  FolderOpener open_folder;
};

// Only a real folder is opened: the fallback must never launch a file.
void open_parent(Reveal& reveal) {
  // Takes the parent of first_path, so "/tmp/x/target" gives "/tmp/x". Symlinks are not followed,
  // so a link that points to a folder does not count as a folder.
  char* parent = g_path_get_dirname(reveal.first_path.c_str());
  GFile* folder = g_file_new_for_path(parent);
  g_free(parent);
  if (g_file_query_file_type(folder, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                             nullptr) == G_FILE_TYPE_DIRECTORY) {
    char* uri = g_file_get_uri(folder);
    reveal.open_folder(uri);
    g_free(uri);
  }
  g_object_unref(folder);
}

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reveal = static_cast<Reveal*>(data);
  GError* error = nullptr;
  GVariant* answer =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Any error from the call, including no service owning the name or a timeout, opens the parent
  // folder instead.
  if (answer) {
    g_variant_unref(answer);
  } else {
    g_error_free(error);
    open_parent(*reveal);
  }
  delete reveal;
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* reveal = static_cast<Reveal*>(data);
  // Without a session bus, goes straight to the fallback.
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) {
    open_parent(*reveal);
    delete reveal;
    return;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const std::string& uri : reveal->uris) {
    g_variant_builder_add(&uris, "s", uri.c_str());
  }
  // The startup id is sent empty. `reveal` passes to on_shown, which frees it after the reply or
  // the error.
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
      kShowItemsTimeoutMs, nullptr, on_shown, reveal);
  g_object_unref(bus);
}

// Arguments: {paths: [text, ...]}. Answers null at once.
void reveal_item(Invocation& call) {
  // A malformed "paths" argument rejects the call, and nothing is revealed.
  Result<std::vector<std::string>> paths =
      read_arg<std::vector<std::string>>(call, "paths", read_text_list_value);
  if (!paths.ok()) {
    call.reply.reject(paths.message());
    return;
  }
  call.reply.resolve("null");
  reveal_paths(*paths, open_folder_by_default);
}

}  // namespace

void reveal_paths(const std::vector<std::string>& paths,
                  FolderOpener open_folder) {
  auto* reveal = new Reveal{{}, {}, std::move(open_folder)};
  for (const std::string& path : paths) {
    // Skips paths holding a NUL, and paths g_filename_to_uri refuses, such as relative ones.
    // first_path is therefore the first path that produced a URI, not the first one given.
    if (path.find('\0') != std::string::npos) continue;
    if (char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr)) {
      if (reveal->uris.empty()) reveal->first_path = path;
      reveal->uris.emplace_back(uri);
      g_free(uri);
    }
  }
  // With no usable path, no file manager is asked and no fallback runs.
  if (reveal->uris.empty()) {
    delete reveal;
    return;
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, reveal);
}

void open_folder_by_default(const std::string& folder_uri) {
  g_app_info_launch_default_for_uri_async(folder_uri.c_str(), nullptr, nullptr,
                                          nullptr, nullptr);
}

Plugin reveal_plugin() {
  return Plugin{"opener", {{"opener:reveal_item_in_dir", reveal_item}}};
}

}  // namespace vantrel::shell
