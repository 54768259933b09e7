// The one window: a GTK window holding the web view, as the commands see it
// (ShellWindow) and as the shell's operations use it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "shell_api.hpp"

namespace vantrel::shell {

class WebWindow : public ShellWindow {
 public:
  // Both widgets belong to the main thread and live until the process ends.
  WebWindow(std::string label, GtkWindow* window, WebKitWebView* view);

  // Queues the payload for the page's callback; false once the window closed.
  bool post(uint32_t callback_id, std::string json) override;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Main thread only. The last press of a mouse button in the web view: a
  // window drag started by the page continues that press.
  void note_press(const GdkEventButton& event);
  void note_release();
  bool begin_drag();
  void mark_closed() { closed_.store(true, std::memory_order_release); }

 private:
  void deliver(uint32_t callback_id, const std::string& json);

  const std::string label_;
  GtkWindow* const window_;
  WebKitWebView* const view_;
  std::atomic<bool> closed_{false};
  bool pressed_ = false;
  guint press_button_ = 0;
  gint press_x_ = 0, press_y_ = 0;
  guint32 press_time_ = 0;
};

// The arguments {id, payload} of one delivery to the page; a reference the
// caller owns and unrefs. `json` must be UTF-8.
GVariant* delivery_arguments(uint32_t callback_id, const std::string& json);

}  // namespace vantrel::shell
