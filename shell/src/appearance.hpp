// The window follows the desktop's light or dark preference. WebKit derives
// the page's prefers-color-scheme from GTK's theme, so the preference is
// handed to GTK's "gtk-application-prefer-dark-theme".
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>

namespace vantrel::shell {

// The freedesktop appearance setting "color-scheme".
enum class ColorScheme { kNoPreference, kPreferDark, kPreferLight };

// The setting's number as the desktop sends it; unknown values mean no
// preference, as the setting's definition asks.
ColorScheme color_scheme_from(uint32_t value);

// Whether GTK should prefer its dark variant under `scheme`; with no
// preference GTK keeps its own setting, `gtk_default`.
bool prefer_dark(ColorScheme scheme, bool gtk_default);

// The scheme in a settings reply: "ReadOne" answers (v), the older "Read"
// (v) holding one more variant. Empty when the reply holds no number.
std::optional<ColorScheme> scheme_from_reply(GVariant* reply);

// The scheme in a "SettingChanged" signal's (ssv), when it names the
// appearance color-scheme; empty for every other setting.
std::optional<ColorScheme> scheme_from_change(GVariant* parameters);

// Main thread, once, after GTK has started. Reads the desktop's settings
// portal on the session bus without waiting for it and follows its changes;
// without a portal GTK's own setting stays.
void follow_desktop_appearance();

}  // namespace vantrel::shell
