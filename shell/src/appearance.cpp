/*
 * Makes GTK's prefer-dark setting follow the desktop's color-scheme, as read from the freedesktop
 * settings portal. follow_desktop_appearance saves GTK's current value in a heap Follower, then
 * gets the session bus asynchronously. on_bus subscribes to SettingChanged and then sends ReadOne;
 * on_read_one retries with Read when the portal does not know ReadOne. scheme_from_reply parses
 * replies and scheme_from_change parses signals, and both unwrap nested variants through
 * scheme_from_value. Every callback shares the same Follower pointer, and apply writes GTK's
 * setting only when the value differs.
 */
#include "appearance.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

namespace vantrel::shell {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

// Lives as long as the process, like the window whose theme it sets.
struct Follower {
  // GTK's default settings object, borrowed without taking a reference of its own.
  GtkSettings* settings;
  // GTK's prefer-dark value captured before any portal value is applied, so that a later "no
  // preference" can return to it.
  bool gtk_default;
};

// Strips any number of nested variant layers (Read's reply has one more than ReadOne's), then maps
// a uint32 or int32; any other type gives empty. The extra ref up front balances the unrefs in the
// loop and at the end, so the caller's reference is left untouched.
std::optional<ColorScheme> scheme_from_value(GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<ColorScheme> scheme;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    scheme = color_scheme_from(g_variant_get_uint32(inner));
  } else if (g_variant_is_of_type(inner, G_VARIANT_TYPE_INT32)) {
    gint32 number = g_variant_get_int32(inner);
    // A negative number is clamped to 0 and so means no preference; 1 and 2 keep their meaning in
    // either integer type.
    scheme = color_scheme_from(number < 0 ? 0 : static_cast<uint32_t>(number));
  }
  g_variant_unref(inner);
  return scheme;
}

// A dark or light scheme overrides GTK. No preference restores the value saved at startup, not the
// current one, so going dark and then back to no preference returns GTK to its original setting.
void apply(Follower& follower, ColorScheme scheme) {
  gboolean now = FALSE;
  g_object_get(follower.settings, kPreferDark, &now, nullptr);
  const bool wanted = prefer_dark(scheme, follower.gtk_default);
  // Setting GTK's theme reloads its styles: only when it changes.
  if (static_cast<bool>(now) != wanted) {
    g_object_set(follower.settings, kPreferDark, wanted ? TRUE : FALSE,
                 nullptr);
  }
}

// The subscription already matches the appearance namespace as the first argument.
// scheme_from_change still checks the key, so other appearance settings are ignored.
void on_setting_changed(GDBusConnection*, const char*, const char*, const char*,
                        const char*, GVariant* parameters, gpointer data) {
  if (auto scheme = scheme_from_change(parameters)) {
    apply(*static_cast<Follower*>(data), *scheme);
  }
}

// Takes ownership of reply and always unrefs it, whether or not it held a usable scheme.
void apply_reply(Follower& follower, GVariant* reply) {
  if (auto scheme = scheme_from_reply(reply)) apply(follower, *scheme);
  g_variant_unref(reply);
}

// Completion of the fallback Read call; unlike on_read_one, nothing further is tried after a
// failure.
void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // No portal, or no such setting: GTK's own setting stays.
  if (!reply) {
    g_error_free(error);
    return;
  }
  apply_reply(*static_cast<Follower*>(data), reply);
}

// Asynchronous call with the default timeout (-1). Because the reply type is fixed to (v), a reply
// of any other shape fails the call instead of reaching the parser.
void read_setting(GDBusConnection* bus, const char* method,
                  GAsyncReadyCallback done, Follower* follower) {
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface,
                         method, g_variant_new("(ss)", kNamespace, kKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, done, follower);
}

// Portals before version 2 have only "Read".
void on_read_one(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = G_DBUS_CONNECTION(source);
  GVariant* reply = g_dbus_connection_call_finish(bus, result, &error);
  if (!reply) {
    // Only an unknown-method error marks an older portal worth retrying with Read; any other error
    // ends the attempt here.
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      read_setting(bus, "Read", on_read, static_cast<Follower*>(data));
    }
    g_error_free(error);
    return;
  }
  apply_reply(*static_cast<Follower*>(data), reply);
}

// Without a session bus, nothing is followed and GTK keeps its own setting.
void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* follower = static_cast<Follower*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_error_free(error);
    return;
  }
  // Subscribed before the read is sent, so no change falls between them.
  g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface,
                                     "SettingChanged", kPortalPath, kNamespace,
                                     G_DBUS_SIGNAL_FLAGS_NONE,
                                     on_setting_changed, follower, nullptr);
  // ReadOne is tried first; its callback falls back to Read.
  read_setting(bus, "ReadOne", on_read_one, follower);
}

}  // namespace

// Only 1 and 2 carry a preference; 0 and every other number, such as 3 or 99, map to
// kNoPreference.
ColorScheme color_scheme_from(uint32_t value) {
  switch (value) {
    case 1:
      return ColorScheme::kPreferDark;
    case 2:
      return ColorScheme::kPreferLight;
    default:
      return ColorScheme::kNoPreference;
  }
}

bool prefer_dark(ColorScheme scheme, bool gtk_default) {
  switch (scheme) {
    case ColorScheme::kPreferDark:
      return true;
    case ColorScheme::kPreferLight:
      return false;
    case ColorScheme::kNoPreference:
      break;
  }
  return gtk_default;
}

// Accepts only a one-element tuple holding a variant. The child may be nested further, so both
// reply forms end up in scheme_from_value.
std::optional<ColorScheme> scheme_from_reply(GVariant* reply) {
  if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) {
    return std::nullopt;
  }
  GVariant* value = g_variant_get_child_value(reply, 0);
  std::optional<ColorScheme> scheme = scheme_from_value(value);
  g_variant_unref(value);
  return scheme;
}

std::optional<ColorScheme> scheme_from_change(GVariant* parameters) {
  if (!parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
    return std::nullopt;
  }
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The &s strings are borrowed from parameters and valid only while it lives; the v is a new
  // reference, released below.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  std::optional<ColorScheme> scheme;
  if (std::strcmp(name_space, kNamespace) == 0 && std::strcmp(key, kKey) == 0) {
    scheme = scheme_from_value(value);
  }
  g_variant_unref(value);
  return scheme;
}

// Does nothing when GTK has no default settings object; otherwise the fallback is captured before
// any portal answer can change it.
void follow_desktop_appearance() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gboolean gtk_default = FALSE;
  g_object_get(settings, kPreferDark, &gtk_default, nullptr);
  auto* follower = new Follower{settings, static_cast<bool>(gtk_default)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, follower);
}

}  // namespace vantrel::shell
