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

void DocumentClock::note(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
    ++current_;
  }
}

std::shared_ptr<ShellWindow> WebWindow::for_current_document() {
  return std::make_shared<DocumentWindow>(shared_from_this(),
                                          documents_.current());
}

bool WebWindow::post(uint64_t document, uint32_t callback_id,
                     std::string json) {
  if (closed_.load(std::memory_order_acquire)) return false;
  // A GVariant text must be UTF-8; the payload is JSON, so it always is.
  if (!g_utf8_validate(json.data(), static_cast<gssize>(json.size()),
                       nullptr)) {
    return false;
  }
  // Queued even on the main thread, so payloads keep the order of posting.
  queue_on_main([this, document, callback_id, json = std::move(json)] {
    deliver(document, callback_id, json);
  });
  return true;
}

void WebWindow::deliver(uint64_t document, uint32_t callback_id,
                        const std::string& json) {
  if (closed_.load(std::memory_order_acquire)) return;
  if (!documents_.is_current(document)) return;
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

void DragGesture::press(guint button, double x, double y) {
  pressed_ = true;
  armed_ = false;
  button_ = button;
  x_ = x;
  y_ = y;
}

void DragGesture::release() { pressed_ = armed_ = false; }

bool DragGesture::arm() {
  armed_ = pressed_;
  return armed_;
}

std::optional<guint> DragGesture::motion(double x, double y,
                                         GdkModifierType state, int threshold) {
  if (!armed_) return std::nullopt;
  // Buttons 1 to 5 each have a mask; a release that never reached the view
  // shows as the button no longer held.
  const guint held = button_ >= 1 && button_ <= 5
                         ? (state & (GDK_BUTTON1_MASK << (button_ - 1)))
                         : 0;
  if (!held) {
    release();
    return std::nullopt;
  }
  if (std::fabs(x - x_) <= threshold && std::fabs(y - y_) <= threshold) {
    return std::nullopt;
  }
  // The window manager owns the pointer from here, release and all.
  release();
  return button_;
}

void WebWindow::note_press(const GdkEventButton& event) {
  drag_.press(event.button, event.x_root, event.y_root);
}

void WebWindow::note_release() { drag_.release(); }

bool WebWindow::note_motion(const GdkEventMotion& event) {
  gint threshold = 8;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(view_)),
               "gtk-dnd-drag-threshold", &threshold, nullptr);
  std::optional<guint> button =
      drag_.motion(event.x_root, event.y_root,
                   static_cast<GdkModifierType>(event.state), threshold);
  if (!button) return false;
  gtk_window_begin_move_drag(window_, static_cast<gint>(*button),
                             static_cast<gint>(std::lround(event.x_root)),
                             static_cast<gint>(std::lround(event.y_root)),
                             event.time);
  return true;
}

bool WebWindow::begin_drag() { return drag_.arm(); }

}  // namespace vantrel::shell
