#include "web_window.hpp"

#include <cmath>
#include <utility>

#include "main_thread.hpp"
#include "origin.hpp"

namespace vantrel::shell {
namespace {

// Arguments travel as values, never as script text.
constexpr const char* kDeliverBody =
    "const bridge = window.__VANTREL_IPC__;"
    "if (bridge) bridge.runCallback(id, JSON.parse(payload));";

}  // namespace

WebWindow::WebWindow(std::string label, GtkWindow* window, WebKitWebView* view)
    : label_(std::move(label)), window_(window), view_(view) {}

bool WebWindow::post(uint32_t callback_id, std::string json) {
  if (closed_.load(std::memory_order_acquire)) return false;
  // A GVariant text must be UTF-8; the payload is JSON, so it always is.
  if (!g_utf8_validate(json.data(), static_cast<gssize>(json.size()),
                       nullptr)) {
    return false;
  }
  // Queued even on the main thread, so payloads keep the order of posting.
  queue_on_main([this, callback_id, json = std::move(json)] {
    deliver(callback_id, json);
  });
  return true;
}

void WebWindow::deliver(uint32_t callback_id, const std::string& json) {
  if (closed_.load(std::memory_order_acquire)) return;
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri || !is_app_uri(uri)) return;
  GVariant* args = delivery_arguments(callback_id, json);
  webkit_web_view_call_async_javascript_function(view_, kDeliverBody, -1, args,
                                                 nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
  g_variant_unref(args);
}

GVariant* delivery_arguments(uint32_t callback_id, const std::string& json) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_uint32(callback_id));
  g_variant_builder_add(&args, "{sv}", "payload",
                        g_variant_new_string(json.c_str()));
  // WebKit only borrows the arguments and never sinks them: a floating
  // value passed straight in would leak with every payload.
  return g_variant_ref_sink(g_variant_builder_end(&args));
}

void WebWindow::note_press(const GdkEventButton& event) {
  pressed_ = true;
  press_button_ = event.button;
  press_x_ = static_cast<gint>(std::lround(event.x_root));
  press_y_ = static_cast<gint>(std::lround(event.y_root));
  press_time_ = event.time;
}

void WebWindow::note_release() { pressed_ = false; }

bool WebWindow::begin_drag() {
  if (!pressed_) return false;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_button_),
                             press_x_, press_y_, press_time_);
  return true;
}

}  // namespace vantrel::shell
