#include "desktop/window_service.h"

#include <string>
#include <utility>

#include <gtk/gtk.h>

namespace framora::desktop {
namespace {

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

class WindowService : public Service {
 public:
  std::string_view name() const override { return "window"; }

  void call(ServiceHost& host, std::string_view operation, const Json& args,
            CallReply reply) override {
    GtkWindow* window = host.window();
    if (window == nullptr) return reply(fail("the window is closed"));
    GtkWidget* widget = GTK_WIDGET(window);
    const int scale = gtk_widget_get_scale_factor(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    const GdkWindowState state =
        gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
    const auto flag = [&](GdkWindowState bit) { return Json((state & bit) != 0); };

    if (operation == "close") {
      reply(Json(nullptr));
      return host.close_window();
    }
    if (operation == "minimize") {
      gtk_window_iconify(window);
      return reply(Json(nullptr));
    }
    if (operation == "set_title") {
      if (!args.is_object() || !args.contains("title") || !args["title"].is_string()) {
        return reply(fail("window|set_title needs the text argument title"));
      }
      gtk_window_set_title(window, args["title"].get<std::string>().c_str());
      return reply(Json(nullptr));
    }
    if (operation == "start_dragging") {
      host.start_dragging();
      return reply(Json(nullptr));
    }
    if (operation == "internal_toggle_maximize") {
      if (gtk_window_get_resizable(window)) {
        if (state & GDK_WINDOW_STATE_MAXIMIZED) {
          gtk_window_unmaximize(window);
        } else {
          gtk_window_maximize(window);
        }
      }
      return reply(Json(nullptr));
    }
    if (operation == "title") return reply(Json(gtk_window_get_title(window)));
    if (operation == "theme") {
      gboolean prefer_dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                   nullptr);
      return reply(Json(prefer_dark ? "dark" : "light"));
    }
    if (operation == "outer_position" || operation == "inner_position") {
      int x = 0;
      int y = 0;
      gtk_window_get_position(window, &x, &y);
      return reply(position_json(x, y, scale));
    }
    if (operation == "outer_size" || operation == "inner_size") {
      int width = 0;
      int height = 0;
      gtk_window_get_size(window, &width, &height);
      return reply(size_json(width, height, scale));
    }
    if (operation == "scale_factor") return reply(Json(scale));
    if (operation == "current_monitor") {
      return reply(monitor_json(gdk_window != nullptr
                                    ? gdk_display_get_monitor_at_window(display, gdk_window)
                                    : nullptr));
    }
    if (operation == "primary_monitor") {
      return reply(monitor_json(gdk_display_get_primary_monitor(display)));
    }
    if (operation == "available_monitors") {
      Json monitors = Json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      }
      return reply(std::move(monitors));
    }
    if (operation == "cursor_position") {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      int x = 0;
      int y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      return reply(position_json(x, y, scale));
    }
    if (operation == "is_fullscreen") return reply(flag(GDK_WINDOW_STATE_FULLSCREEN));
    if (operation == "is_minimized") return reply(flag(GDK_WINDOW_STATE_ICONIFIED));
    if (operation == "is_maximized") return reply(flag(GDK_WINDOW_STATE_MAXIMIZED));
    if (operation == "is_focused") return reply(Json(gtk_window_is_active(window) == TRUE));
    if (operation == "is_decorated") return reply(Json(gtk_window_get_decorated(window) == TRUE));
    if (operation == "is_resizable" || operation == "is_maximizable") {
      return reply(Json(gtk_window_get_resizable(window) == TRUE));
    }
    if (operation == "is_minimizable") return reply(Json(true));
    if (operation == "is_closable") return reply(Json(gtk_window_get_deletable(window) == TRUE));
    if (operation == "is_visible") return reply(Json(gtk_widget_is_visible(widget) == TRUE));
    reply(fail("window has no operation " + std::string(operation)));
  }
};

}  // namespace

std::unique_ptr<Service> make_window_service() { return std::make_unique<WindowService>(); }

}  // namespace framora::desktop
