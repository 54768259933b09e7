// The app's own origin. The bridge answers only pages served from it, and the
// web view navigates nowhere else.
#pragma once

#include <string_view>

namespace vantrel::shell {

inline constexpr std::string_view kAppScheme = "vantrel";
inline constexpr std::string_view kAppHost = "app";
// The root address of the window's page.
inline constexpr std::string_view kAppRootUri = "vantrel://app/";

// True when `uri` is an address of the app's origin: scheme "vantrel", host
// exactly "app", no user information and no port.
bool is_app_uri(std::string_view uri);

}  // namespace vantrel::shell
