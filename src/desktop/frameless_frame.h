// What a frameless window lacks and the program supplies: its outermost pixels resize it,
// showing the matching resize cursor, and the page can move it by a drag.
//
// The page asks for a drag (the window service's start_dragging) right after the mouse
// button went down on one of its drag areas; the frame remembers that press, because GTK
// starts a move from the press's position and time. Window thread only.
#ifndef FRAMORA_DESKTOP_FRAMELESS_FRAME_H_
#define FRAMORA_DESKTOP_FRAMELESS_FRAME_H_

#include <optional>

#include <gtk/gtk.h>

namespace framora::desktop {

class FramelessFrame {
 public:
  FramelessFrame() = default;
  FramelessFrame(const FramelessFrame&) = delete;
  FramelessFrame& operator=(const FramelessFrame&) = delete;

  // Watches the presses and motion on `view`, which fills its top-level window. The frame
  // must outlive `view`.
  void attach(GtkWidget* view);

  // Moves `window` with the pointer while the button last pressed on the view is held;
  // nothing when no button is held.
  void start_dragging(GtkWindow* window) const;

 private:
  // The last press of a mouse button on the view, where a window drag starts from.
  struct Press {
    guint button = 0;
    double x_root = 0;
    double y_root = 0;
    guint32 time = 0;
    bool held = false;
  };

  static gboolean on_button_press(GtkWidget* view, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget* view, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer self);

  Press press_;
  std::optional<GdkWindowEdge> cursor_edge_;  // The edge whose resize cursor is shown.
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_FRAMELESS_FRAME_H_
