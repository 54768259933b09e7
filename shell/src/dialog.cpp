// The native folder picker. GtkFileChooserNative uses the desktop portal when
// there is one and GTK's own dialog otherwise.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "automation.hpp"
#include "lib/json_writer.hpp"
#include "lib/paths.hpp"
#include "operations.hpp"
#include "web_window.hpp"

namespace vantrel::shell {
namespace {

constexpr std::string_view kPickerOpenText = "A folder picker is already open.";

// One picker at a time: a page that calls again while one is open would
// otherwise stack up windows without end. Main thread only.
bool picker_open = false;

// The folder of the last accepted pick, where the next picker opens, for
// the life of the process. Main thread only.
std::string last_folder;

// GTK's own chooser would open on its "Recent" page, where a typed path only
// completes and nothing can be accepted: it opens in a folder instead.
std::string starting_folder() {
  if (!last_folder.empty() &&
      g_file_test(last_folder.c_str(), G_FILE_TEST_IS_DIR)) {
    return last_folder;
  }
  return g_get_home_dir();
}

struct Picker {
  GtkFileChooserNative* dialog;
  Reply reply;
};

std::string path_json(const char* path) {
  // A folder name that is not UTF-8 cannot travel as JSON text unchanged.
  std::string out;
  append_json_string(out, lossy_text(path));
  return out;
}

void on_response(GtkNativeDialog*, gint response, gpointer data) {
  auto* picker = static_cast<Picker*>(data);
  std::string answer = "null";
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(picker->dialog));
    if (file) {
      if (char* path = g_file_get_path(file)) {
        answer = path_json(path);
        last_folder = path;
        g_free(path);
      }
      g_object_unref(file);
    }
  }
  picker_open = false;
  picker->reply.resolve(std::move(answer));
  g_object_unref(picker->dialog);
  delete picker;
}

// Arguments: {options: {title}}; the page asks for one folder, which is all
// this picker offers.
void open_folder_picker(Invocation& call) {
  if (std::optional<std::string> pick = picked_folder_override()) {
    call.reply.resolve(pick->empty() ? "null" : path_json(pick->c_str()));
    return;
  }
  if (picker_open) {
    call.reply.reject(std::string(kPickerOpenText));
    return;
  }
  std::string title;
  auto options = call.args.find("options");
  if (options != call.args.end() && options->is_object()) {
    auto found = options->find("title");
    if (found != options->end() && found->is_string()) {
      title = found->get<std::string>();
    }
  }
  GtkWindow* parent = calling_window(call).gtk_window();
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), parent,
      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog),
                                      starting_folder().c_str());
  auto* picker = new Picker{dialog, std::move(call.reply)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), picker);
  picker_open = true;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

Plugin dialog_plugin() {
  return Plugin{"dialog", {{"dialog:open", open_folder_picker}}};
}

}  // namespace vantrel::shell
