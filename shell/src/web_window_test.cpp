#include "web_window.hpp"

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

TEST(ShellWebWindow, DeliveryArgumentsAreOwnedValues) {
  const std::string payload = R"({"index":0,"message":"'); alert(1); ('"})";
  GVariant* args = delivery_arguments(7, payload);
  // Not floating: WebKit borrows the arguments, so the shell must own them
  // to free them.
  EXPECT_FALSE(g_variant_is_floating(args));
  guint32 id = 0;
  const char* text = nullptr;
  EXPECT_TRUE(g_variant_lookup(args, "id", "u", &id));
  EXPECT_TRUE(g_variant_lookup(args, "payload", "&s", &text));
  EXPECT_EQ(id, 7u);
  // The payload travels as a value, byte for byte, never as script text.
  EXPECT_STREQ(text, payload.c_str());
  g_variant_unref(args);
}

TEST(ShellDocumentClock, AReloadEndsTheDocumentAtItsStart) {
  DocumentClock clock;
  clock.note(WEBKIT_LOAD_STARTED);
  clock.note(WEBKIT_LOAD_COMMITTED);
  const uint64_t page = clock.current();
  // The rest of the page's own load keeps it.
  clock.note(WEBKIT_LOAD_FINISHED);
  EXPECT_TRUE(clock.is_current(page));
  // A reload: from its start on, the old page's deliveries are dropped,
  // and so are those of calls made while it was still showing.
  clock.note(WEBKIT_LOAD_STARTED);
  EXPECT_FALSE(clock.is_current(page));
  const uint64_t leaving = clock.current();
  clock.note(WEBKIT_LOAD_REDIRECTED);
  EXPECT_TRUE(clock.is_current(leaving));
  clock.note(WEBKIT_LOAD_COMMITTED);
  EXPECT_FALSE(clock.is_current(leaving));
  EXPECT_FALSE(clock.is_current(page));
  EXPECT_TRUE(clock.is_current(clock.current()));
  // The web process ended: nothing more goes to the document it held.
  const uint64_t dead = clock.current();
  clock.end();
  EXPECT_FALSE(clock.is_current(dead));
}

constexpr auto kButton1 = GDK_BUTTON1_MASK;
constexpr int kThreshold = 8;

TEST(ShellDragGesture, MovesOnTheFirstMotionBeyondTheThreshold) {
  DragGesture drag;
  drag.press(1, 100, 100);
  // Nothing starts before the page asks, however far the pointer goes.
  EXPECT_EQ(drag.motion(300, 300, kButton1, kThreshold), std::nullopt);
  EXPECT_TRUE(drag.arm());
  // Within the threshold on both axes: still a click, maybe a double one.
  EXPECT_EQ(drag.motion(108, 92, kButton1, kThreshold), std::nullopt);
  EXPECT_EQ(drag.motion(109, 100, kButton1, kThreshold), 1u);
  // Once: the window manager has the pointer now.
  EXPECT_EQ(drag.motion(150, 150, kButton1, kThreshold), std::nullopt);
  EXPECT_FALSE(drag.arm());
}

TEST(ShellDragGesture, AReleaseOrAnotherPressDisarms) {
  DragGesture drag;
  // The page's request after the release (a quick click) finds no press.
  drag.press(1, 0, 0);
  drag.release();
  EXPECT_FALSE(drag.arm());
  EXPECT_EQ(drag.motion(50, 0, kButton1, kThreshold), std::nullopt);

  // A double click: each press needs its own request.
  drag.press(1, 0, 0);
  EXPECT_TRUE(drag.arm());
  drag.release();
  drag.press(1, 0, 0);
  EXPECT_EQ(drag.motion(0, 50, kButton1, kThreshold), std::nullopt);

  // A release the view never saw: the button is no longer held.
  drag.press(1, 0, 0);
  EXPECT_TRUE(drag.arm());
  EXPECT_EQ(drag.motion(50, 0, GdkModifierType(0), kThreshold), std::nullopt);
  EXPECT_EQ(drag.motion(60, 0, kButton1, kThreshold), std::nullopt);
}

TEST(ShellDragGesture, MovesWithTheButtonThatPressed) {
  DragGesture drag;
  drag.press(3, 10, 10);
  EXPECT_TRUE(drag.arm());
  // Button 1 held is not the pressing button 3.
  EXPECT_EQ(drag.motion(40, 10, kButton1, kThreshold), std::nullopt);
  drag.press(3, 10, 10);
  EXPECT_TRUE(drag.arm());
  EXPECT_EQ(drag.motion(-20, 10, GDK_BUTTON3_MASK, kThreshold), 3u);
  // A button without a mask of its own never moves the window.
  drag.press(8, 0, 0);
  EXPECT_TRUE(drag.arm());
  EXPECT_EQ(drag.motion(50, 0, GdkModifierType(~0u), kThreshold), std::nullopt);
}

}  // namespace
}  // namespace vantrel::shell
