#include "bridge_host.hpp"

#include <optional>
#include <string>
#include <utility>

#include "automation.hpp"
#include "main_thread.hpp"
#include "message.hpp"
#include "origin.hpp"

namespace vantrel::shell {
namespace {

// The page's pending promise. WebKit objects may only be touched on the main
// thread, so the last release of these references is sent there too.
struct ReplyTarget {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

std::shared_ptr<ReplyTarget> hold_reply(WebKitScriptMessageReply* reply,
                                        JSCContext* context) {
  auto* target = new ReplyTarget{webkit_script_message_reply_ref(reply),
                                 JSC_CONTEXT(g_object_ref(context))};
  return std::shared_ptr<ReplyTarget>(target, [](ReplyTarget* t) {
    run_on_main([t] {
      webkit_script_message_reply_unref(t->reply);
      g_object_unref(t->context);
      delete t;
    });
  });
}

Reply::Sink sink_for(std::shared_ptr<ReplyTarget> target) {
  return [target = std::move(target)](bool resolved, std::string text) {
    run_on_main([target, envelope = reply_envelope(resolved, text)] {
      JSCValue* value = jsc_value_new_string(target->context, envelope.c_str());
      webkit_script_message_reply_return_value(target->reply, value);
      g_object_unref(value);
    });
  };
}

// The string's length in UTF-16 units, or none when it is not a string.
std::optional<double> string_length(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  JSCValue* length = jsc_value_object_get_property(value, "length");
  if (!length) return std::nullopt;
  std::optional<double> units;
  if (jsc_value_is_number(length)) units = jsc_value_to_double(length);
  g_object_unref(length);
  return units;
}

// The string's UTF-8 with its length, NULs and all.
std::string copy_string(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", data ? size : 0);
  g_bytes_unref(bytes);
  note_page_text_copied(text.size());
  return text;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<BridgeHost*>(data);
  // A page of any other origin gets no answer at all.
  const char* uri = webkit_web_view_get_uri(host->window->view());
  if (!uri || !is_app_uri(uri)) return TRUE;
  Reply answer(sink_for(hold_reply(reply, jsc_value_get_context(value))));
  const std::optional<double> units = string_length(value);
  Result<PageMessage> message =
      units ? read_page_message(*units, [value] { return copy_string(value); })
            : Result<PageMessage>(Error{std::string(kMalformedMessageText)});
  if (!message.ok()) {
    answer.reject(message.message());
    return TRUE;
  }
  // Bound to the document that sent it: its channels end with that page.
  Invocation call{std::move(message->command), std::move(message->args),
                  std::move(answer), host->window->for_current_document()};
  host->router->route(call, host->window->label());
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* content,
                    const ShellConfig& config, BridgeHost* host) {
  // Injected only into pages of the app's origin, ahead of their scripts.
  const char* allow[] = {"vantrel://app/*", nullptr};
  for (const InjectedScript& script : config.injected_scripts) {
    WebKitUserScript* user_script = webkit_user_script_new(
        script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  std::string signal =
      "script-message-with-reply-received::" + std::string(kMessageHandlerName);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), host);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kMessageHandlerName).c_str(), nullptr);
}

}  // namespace vantrel::shell
