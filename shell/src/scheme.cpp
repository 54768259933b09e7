/*
 * Serves the embedded web files under the app's scheme. WebKit calls answer_request for each
 * request. It serves only addresses that pass is_app_uri, looks up the path through
 * serve_app_path, and passes the result to adjust_served_file. It answers with the body, the
 * content type and, when a policy is set, a Content-Security-Policy header; any other address, or
 * a path with no answer, finishes with a not-found error.
 */
#include "scheme.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "automation.hpp"
#include "origin.hpp"
#include "shell_config.hpp"

namespace vantrel::shell {
namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<ServedFile> file;
  if (uri && is_app_uri(uri)) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A null path is treated as empty, which serve_app_path resolves like any other request path.
    file = serve_app_path(path ? path : "");
    if (file) adjust_served_file(*file);
  }
  if (!file) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize size = file->body.size();
  // The body is duplicated into GBytes, so the stream reads its own copy rather than `file`, which
  // ends at return; the response length is the body size.
  GBytes* bytes = g_bytes_new_take(g_memdup2(file->body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response,
                                              file->content_type.c_str());
  // The content type goes both through the response setter and into the header set that replaces
  // the response's headers.
  SoupMessageHeaders* headers =
      soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type",
                              file->content_type.c_str());
  if (file->policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                file->policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

// resolve_served_path maps the request to a table path; when that path has no embedded file, there
// is no answer. Only answers whose path ends in ".html" carry a policy, taken from policy_for.
std::optional<ServedFile> serve_app_path(std::string_view request_path) {
  ServedFile file;
  file.path = resolve_served_path(request_path);
  std::optional<std::string> body = lookup_embedded_file(file.path);
  if (!body) return std::nullopt;
  file.body = std::move(*body);
  file.content_type = std::string(content_type_for(file.path));
  if (file.path.ends_with(".html")) file.policy = policy_for(file.path);
  return file;
}

// Registers with no user data and no destroy notify, since answer_request keeps no state of its
// own.
void register_app_scheme(WebKitWebContext* context) {
  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(),
                                         answer_request, nullptr, nullptr);
  WebKitSecurityManager* security =
      webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              scheme.c_str());
}

}  // namespace vantrel::shell
