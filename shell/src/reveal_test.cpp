/*
 * Tests reveal_paths against a private session bus from GTestDBus. One test registers a fake
 * FileManager1 object that records the URIs ShowItems receives and owns the bus name, then checks
 * that only absolute paths are sent, percent-encoded, and that the fallback stays unused. The
 * other has no file manager on the bus, so the call fails and the opener gets the first path's
 * parent folder. Both drive the default main context by hand through spin_until, since
 * reveal_paths only starts asynchronous work.
 */
#include "reveal.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::shell {
namespace {

// Introspection data for the ShowItems method alone, matching the (ass) arguments that
// reveal_paths sends.
constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startupId' direction='in'/></method>"
    "</interface></node>";

// A private session bus for the test process.
struct RevealFixture : ::testing::Test {
  GTestDBus* bus = nullptr;
  GMainContext* context = g_main_context_default();

  void SetUp() override {
    // g_test_dbus_up starts a bus and sets the session bus address to it, so the code under test
    // reaches this bus and not the user's.
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
  }
  void TearDown() override {
    g_test_dbus_down(bus);
    g_object_unref(bus);
  }

  // Turns the loop until `done` holds or about ten seconds pass.
  template <class Done>
  bool spin_until(Done done) {
    // 1000 rounds of draining pending events and sleeping 10 ms give the ceiling of about ten
    // seconds; done() is checked once more at the end so a success in the last round still counts.
    for (int i = 0; i < 1000 && !done(); ++i) {
      while (g_main_context_iteration(context, FALSE)) {
      }
      g_usleep(10000);
    }
    return done();
  }
};

struct FakeFileManager {
  std::optional<std::vector<std::string>> shown;
};

void on_call(GDBusConnection*, const char*, const char*, const char*,
             const char* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer data) {
  auto* fm = static_cast<FakeFileManager*>(data);
  if (std::string(method) == "ShowItems") {
    GVariantIter* iter = nullptr;
    const char* startup = nullptr;
    // "&s" borrows the startup id without copying it. Storing the collected URIs into `shown` is
    // the signal the test waits for.
    g_variant_get(params, "(as&s)", &iter, &startup);
    std::vector<std::string> uris;
    const char* uri = nullptr;
    while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
    g_variant_iter_free(iter);
    fm->shown = uris;
  }
  // Replies with no value, so the caller's call succeeds and no fallback runs.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

TEST_F(RevealFixture, AsksTheFileManagerToShowTheItems) {
  GDBusConnection* conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(conn, nullptr);
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
  FakeFileManager fm;
  GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
  ASSERT_NE(g_dbus_connection_register_object(
                conn, "/org/freedesktop/FileManager1", info->interfaces[0],
                &vtable, &fm, nullptr, nullptr),
            0u);
  bool owned = false;
  // The name-acquired callback sets `owned`; the test waits for it so that ShowItems is not called
  // before the name is on the bus.
  g_bus_own_name_on_connection(
      conn, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
      },
      nullptr, &owned, nullptr);
  ASSERT_TRUE(spin_until([&] { return owned; }));

  std::vector<std::string> opened;
  // "relative/path" is dropped, and the space in the first path is percent-encoded in its URI.
  reveal_paths({"/srv/a b/node_modules", "relative/path", "/srv/c"},
               [&](const std::string& uri) { opened.push_back(uri); });
  ASSERT_TRUE(spin_until([&] { return fm.shown.has_value(); }));
  EXPECT_EQ(*fm.shown, (std::vector<std::string>{
                           "file:///srv/a%20b/node_modules", "file:///srv/c"}));
  EXPECT_TRUE(opened.empty());
  g_dbus_node_info_unref(info);
  g_object_unref(conn);
}

TEST_F(RevealFixture, WithoutAFileManagerOpensTheParentFolder) {
  char tmpl[] = "/tmp/vantrel-reveal-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string folder = tmpl;
  std::vector<std::string> opened;
  // The target does not exist, but its parent, a fresh temporary folder, does. The fallback looks
  // at the first path only.
  reveal_paths({folder + "/target", "/srv/other"},
               [&](const std::string& uri) { opened.push_back(uri); });
  ASSERT_TRUE(spin_until([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<std::string>{"file://" + folder});
  rmdir(tmpl);
}

}  // namespace
}  // namespace vantrel::shell
