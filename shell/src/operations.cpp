/*
 * Builds the core plugin, a list of named operations that resolve each call's reply with JSON
 * text. The app operations read text from the config's identity. The window queries and actions
 * act on the GTK window of the document window that made the call, and the queries share one
 * wrapper that dumps the query's result as the reply.
 */
#include "operations.hpp"

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "web_window.hpp"

namespace vantrel::shell {
namespace {

using nlohmann::json;

// Wraps a query into an Operation that runs it on the calling window and resolves with the result
// serialized.
Operation answer_with(std::function<json(WebWindow&)> query) {
  return [query = std::move(query)](Invocation& call) {
    call.reply.resolve(query(calling_window(call)).dump());
  };
}

// A window without a GdkWindow reports no state bits, so the is_minimized and is_fullscreen
// queries answer false.
GdkWindowState window_state(WebWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

json size_json(int width, int height) {
  return {{"width", width}, {"height", height}};
}

json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

// The frame extents include the decorations; without a GdkWindow the frame stays all zeros.
GdkRectangle frame_of(WebWindow& w) {
  GdkRectangle frame{0, 0, 0, 0};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()))) {
    gdk_window_get_frame_extents(gdk, &frame);
  }
  return frame;
}

void add_window_queries(Plugin& plugin) {
  auto add = [&](const char* name, std::function<json(WebWindow&)> query) {
    plugin.operations.emplace_back(name, answer_with(std::move(query)));
  };
  // Sizes and positions are in the desktop's logical pixels.
  add("window:title", [](WebWindow& w) {
    // A window with no title answers an empty string rather than null.
    const char* title = gtk_window_get_title(w.gtk_window());
    return json(title ? title : "");
  });
  add("window:scale_factor", [](WebWindow& w) {
    return json(gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())));
  });
  add("window:inner_size", [](WebWindow& w) {
    int width = 0, height = 0;
    gtk_window_get_size(w.gtk_window(), &width, &height);
    return size_json(width, height);
  });
  add("window:outer_size", [](WebWindow& w) {
    GdkRectangle frame = frame_of(w);
    return size_json(frame.width, frame.height);
  });
  add("window:inner_position", [](WebWindow& w) {
    int x = 0, y = 0;
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()))) {
      // The client area's origin in root-window coordinates; it stays 0,0 without a GdkWindow.
      gdk_window_get_origin(gdk, &x, &y);
    }
    return position_json(x, y);
  });
  add("window:outer_position", [](WebWindow& w) {
    GdkRectangle frame = frame_of(w);
    return position_json(frame.x, frame.y);
  });
  add("window:is_maximized", [](WebWindow& w) {
    return json(static_cast<bool>(gtk_window_is_maximized(w.gtk_window())));
  });
  add("window:is_minimized", [](WebWindow& w) {
    return json((window_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0);
  });
  add("window:is_fullscreen", [](WebWindow& w) {
    return json((window_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  });
  add("window:is_focused", [](WebWindow& w) {
    return json(static_cast<bool>(gtk_window_is_active(w.gtk_window())));
  });
  add("window:is_decorated", [](WebWindow& w) {
    return json(static_cast<bool>(gtk_window_get_decorated(w.gtk_window())));
  });
  add("window:is_resizable", [](WebWindow& w) {
    return json(static_cast<bool>(gtk_window_get_resizable(w.gtk_window())));
  });
  add("window:is_visible", [](WebWindow& w) {
    return json(
        static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w.gtk_window()))));
  });
}

}  // namespace

// Reaches the WebWindow through the DocumentWindow that the call came from.
WebWindow& calling_window(const Invocation& call) {
  return static_cast<DocumentWindow&>(*call.window).window();
}

Plugin core_plugin(const ShellConfig& config) {
  Plugin plugin{"core", {}};
  // The lambdas keep pointers into config.identity rather than copies, so config must outlive the
  // plugin's operations.
  const Identity* identity = &config.identity;
  auto text = [&](const char* name, const std::string* value) {
    plugin.operations.emplace_back(name, [value](Invocation& call) {
      call.reply.resolve(json(*value).dump());
    });
  };
  text("app:name", &identity->product_name);
  text("app:version", &identity->version_text);
  text("app:identifier", &identity->identifier);
  plugin.operations.emplace_back("app:shell_version", [](Invocation& call) {
    // The WebKitGTK version of the library loaded at run time, as major.minor.micro.
    std::string version = "WebKitGTK " +
                          std::to_string(webkit_get_major_version()) + "." +
                          std::to_string(webkit_get_minor_version()) + "." +
                          std::to_string(webkit_get_micro_version());
    call.reply.resolve(json(version).dump());
  });
  add_window_queries(plugin);
  plugin.operations.emplace_back("window:start_dragging", [](Invocation& call) {
    calling_window(call).begin_drag();
    // Operations with no result resolve with the JSON text null.
    call.reply.resolve("null");
  });
  plugin.operations.emplace_back(
      "window:toggle_maximize", [](Invocation& call) {
        GtkWindow* window = calling_window(call).gtk_window();
        // Chooses by the state at the moment of the call. The reply is sent at once, without
        // waiting for the window manager to apply the change.
        if (gtk_window_is_maximized(window)) {
          gtk_window_unmaximize(window);
        } else {
          gtk_window_maximize(window);
        }
        call.reply.resolve("null");
      });
  return plugin;
}

}  // namespace vantrel::shell
