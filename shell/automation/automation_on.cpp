// The test program's remote control. WebKitWebDriver starts the program with
// WEBKIT_INSPECTOR_SERVER set and VANTREL_AUTOMATION=1 passed through.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "automation.hpp"
#include "scheme.hpp"

namespace vantrel::shell {
namespace {

bool env_is_one(const char* name) {
  const char* value = getenv(name);
  return value && std::string_view(value) == "1";
}

// Violations of the content security policy, kept where the test can read
// them after the page has loaded.
constexpr const char* kViolationRecorder =
    "window.__vantrelViolations = [];"
    "document.addEventListener('securitypolicyviolation', (e) => {"
    "  window.__vantrelViolations.push("
    "    {directive: e.violatedDirective, blocked: e.blockedURI,"
    "     sample: e.sample});"
    "});";

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                           gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Vantrel");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view),
                   view);
}

void on_close(WebKitWebView*, gpointer) { gtk_main_quit(); }

struct Probe {
  WebKitWebView* view;
  std::string folder;
};

void write_reply(const Probe& probe, const nlohmann::json& reply) {
  const std::string path = probe.folder + "/reply.json";
  const std::string text = reply.dump();
  // Written whole under another name, then renamed into place.
  g_file_set_contents(path.c_str(), text.c_str(),
                      static_cast<gssize>(text.size()), nullptr);
}

void on_probe_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    write_reply(*probe, {{"ok", false}, {"error", error->message}});
    g_error_free(error);
    return;
  }
  char* json = jsc_value_to_json(value, 0);
  nlohmann::json parsed = nlohmann::json::parse(json ? json : "null", nullptr,
                                                /*allow_exceptions=*/false);
  g_free(json);
  g_object_unref(value);
  write_reply(*probe, {{"ok", true}, {"value", parsed}});
}

// One run per wake-up, however many bytes the test wrote meanwhile: each
// request waits for its reply before the next is written.
gboolean on_probe_request(int fd, GIOCondition, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  char drain[256];
  while (read(fd, drain, sizeof drain) > 0) {
  }
  const std::string path = probe->folder + "/request.js";
  gchar* body = nullptr;
  if (!g_file_get_contents(path.c_str(), &body, nullptr, nullptr)) {
    write_reply(*probe, {{"ok", false}, {"error", "no request.js"}});
    return G_SOURCE_CONTINUE;
  }
  webkit_web_view_call_async_javascript_function(probe->view, body, -1, nullptr,
                                                 nullptr, nullptr, nullptr,
                                                 on_probe_done, probe);
  g_free(body);
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool automation_requested() { return env_is_one("VANTREL_AUTOMATION"); }

void attach_automation(WebKitWebContext* context, WebKitWebView* view,
                       WebKitUserContentManager* content) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(on_automation_started), view);
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  WebKitUserScript* recorder = webkit_user_script_new(
      kViolationRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, recorder);
  webkit_user_script_unref(recorder);
}

// VANTREL_AUTOMATION_PROBE=<folder>: a byte written to the pipe
// <folder>/request makes the page run <folder>/request.js as the body of an
// async function, and its result is written to <folder>/reply.json as
// {"ok": true, "value": ...} or {"ok": false, "error": text}. <folder>/ready
// appears once the pipe is watched. A pipe and not a signal: the script
// engine stops threads with signals of its own.
void attach_probe(WebKitWebView* view) {
  const char* folder = getenv("VANTREL_AUTOMATION_PROBE");
  if (!folder || !*folder) return;
  const std::string pipe = std::string(folder) + "/request";
  if (mkfifo(pipe.c_str(), 0600) != 0) return;
  // Opened for writing too, so the pipe never reads as closed between the
  // test's writes.
  const int fd = open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // The pipe and the probe live as long as the process, like the view.
  g_unix_fd_add(fd, G_IO_IN, on_probe_request, new Probe{view, folder});
  const std::string ready = std::string(folder) + "/ready";
  g_file_set_contents(ready.c_str(), "", 0, nullptr);
}

// VANTREL_AUTOMATION_UNIQUE=1: this copy hands over to a running one, as
// the program users run always does.
bool single_instance_wanted() {
  return env_is_one("VANTREL_AUTOMATION_UNIQUE");
}

// Each menu is kept in window.__vantrelContextMenus as {offered, shown}.
void note_context_menu(WebKitWebView* view,
                       const std::vector<std::string>& offered,
                       const std::vector<std::string>& shown) {
  if (!automation_requested()) return;
  nlohmann::json menu = {{"offered", offered}, {"shown", shown}};
  std::string script =
      "(window.__vantrelContextMenus = window.__vantrelContextMenus || [])"
      ".push(" +
      menu.dump() + ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// VANTREL_AUTOMATION_COPIES=<file>: the size of each message copied out of
// the page's script engine is added to <file> as a line, before the message
// is answered.
void note_page_text_copied(size_t bytes) {
  const char* file = getenv("VANTREL_AUTOMATION_COPIES");
  if (!file || !*file) return;
  // A line lost here fails the test that reads the file.
  if (FILE* out = fopen(file, "ae")) {
    fprintf(out, "%zu\n", bytes);
    fclose(out);
  }
}

// VANTREL_AUTOMATION_ALTER_SCRIPT=1: the page's inline script is served with
// one character changed (its first blank becomes a tab) while the policy
// keeps the digest of the original, as a page edited without rebuilding
// the digests would be.
void adjust_served_file(ServedFile& file) {
  if (!env_is_one("VANTREL_AUTOMATION_ALTER_SCRIPT") || !file.policy) return;
  std::string& body = file.body;
  size_t open = 0;
  while ((open = body.find("<script", open)) != std::string::npos) {
    size_t tag_end = body.find('>', open);
    if (tag_end == std::string::npos) return;
    std::string_view tag(body.data() + open, tag_end - open);
    size_t close = body.find("</script>", tag_end);
    if (close == std::string::npos) return;
    if (tag.find(" src=") == std::string_view::npos) {
      size_t blank = body.find(' ', tag_end + 1);
      if (blank != std::string::npos && blank < close) body[blank] = '\t';
      return;
    }
    open = close;
  }
}

// VANTREL_AUTOMATION_PICK=<path>: the folder picker answers that path
// without opening; "" or "cancel" answer as a cancelled pick.
std::optional<std::string> picked_folder_override() {
  const char* value = getenv("VANTREL_AUTOMATION_PICK");
  if (!value) return std::nullopt;
  std::string_view pick(value);
  if (pick == "cancel") return std::string();
  return std::string(pick);
}

}  // namespace vantrel::shell
