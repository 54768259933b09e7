#include "origin.hpp"

#include <glib.h>

#include <string>

namespace vantrel::shell {
namespace {

// The authority exactly as written. GLib's parser decodes "%61pp" to "app",
// but WebKit keeps such a host as it is: another origin.
std::string_view written_authority(std::string_view uri) {
  size_t start = uri.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view rest = uri.substr(start + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  // A NUL inside the text would let GLib see a shorter address than WebKit.
  if (uri.find('\0') != std::string_view::npos) return false;
  std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  // Hosts of non-special schemes are not case-folded by WebKit, so "APP"
  // would be another origin: the host must match exactly.
  bool ok = scheme && g_ascii_strcasecmp(scheme, "vantrel") == 0 && host &&
            std::string_view(host) == kAppHost &&
            written_authority(uri) == kAppHost &&
            g_uri_get_userinfo(parsed) == nullptr &&
            g_uri_get_port(parsed) == -1;
  g_uri_unref(parsed);
  return ok;
}

}  // namespace vantrel::shell
