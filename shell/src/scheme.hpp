// The app's own URI scheme, which serves the embedded web files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace vantrel::shell {

struct ServedFile {
  std::string path;  // the table path that answered
  std::string body;
  std::string content_type;
  std::optional<std::string> policy;  // set for every HTML answer
};

// The answer for a request path under the serving rule. None only when not
// even the page is in the table.
std::optional<ServedFile> serve_app_path(std::string_view request_path);

// Registers the scheme on `context` and marks it secure (so its pages are
// secure contexts) and CORS-enabled (module scripts load in CORS mode).
void register_app_scheme(WebKitWebContext* context);

}  // namespace vantrel::shell
