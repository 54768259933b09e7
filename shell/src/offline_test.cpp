#include "offline.hpp"

#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace vantrel::shell {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// connect() or bind() on a fresh socket: 0 or the errno.
int try_socket(int port, bool connect_to) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  sockaddr_in address = loopback(port);
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);
  const int rc = connect_to ? connect(fd, raw, sizeof address)
                            : bind(fd, raw, sizeof address);
  const int err = rc == 0 ? 0 : errno;
  close(fd);
  return err;
}

TEST(ShellOffline, TheProxyRefusesEveryConnectionAndKeepsItsPort) {
  Result<std::string> uri = nowhere_proxy_uri();
  ASSERT_TRUE(uri.ok()) << uri.message();
  const std::string prefix = "http://127.0.0.1:";
  ASSERT_EQ(uri->rfind(prefix, 0), 0u) << *uri;
  const int port = std::stoi(uri->substr(prefix.size()));
  ASSERT_GT(port, 0);
  // Nothing accepts there, and nothing else can start to.
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(try_socket(port, true), ECONNREFUSED) << attempt;
  }
  EXPECT_EQ(try_socket(port, false), EADDRINUSE);
  // One port for the whole process.
  EXPECT_EQ(nowhere_proxy_uri().value(), *uri);
}

// The hints are turned off by this feature's name: a WebKitGTK that renamed
// it, or a name mistyped there, would leave them on without a word. (The
// window test checks that they are off.)
TEST(ShellOffline, ThisWebKitHasTheDnsPrefetchFeature) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    found =
        found || webkit_feature_get_identifier(feature) == kDnsPrefetchFeature;
  }
  webkit_feature_list_unref(features);
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vantrel::shell
