#include "web_process.hpp"

#include <string>
#include <utility>

#include "origin.hpp"

namespace vantrel::shell {
namespace {

struct Recovery {
  std::shared_ptr<WebWindow> window;
  ReloadGuard guard;
};

gboolean reload(gpointer view) {
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           std::string(kAppRootUri).c_str());
  return G_SOURCE_REMOVE;
}

GtkWidget* label(const char* markup) {
  GtkWidget* widget = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(widget), markup);
  gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
  gtk_label_set_justify(GTK_LABEL(widget), GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars(GTK_LABEL(widget), 60);
  return widget;
}

// The page is gone for good: the window shows why, and a Quit button that
// closes it (and so ends the program, as closing the window does).
void show_stopped(WebWindow& window) {
  GtkWindow* gtk_window = window.gtk_window();
  GtkWidget* view = GTK_WIDGET(window.view());
  // Out of the window but never freed: the shell keeps its pointer.
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(gtk_window), view);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(box), 24);
  gtk_container_add(GTK_CONTAINER(box),
                    label("<span size=\"large\" weight=\"bold\">Vantrel's "
                          "page stopped working</span>"));
  gtk_container_add(GTK_CONTAINER(box),
                    label("Its process ended again right after it was "
                          "reloaded, so Vantrel stops reloading it. Quit "
                          "Vantrel and start it again."));
  GtkWidget* quit = gtk_button_new_with_mnemonic("_Quit");
  gtk_widget_set_halign(quit, GTK_ALIGN_CENTER);
  g_signal_connect_swapped(quit, "clicked", G_CALLBACK(gtk_widget_destroy),
                           gtk_window);
  gtk_container_add(GTK_CONTAINER(box), quit);
  gtk_container_add(GTK_CONTAINER(gtk_window), box);
  gtk_widget_show_all(box);
  gtk_widget_grab_focus(quit);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                   gpointer data) {
  auto* recovery = static_cast<Recovery*>(data);
  // What a running task still sends belonged to the page that died.
  recovery->window->note_process_ended();
  if (recovery->guard.reload_after_end(ReloadGuard::Clock::now())) {
    // From the main loop, once WebKit is done reporting the end.
    g_idle_add(reload, view);
  } else {
    show_stopped(*recovery->window);
  }
}

}  // namespace

bool ReloadGuard::reload_after_end(Clock::time_point now) {
  const bool again_at_once = last_end_ && now - *last_end_ < kAtOnce;
  last_end_ = now;
  return !again_at_once;
}

void recover_web_process(std::shared_ptr<WebWindow> window) {
  WebKitWebView* view = window->view();
  // Lives as long as the process, like the window.
  auto* recovery = new Recovery{std::move(window), {}};
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated),
                   recovery);
}

}  // namespace vantrel::shell
