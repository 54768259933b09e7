/*
 * Points the web view's proxy at a loopback port that is bound but never listened on, and turns
 * off the DNS-prefetch feature, which resolves names outside the proxy. The port is reserved once
 * per process, and keep_offline reuses it for each data manager.
 */
#include "offline.hpp"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace vantrel::shell {
namespace {

Error port_failure(int err) {
  return Error{"Couldn't reserve the port that keeps the window offline: " +
               os_error_text(err)};
}

// Bound, never listening: a connection there is answered with a reset.
Result<std::string> reserve_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return port_failure(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, and getsockname then reads which one was bound.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // errno is saved first because close may overwrite it.
    const int err = errno;
    close(fd);
    return port_failure(err);
  }
  // The descriptor stays open until the process ends: it holds the port.
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

}  // namespace

Result<std::string> nowhere_proxy_uri() {
  // A static local reserves once and caches the result, a failure included, so a failed first
  // attempt is never retried.
  static const Result<std::string> uri = reserve_port();
  return uri;
}

Status keep_offline(WebKitWebsiteDataManager* data) {
  Result<std::string> uri = nowhere_proxy_uri();
  if (!uri.ok()) return uri.error();
  // No host is exempt, not even the loopback ones.
  const char* const no_exceptions[] = {nullptr};
  WebKitNetworkProxySettings* proxy =
      webkit_network_proxy_settings_new(uri->c_str(), no_exceptions);
  webkit_website_data_manager_set_network_proxy_settings(
      data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
  return Status::Ok();
}

void keep_hints_offline(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    // Compares the C string with the string_view by content, and turns off each feature whose
    // identifier matches.
    if (webkit_feature_get_identifier(feature) == kDnsPrefetchFeature) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace vantrel::shell
