// The test program's remote control. WebKitWebDriver starts the program with
// WEBKIT_INSPECTOR_SERVER set and VANTREL_AUTOMATION=1 passed through.
#include <gtk/gtk.h>
#include <stdlib.h>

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
