// The one window: a GTK window holding the web view, as the commands see it
// (ShellWindow) and as the shell's operations use it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "shell_api.hpp"

namespace vantrel::shell {

// The toolbar's window move. The page asks for it on a press; the move is
// handed to the window manager on the first motion beyond the drag threshold,
// since a move begun on the press swallows the double-click that maximises.
class DragGesture {
 public:
  // Coordinates are the desktop's (root) ones. A press forgets any earlier
  // request: each move continues the press the page saw.
  void press(guint button, double x, double y);
  void release();
  // The page's request; false when no press is held.
  bool arm();
  // The button to begin the move with, once: armed, the button still held in
  // `state` and the pointer more than `threshold` away from the press.
  std::optional<guint> motion(double x, double y, GdkModifierType state,
                              int threshold);

 private:
  bool pressed_ = false;
  bool armed_ = false;
  guint button_ = 0;
  double x_ = 0, y_ = 0;
};

class WebWindow : public ShellWindow {
 public:
  // Both widgets belong to the main thread and live until the process ends.
  WebWindow(std::string label, GtkWindow* window, WebKitWebView* view);

  // Queues the payload for the page's callback; false once the window closed.
  bool post(uint32_t callback_id, std::string json) override;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Main thread only. The web view's pointer events, and the page's request
  // for a window move that continues the last press; the move begins on a
  // later motion. note_motion is true when it began the move.
  void note_press(const GdkEventButton& event);
  void note_release();
  bool note_motion(const GdkEventMotion& event);
  bool begin_drag();
  void mark_closed() { closed_.store(true, std::memory_order_release); }

 private:
  void deliver(uint32_t callback_id, const std::string& json);

  const std::string label_;
  GtkWindow* const window_;
  WebKitWebView* const view_;
  std::atomic<bool> closed_{false};
  DragGesture drag_;
};

// The arguments {id, payload} of one delivery to the page; a reference the
// caller owns and unrefs. `json` must be UTF-8.
GVariant* delivery_arguments(uint32_t callback_id, const std::string& json);

}  // namespace vantrel::shell
