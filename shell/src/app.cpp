/*
 * Sets up and runs the program's single web window. App gathers plugins, a state store and a
 * command handler through chained calls; prepare() then decides whether automation is on and
 * creates an ephemeral web context kept offline, and run() builds the router from the plugins,
 * creates the view and window, installs the bridge and event handlers, loads the app's root page
 * and blocks in the GTK main loop. prepare() must succeed before run(), which uses the context and
 * automation flag it stores. Input, load and close events are forwarded to one shared WebWindow.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

#include "appearance.hpp"
#include "automation.hpp"
#include "bridge_host.hpp"
#include "context_menu.hpp"
#include "instance.hpp"
#include "offline.hpp"
#include "origin.hpp"
#include "scheme.hpp"
#include "session.hpp"
#include "shell.hpp"
#include "web_process.hpp"
#include "web_window.hpp"

namespace vantrel::shell {
namespace {

// Only the app's own pages load: links, redirects and subframes elsewhere
// are refused, and no new window is ever opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Requests for a new window are always refused.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // FALSE leaves every other decision, such as a response, to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri =
      webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // An app URI returns FALSE and loads normally; any other URI, or none at all, is refused.
  if (uri && is_app_uri(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer window) {
  // Only single presses are noted: double- and triple-click events have other types and are passed
  // on unnoted.
  if (event->type == GDK_BUTTON_PRESS) {
    static_cast<WebWindow*>(window)->note_press(*event);
  }
  return FALSE;
}

gboolean on_release(GtkWidget*, GdkEventButton*, gpointer window) {
  static_cast<WebWindow*>(window)->note_release();
  return FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer window) {
  // note_motion's answer decides whether the view still gets the motion event.
  return static_cast<WebWindow*>(window)->note_motion(*event);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
  static_cast<WebWindow*>(window)->note_load(event);
}

// Only the editing items of WebKit's menu; none at all shows no menu.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu,
                         GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Names are taken before and after filtering, so automation records what WebKit offered and what
  // remained.
  std::vector<std::string> offered = context_menu_names(menu);
  const bool any = filter_context_menu(menu);
  note_context_menu(view, offered, context_menu_names(menu));
  // Returning TRUE tells WebKit not to show the menu, which happens when filtering left no item.
  return !any;
}

void on_destroy(GtkWidget*, gpointer window) {
  // Marked closed before the main loop is told to quit.
  static_cast<WebWindow*>(window)->mark_closed();
  gtk_main_quit();
}

// The web view keeps nothing on disk: the program's only state is its two
// JSON files. Nor does it reach the network: without the port that keeps it
// offline there is no context.
Result<WebKitWebContext*> make_context() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  // If the port that keeps the view offline cannot be set up, the data manager is released and no
  // context is made.
  if (Status offline = keep_offline(data); !offline.ok()) {
    g_object_unref(data);
    return offline.error();
  }
  WebKitWebContext* context =
      webkit_web_context_new_with_website_data_manager(data);
  // The local reference is dropped once the context has been built with the manager.
  g_object_unref(data);
  webkit_web_context_set_cache_model(context,
                                     WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(context);
  return context;
}

WebKitSettings* make_settings() {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "enable-developer-extras", FALSE,
      "javascript-can-open-windows-automatically", FALSE,
      "enable-write-console-messages-to-stdout", FALSE,
      "allow-file-access-from-file-urls", FALSE,
      "allow-universal-access-from-file-urls", FALSE, "enable-dns-prefetching",
      FALSE, nullptr);
  keep_hints_offline(settings);
  return settings;
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  // The pixels must be exactly width × height × 4 bytes, counted in size_t: a 32 × 32 icon needs
  // 4096. Otherwise the window keeps its default icon.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != size_t{icon.width} * icon.height * 4) {
    return;
  }
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
      bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

GtkWindow* make_window(const WindowConfig& config) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  // Zeroed first, as only the minimum size is set and flagged.
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(config.min_width);
  hints.min_height = static_cast<int>(config.min_height);
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  return window;
}

}  // namespace

// Each builder call returns the App so calls can be chained before prepare() and run().
App& App::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

App& App::manage(std::unique_ptr<StateStore> store) {
  store_ = std::move(store);
  return *this;
}

App& App::invoke_handler(Handler handler) {
  handler_ = handler;
  return *this;
}

Status App::prepare() {
  automated_ = automation_requested();
  // Outside automation the inspector variables are removed before any web process starts.
  if (!automated_) remove_inspector_variables();
  paint_on_cpu_without_gpu();
  Result<WebKitWebContext*> context = make_context();
  if (!context.ok()) return context.error();
  context_ = *context;
  return Status::Ok();
}

int App::run(ShellConfig config) {
  config_ = std::move(config);
  const bool automated = automated_;
  follow_desktop_appearance();

  router_.allowed = permission_allowed;
  // The core plugin is added after those given to plugin(), and every plugin's operations are
  // moved into the router, leaving plugins_ holding moved-from entries.
  plugins_.push_back(core_plugin(config_));
  for (Plugin& plugin : plugins_) {
    for (auto& [name, op] : plugin.operations) {
      router_.operations.emplace(name, std::move(op));
    }
  }
  // Commands fail while no store or no handler has been given; the store stays owned by store_ and
  // is only pointed to here.
  router_.commands = [store = store_.get(),
                      handler = handler_](Invocation& call) {
    return store && handler && handler(*store, call);
  };

  WebKitWebContext* context = context_;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = make_settings();
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                   "user-content-manager", content, "settings", settings,
                   "is-controlled-by-automation", automated, nullptr));
  // The view now holds the settings, so this reference is dropped.
  g_object_unref(settings);

  GtkWindow* gtk_window = make_window(config_.window);
  set_icon(gtk_window, config_.icon);
  gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(view));
  auto window =
      std::make_shared<WebWindow>(config_.window.label, gtk_window, view);
  // Lives as long as the process, like the window.
  auto* host = new BridgeHost{&router_, window};
  install_bridge(content, config_, host);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy),
                   nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed),
                   window.get());
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press),
                   window.get());
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_release),
                   window.get());
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion),
                   window.get());
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy), window.get());
  recover_web_process(window);
  // Attached before the first load so the violation recorder is injected at the start of the first
  // page; the probe acts only when its variable is set.
  if (automated) attach_automation(context, view, content);
  attach_probe(view);

  // Loaded only after decide-policy is connected, so even the first navigation is checked.
  webkit_web_view_load_uri(view, std::string(kAppRootUri).c_str());
  gtk_widget_show_all(GTK_WIDGET(gtk_window));
  gtk_window_present(gtk_window);
  present_on_activation(gtk_window);
  // Blocks until the window is destroyed or the view closes; run() then returns 0 whatever
  // happened.
  gtk_main();
  return 0;
}

}  // namespace vantrel::shell
