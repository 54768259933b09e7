// The one window: a GTK window holding the web view, as the shell's
// operations use it and as each page's calls see it (ShellWindow).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

// The documents the view has held, counted. A load that starts or commits
// begins a new one: from the start of a reload on, what the page before it
// was sent is dropped, even a payload WebKit would run only after the commit.
class DocumentClock {
 public:
  void note(WebKitLoadEvent event);
  // The document's web process ended: it is gone with it.
  void end() { ++current_; }
  uint64_t current() const { return current_; }
  bool is_current(uint64_t document) const { return document == current_; }

 private:
  uint64_t current_ = 0;
};

// Made as a shared object (for_current_document shares it).
class WebWindow : public std::enable_shared_from_this<WebWindow> {
 public:
  // Both widgets belong to the main thread and live until the process ends.
  WebWindow(std::string label, GtkWindow* window, WebKitWebView* view);

  // Queues the payload for a callback of `document`; false once the window
  // closed. It is dropped unless that document is still loaded. Any thread.
  bool post(uint64_t document, uint32_t callback_id, std::string json);

  // Main thread only: the view's load events, and the window as the loaded
  // document's calls see it.
  void note_load(WebKitLoadEvent event) { documents_.note(event); }
  void note_process_ended() { documents_.end(); }
  std::shared_ptr<ShellWindow> for_current_document();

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
  void deliver(uint64_t document, uint32_t callback_id,
               const std::string& json);

  const std::string label_;
  GtkWindow* const window_;
  WebKitWebView* const view_;
  std::atomic<bool> closed_{false};
  DragGesture drag_;
  DocumentClock documents_;  // main thread only
};

// One document's view of the window: its channels post to it alone.
class DocumentWindow : public ShellWindow {
 public:
  DocumentWindow(std::shared_ptr<WebWindow> window, uint64_t document)
      : window_(std::move(window)), document_(document) {}
  bool post(uint32_t callback_id, std::string json) override {
    return window_->post(document_, callback_id, std::move(json));
  }
  WebWindow& window() const { return *window_; }

 private:
  const std::shared_ptr<WebWindow> window_;
  const uint64_t document_;
};

// The arguments {id, payload} of one delivery to the page; a reference the
// caller owns and unrefs. `json` must be UTF-8.
GVariant* delivery_arguments(uint32_t callback_id, const std::string& json);

}  // namespace vantrel::shell
