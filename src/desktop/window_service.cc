/*
 * Builds the "window" service, a table of named operations that the page calls on its own window.
 * Each handler fetches the host's window and fails with "the window is closed" when it is gone.
 * Otherwise it takes a WindowView snapshot and replies with JSON. Sizes and positions are reported
 * in physical pixels, meaning logical GTK values multiplied by a scale factor. close is the one
 * handler that replies before it acts.
 */
#include "desktop/window_service.h"

#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

namespace framora::desktop {
namespace {

// Converts logical to physical pixels. For example, 800×600 at scale 2 answers {width: 1600,
// height: 1200}.
Json size_json(int width, int height, int scale) {
  Json size = Json::object();
  size["width"] = width * scale;
  size["height"] = height * scale;
  return size;
}

Json position_json(int x, int y, int scale) {
  Json position = Json::object();
  position["x"] = x * scale;
  position["y"] = y * scale;
  return position;
}

// A null monitor becomes JSON null. The monitor's geometry is scaled by its own factor, not the
// window's, and a monitor without a model gets a null name.
Json monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return Json(nullptr);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  Json json = Json::object();
  json["name"] = model != nullptr ? Json(model) : Json(nullptr);
  json["position"] = position_json(area.x, area.y, scale);
  json["size"] = size_json(area.width, area.height, scale);
  json["scaleFactor"] = scale;
  return json;
}

// What the window's operations read of it, taken once per call.
struct WindowView {
  // The scale, display, GdkWindow and state are all read at one moment, so every field used by a
  // call describes the same instant.
  explicit WindowView(GtkWindow* gtk_window)
      : window(gtk_window),
        widget(GTK_WIDGET(gtk_window)),
        scale(gtk_widget_get_scale_factor(widget)),
        display(gtk_widget_get_display(widget)),
        gdk_window(gtk_widget_get_window(widget)),
        state(gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState(0)) {}

  // Answers true when the bit is set in the snapshot. Before realisation the state is 0, so every
  // flag reads false.
  Json flag(GdkWindowState bit) const { return Json((state & bit) != 0); }

  GtkWindow* window;
  GtkWidget* widget;
  int scale;
  GdkDisplay* display;
  // Because of this, any read that needs the GdkWindow has to check it first.
  GdkWindow* gdk_window;  // Null before the window is realised.
  GdkWindowState state;
};

using WindowOperation = CallResult (*)(ServiceHost& host, const WindowView& view,
                                       const CallArgs& args);

// An operation on a window that is still there; it answers with what `operation` returns.
OperationHandler on_window(WindowOperation operation) {
  // The closure captures the operation by value. It never touches the window when the host no
  // longer has one.
  return [operation](ServiceHost& host, const CallArgs& args, CallReply reply) {
    GtkWindow* window = host.window();
    if (window == nullptr) return reply(fail("the window is closed"));
    reply(operation(host, WindowView(window), args));
  };
}

// Closing answers first: the page hears back before its window goes.
void close(ServiceHost& host, const CallArgs&, CallReply reply) {
  // close bypasses on_window because it must reply before close_window. The reply goes out first
  // so the page gets its answer before the window is destroyed.
  if (host.window() == nullptr) return reply(fail("the window is closed"));
  reply(Json(nullptr));
  host.close_window();
}

CallResult minimize(ServiceHost&, const WindowView& view, const CallArgs&) {
  gtk_window_iconify(view.window);
  return Json(nullptr);
}

CallResult set_title(ServiceHost&, const WindowView& view, const CallArgs& args) {
  const auto title = args.text("title");
  // A missing or non-text title fails without changing the window.
  if (!title) return fail("window|set_title needs the text argument title");
  gtk_window_set_title(view.window, title->c_str());
  return Json(nullptr);
}

CallResult start_dragging(ServiceHost& host, const WindowView&, const CallArgs&) {
  host.start_dragging();
  return Json(nullptr);
}

CallResult toggle_maximize(ServiceHost&, const WindowView& view, const CallArgs&) {
  // A window that is not resizable is left as it is, and the call still answers null. The choice
  // between maximise and restore uses the state snapshot taken at the start of the call.
  if (gtk_window_get_resizable(view.window)) {
    if (view.state & GDK_WINDOW_STATE_MAXIMIZED) {
      gtk_window_unmaximize(view.window);
    } else {
      gtk_window_maximize(view.window);
    }
  }
  return Json(nullptr);
}

CallResult theme(ServiceHost&, const WindowView&, const CallArgs&) {
  // Reads the application-wide GTK dark-theme preference, not anything specific to this window.
  gboolean prefer_dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               nullptr);
  return Json(prefer_dark ? "dark" : "light");
}

