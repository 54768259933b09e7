// The web view's network session, kept off the network. The page comes from
// the app's own scheme and needs no connection, yet WebKit opens some on its
// own (a preconnect hint, a link clicked before its navigation is refused):
// every connection is sent to a proxy that goes nowhere.
#pragma once

#include <string>
#include <string_view>

#include "lib/error.hpp"

typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;
typedef struct _WebKitSettings WebKitSettings;

namespace vantrel::shell {

// The proxy's address, "http://127.0.0.1:<port>": a loopback port this
// process holds bound for its whole life and never listens on, so the system
// refuses each connection at once and no other program can take the port.
// Made on the first call; later calls give the same address.
Result<std::string> nowhere_proxy_uri();

// Sends every connection of `data`'s session, whatever its host, to that
// proxy. Fails only when the port could not be reserved.
Status keep_offline(WebKitWebsiteDataManager* data);

// WebKitGTK's feature behind <link rel="dns-prefetch">.
inline constexpr std::string_view kDnsPrefetchFeature = "LinkDNSPrefetch";

// Turns off the page's <link rel="dns-prefetch"> hints. The network process
// resolves such a host name itself, past the proxy, whatever the older
// "enable-dns-prefetching" setting says.
void keep_hints_offline(WebKitSettings* settings);

}  // namespace vantrel::shell
