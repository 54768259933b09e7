// A stand-in for the desktop's settings portal, for the window tests: owns
// org.freedesktop.portal.Desktop on the session bus and answers the
// appearance color-scheme.
//
// Usage: fake_portal [--old] SCHEME
//   --old   a portal before version 2, without ReadOne
// Prints "ready" once it owns the name; each number read from stdin becomes
// the scheme and is announced with SettingChanged. Ends with stdin.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The one setting this portal knows; Read and ReadOne of any other namespace and key pair get
// NotFound.
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

// State shared by every callback through its user-data pointer. scheme changes with each stdin
// line, and the loop ends on stdin's end or on losing the name.
struct Portal {
  bool old = false;
  guint32 scheme = 0;
  GDBusConnection* bus = nullptr;
  GMainLoop* loop = nullptr;
};

// GDBus refuses calls to methods the registered description does not list, so the old form answers
// ReadOne with an unknown-method error.
std::string introspection(bool old) {
  std::string xml =
      "<node><interface name='org.freedesktop.portal.Settings'>"
      "<method name='Read'><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='v' direction='out'/></method>"
      "<method name='ReadAll'><arg type='as' direction='in'/>"
      "<arg type='a{sa{sv}}' direction='out'/></method>"
      "<signal name='SettingChanged'><arg type='s'/><arg type='s'/>"
      "<arg type='v'/></signal>"
      "<property name='version' type='u' access='read'/>";
  if (!old) {
    xml +=
        "<method name='ReadOne'><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='v' direction='out'/>"
        "</method>";
  }
  return xml + "</interface></node>";
}

void on_call(GDBusConnection*, const char*, const char*, const char*,
             const char* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  // A new floating reference: each path below either hands it to a builder or variant constructor,
  // which sinks it, or sinks and drops it.
  GVariant* value = g_variant_new_uint32(portal->scheme);
  // ReadAll ignores the requested namespaces and always returns the single setting as {namespace:
  // {key: value}}.
  if (std::strcmp(method, "ReadAll") == 0) {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
    g_variant_builder_open(&all, G_VARIANT_TYPE("{sa{sv}}"));
    g_variant_builder_add(&all, "s", kNamespace);
    g_variant_builder_open(&all, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&all, "{sv}", kKey, value);
    g_variant_builder_close(&all);
    g_variant_builder_close(&all);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(a{sa{sv}})", &all));
    return;
  }
  const char* name_space = nullptr;
  const char* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  if (std::strcmp(name_space, kNamespace) != 0 || std::strcmp(key, kKey)) {
    // Nothing took the floating value on this path, so it is sunk and released here.
    g_variant_unref(g_variant_ref_sink(value));
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.portal.Error.NotFound",
        "Requested setting not found");
    return;
  }
  // "Read" wraps the value in one more variant.
  if (std::strcmp(method, "Read") == 0) value = g_variant_new_variant(value);
  // ReadOne returns the bare uint32 in (v); Read returns a variant holding a variant.
  g_dbus_method_invocation_return_value(invocation,
                                        g_variant_new("(v)", value));
}

// The only property declared is version: 1 for the old portal, whose description lacks ReadOne,
// and 2 otherwise.
GVariant* on_get(GDBusConnection*, const char*, const char*, const char*,
                 const char*, GError**, gpointer data) {
  return g_variant_new_uint32(static_cast<Portal*>(data)->old ? 1 : 2);
}

// Reads one line per wake-up. A line that is not a number sets the scheme to 0, which is what
// strtoul returns then.
gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  char* line = nullptr;
  GIOStatus status =
      g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr);
  // Returning FALSE removes the watch, so it does not fire again after the loop quits.
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    g_main_loop_quit(portal->loop);
    return FALSE;
  }
  if (line) {
    portal->scheme = static_cast<guint32>(std::strtoul(line, nullptr, 10));
    g_free(line);
    g_dbus_connection_emit_signal(
        portal->bus, nullptr, kPath, kInterface, "SettingChanged",
        g_variant_new("(ssv)", kNamespace, kKey,
                      g_variant_new_uint32(portal->scheme)),
        nullptr);
    // Flushing before printing "changed" means a reader of stdout knows the signal has already
    // left.
    g_dbus_connection_flush_sync(portal->bus, nullptr, nullptr);
    std::printf("changed %u\n", portal->scheme);
    std::fflush(stdout);
  }
  return TRUE;
}

void on_acquired(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

// With DO_NOT_QUEUE this fires at once if another owner holds the name, instead of waiting in
// line.
void on_lost(GDBusConnection*, const char*, gpointer data) {
  std::fprintf(stderr, "fake_portal: the portal's name is taken\n");
  g_main_loop_quit(static_cast<Portal*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
  Portal portal;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--old") == 0) {
    portal.old = true;
    ++arg;
  }
  // Exactly one argument must remain after the optional --old: "--old 1" passes, while "1 2" or a
  // missing scheme exits with status 2.
  if (arg != argc - 1) {
    std::fprintf(stderr, "usage: fake_portal [--old] SCHEME\n");
    return 2;
  }
  portal.scheme = static_cast<guint32>(std::strtoul(argv[arg], nullptr, 10));
  GError* error = nullptr;
  portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!portal.bus) {
    std::fprintf(stderr, "fake_portal: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node =
      g_dbus_node_info_new_for_xml(introspection(portal.old).c_str(), nullptr);
  // No set_property handler, so the version property is read-only.
  const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  g_dbus_connection_register_object(portal.bus, kPath, node->interfaces[0],
                                    &vtable, &portal, nullptr, nullptr);
  portal.loop = g_main_loop_new(nullptr, FALSE);
  GIOChannel* input = g_io_channel_unix_new(0);
  // HUP is watched too, so a closed stdin wakes on_input, which sees EOF and quits.
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), on_input, &portal);
  // The name is taken only after the object is registered, so "ready" and any client that sees the
  // name find the interface already there.
  g_bus_own_name_on_connection(portal.bus, "org.freedesktop.portal.Desktop",
                               G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_acquired,
                               on_lost, &portal, nullptr);
  g_main_loop_run(portal.loop);
  return 0;
}