// Both outer_position and inner_position map to this, so they give the same answer. The same holds
// for size with outer_size and inner_size.
CallResult position(ServiceHost&, const WindowView& view, const CallArgs&) {
  int x = 0;
  int y = 0;
  gtk_window_get_position(view.window, &x, &y);
  return position_json(x, y, view.scale);
}

CallResult size(ServiceHost&, const WindowView& view, const CallArgs&) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(view.window, &width, &height);
  return size_json(width, height, view.scale);
}

// Each entry is scaled by its own monitor's factor, in display order from index 0.
CallResult available_monitors(ServiceHost&, const WindowView& view, const CallArgs&) {
  Json monitors = Json::array();
  for (int i = 0; i < gdk_display_get_n_monitors(view.display); ++i) {
    monitors.push_back(monitor_json(gdk_display_get_monitor(view.display, i)));
  }
  return monitors;
}

CallResult cursor_position(ServiceHost&, const WindowView& view, const CallArgs&) {
  // Passing nullptr for the screen skips that output. Coordinates are scaled by the window's
  // factor, not the monitor's.
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(view.display));
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return position_json(x, y, view.scale);
}

// A read of the window that needs neither the host nor arguments.
OperationHandler reads(Json (*read)(const WindowView& view)) {
  // Works like on_window for reads that need only the snapshot.
  return [read](ServiceHost& host, const CallArgs&, CallReply reply) {
    GtkWindow* window = host.window();
    if (window == nullptr) return reply(fail("the window is closed"));
    reply(read(WindowView(window)));
  };
}

}  // namespace

std::unique_ptr<Service> make_window_service() {
  // Apart from close, every entry goes through on_window or reads, so each one checks for the
  // window first.
  return std::make_unique<Service>(
      "window",
      std::vector<Operation>{
          // What the page does with its window.
          {"close", close},
          {"minimize", on_window(minimize)},
          {"set_title", on_window(set_title)},
          {kStartDragging, on_window(start_dragging)},
          {kToggleMaximize, on_window(toggle_maximize)},
          // What it reads of it.
          {"title",
           reads([](const WindowView& view) { return Json(gtk_window_get_title(view.window)); })},
          {"theme", on_window(theme)},
          {"outer_position", on_window(position)},
          {"inner_position", on_window(position)},
          {"outer_size", on_window(size)},
          {"inner_size", on_window(size)},
          {"scale_factor", reads([](const WindowView& view) { return Json(view.scale); })},
          {"current_monitor", reads([](const WindowView& view) {
             // An unrealised window has no GdkWindow, so the answer is null and no monitor lookup
             // happens.
             return monitor_json(view.gdk_window != nullptr ? gdk_display_get_monitor_at_window(
                                                                  view.display, view.gdk_window)
                                                            : nullptr);
           })},
          {"primary_monitor", reads([](const WindowView& view) {
             // GDK may have no primary monitor, in which case monitor_json answers null.
             return monitor_json(gdk_display_get_primary_monitor(view.display));
           })},
          {"available_monitors", on_window(available_monitors)},
          {"cursor_position", on_window(cursor_position)},
          {"is_fullscreen",
           reads([](const WindowView& view) { return view.flag(GDK_WINDOW_STATE_FULLSCREEN); })},
          {"is_minimized",
           reads([](const WindowView& view) { return view.flag(GDK_WINDOW_STATE_ICONIFIED); })},
          {"is_maximized",
           reads([](const WindowView& view) { return view.flag(GDK_WINDOW_STATE_MAXIMIZED); })},
          {"is_focused", reads([](const WindowView& view) {
             // Compares against TRUE so the result is a JSON boolean.
             return Json(gtk_window_is_active(view.window) == TRUE);
           })},
          {"is_decorated", reads([](const WindowView& view) {
             return Json(gtk_window_get_decorated(view.window) == TRUE);
           })},
          {"is_resizable", reads([](const WindowView& view) {
             return Json(gtk_window_get_resizable(view.window) == TRUE);
           })},
          {"is_maximizable", reads([](const WindowView& view) {
             // Matches toggle_maximize's rule, which maximises only resizable windows.
             return Json(gtk_window_get_resizable(view.window) == TRUE);
           })},
          {"is_minimizable", reads([](const WindowView&) { return Json(true); })},
          {"is_closable", reads([](const WindowView& view) {
             // Reports whether GTK offers a close button for this window.
             return Json(gtk_window_get_deletable(view.window) == TRUE);
           })},
          {"is_visible", reads([](const WindowView& view) {
             return Json(gtk_widget_is_visible(view.widget) == TRUE);
           })},
      });
}

}  // namespace framora::desktop
