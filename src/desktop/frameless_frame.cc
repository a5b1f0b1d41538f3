#include "desktop/frameless_frame.h"

#include "desktop/glib_ptr.h"

namespace framora::desktop {
namespace {

// How close to the border of the frameless window a press resizes it, in logical pixels.
constexpr int kResizeBorder = 5;

// The edge or corner of the window around `view` that a pointer at (x, y) on `view` (which
// fills the window) would resize, or nothing in the inside, or when the window cannot be
// resized now.
std::optional<GdkWindowEdge> resize_edge(GtkWidget* view, double x, double y) {
  GtkWidget* window = gtk_widget_get_toplevel(view);
  if (!GTK_IS_WINDOW(window) || !gtk_window_get_resizable(GTK_WINDOW(window))) {
    return std::nullopt;
  }
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  const GdkWindowState state =
      gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
  if ((state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0) {
    return std::nullopt;
  }
  const int width = gtk_widget_get_allocated_width(view);
  const int height = gtk_widget_get_allocated_height(view);
  const bool left = x < kResizeBorder;
  const bool right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder;
  const bool bottom = y >= height - kResizeBorder;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  return "default";
}

}  // namespace

void FramelessFrame::attach(GtkWidget* view) {
  gtk_widget_add_events(view,
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), this);
}

void FramelessFrame::start_dragging(GtkWindow* window) const {
  if (!press_.held) return;
  gtk_window_begin_move_drag(window, static_cast<gint>(press_.button),
                             static_cast<gint>(press_.x_root), static_cast<gint>(press_.y_root),
                             press_.time);
}

gboolean FramelessFrame::on_button_press(GtkWidget* view, GdkEventButton* event, gpointer self) {
  auto* frame = static_cast<FramelessFrame*>(self);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  // The window has no frame of its own: its outermost pixels resize it.
  const auto edge = resize_edge(view, event->x, event->y);
  if (edge && event->button == GDK_BUTTON_PRIMARY) {
    gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(view)), *edge,
                                 static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                                 static_cast<gint>(event->y_root), event->time);
    return TRUE;
  }
  frame->press_ = Press{event->button, event->x_root, event->y_root, event->time, true};
  return FALSE;  // The page sees every press.
}

gboolean FramelessFrame::on_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* frame = static_cast<FramelessFrame*>(self);
  if (event->button == frame->press_.button) frame->press_.held = false;
  return FALSE;
}

gboolean FramelessFrame::on_motion(GtkWidget* view, GdkEventMotion* event, gpointer self) {
  auto* frame = static_cast<FramelessFrame*>(self);
  if ((event->state & GDK_BUTTON1_MASK) != 0) return FALSE;
  const auto edge = resize_edge(view, event->x, event->y);
  if (edge == frame->cursor_edge_) return FALSE;
  frame->cursor_edge_ = edge;
  // Inside, the page's own cursor is back as soon as the page sets one.
  GObjectPtr<GdkCursor> cursor(
      edge ? gdk_cursor_new_from_name(gtk_widget_get_display(view), cursor_name(*edge)) : nullptr);
  gdk_window_set_cursor(gtk_widget_get_window(view), cursor.get());
  return FALSE;
}

}  // namespace framora::desktop
