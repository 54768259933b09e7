#include "instance.hpp"

#include <gio/gio.h>

#include "automation.hpp"

namespace vantrel::shell {
namespace {

// Both live as long as the process: the bus name goes with it.
GApplication* g_instance = nullptr;
GtkWindow* g_window = nullptr;

void on_activate(GApplication*, gpointer) {
  if (g_window) gtk_window_present(g_window);
}

}  // namespace

// A plain GApplication rather than a GtkApplication: registering the latter
// starts GTK, which needs the display, and a later start hands over to the
// running copy without one.
bool claim_instance(const std::string& app_id) {
  if (g_instance || !g_application_id_is_valid(app_id.c_str())) return true;
  const GApplicationFlags flags = single_instance_wanted()
                                      ? G_APPLICATION_DEFAULT_FLAGS
                                      : G_APPLICATION_NON_UNIQUE;
  g_instance = g_application_new(app_id.c_str(), flags);
  GError* error = nullptr;
  if (!g_application_register(g_instance, nullptr, &error)) {
    // The bus refused the name: run alone rather than not at all.
    g_error_free(error);
    return true;
  }
  if (!g_application_get_is_remote(g_instance)) {
    g_signal_connect(g_instance, "activate", G_CALLBACK(on_activate), nullptr);
    return true;
  }
  g_application_activate(g_instance);
  // The request is sent asynchronously: out on the bus before the exit.
  if (GDBusConnection* bus = g_application_get_dbus_connection(g_instance)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  return false;
}

void present_on_activation(GtkWindow* window) { g_window = window; }

}  // namespace vantrel::shell
