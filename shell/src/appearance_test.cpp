/*
 * Tests the appearance parsing and mapping functions without a bus or portal: the number-to-scheme
 * mapping combined with GTK's default, both reply forms, and the filtering of SettingChanged
 * parameters. Each test builds its values with g_variant_new and sinks them, so it owns and frees
 * every value it passes in.
 */
#include "appearance.hpp"

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

TEST(ShellAppearance, MapsTheDesktopNumberAndGtkDefault) {
  struct Case {
    uint32_t value;
    bool gtk_default;
    bool dark;
  };
  // Each row gives the desktop number, GTK's own setting and the expected result. For example, {0,
  // true, true} keeps GTK's true under no preference, while {2, true, false} shows light
  // overriding it.
  constexpr Case kCases[] = {
      {0, false, false}, {0, true, true},    // no preference: GTK's own
      {1, false, true},  {1, true, true},    // prefer dark
      {2, false, false}, {2, true, false},   // prefer light
      {3, true, true},   {99, false, false}  // unknown: no preference
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(prefer_dark(color_scheme_from(c.value), c.gtk_default), c.dark)
        << c.value << " " << c.gtk_default;
  }
}

// Takes the floating value and frees it after reading.
std::optional<ColorScheme> reply_of(GVariant* value) {
  // Needed because scheme_from_reply only borrows its argument.
  GVariant* reply = g_variant_ref_sink(value);
  std::optional<ColorScheme> scheme = scheme_from_reply(reply);
  g_variant_unref(reply);
  return scheme;
}

TEST(ShellAppearance, ReadsBothReplyForms) {
  // ReadOne: (v) holding the number.
  EXPECT_EQ(reply_of(g_variant_new("(v)", g_variant_new_uint32(1))),
            ColorScheme::kPreferDark);
  // Read, before portal version 2: one more variant around it.
  EXPECT_EQ(reply_of(g_variant_new(
                "(v)", g_variant_new_variant(g_variant_new_uint32(2)))),
            ColorScheme::kPreferLight);
  // A signed number is accepted as well as an unsigned one.
  EXPECT_EQ(reply_of(g_variant_new("(v)", g_variant_new_int32(1))),
            ColorScheme::kPreferDark);
  // A negative int32 clamps to 0, no preference, instead of giving empty.
  EXPECT_EQ(reply_of(g_variant_new("(v)", g_variant_new_int32(-1))),
            ColorScheme::kNoPreference);
  // Not a number, or not a reply at all.
  EXPECT_EQ(reply_of(g_variant_new("(v)", g_variant_new_string("dark"))),
            std::nullopt);
  // A tuple whose element is a bare uint32, not a variant, fails the (v) type check.
  EXPECT_EQ(reply_of(g_variant_new("(u)", 1u)), std::nullopt);
  EXPECT_EQ(scheme_from_reply(nullptr), std::nullopt);
}

TEST(ShellAppearance, FollowsOnlyTheColorSchemeChange) {
  constexpr const char* kAppearance = "org.freedesktop.appearance";
  struct Case {
    const char* name_space;
    const char* key;
    // A factory, so that each case builds a fresh floating value for the "(ssv)" constructor to
    // consume.
    GVariant* (*value)();
    std::optional<ColorScheme> scheme;
  };
  const Case kCases[] = {
      {kAppearance, "color-scheme", [] { return g_variant_new_uint32(1); },
       ColorScheme::kPreferDark},
      {kAppearance, "color-scheme", [] { return g_variant_new_uint32(0); },
       ColorScheme::kNoPreference},
      {kAppearance, "accent-color", [] { return g_variant_new_uint32(1); },
       std::nullopt},
      {"org.gnome.desktop.interface", "color-scheme",
       [] { return g_variant_new_uint32(1); }, std::nullopt},
      {kAppearance, "color-scheme", [] { return g_variant_new_boolean(TRUE); },
       std::nullopt},
  };
  for (const Case& c : kCases) {
    // Sunk so the loop owns the tuple and can free it after the check.
    GVariant* params = g_variant_ref_sink(
        g_variant_new("(ssv)", c.name_space, c.key, c.value()));
    EXPECT_EQ(scheme_from_change(params), c.scheme)
        << c.name_space << " " << c.key;
    g_variant_unref(params);
  }
  // A tuple of the wrong shape gives empty before any string is read from it.
  GVariant* wrong = g_variant_ref_sink(g_variant_new("(ss)", "a", "b"));
  EXPECT_EQ(scheme_from_change(wrong), std::nullopt);
  g_variant_unref(wrong);
}

}  // namespace
}  // namespace vantrel::shell
