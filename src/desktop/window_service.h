// The "window" service: what the page may read of and do with its own window.
#ifndef FRAMORA_DESKTOP_WINDOW_SERVICE_H_
#define FRAMORA_DESKTOP_WINDOW_SERVICE_H_

#include <memory>
#include <string_view>

#include "desktop/service.h"

namespace framora::desktop {

// The operations the page script itself calls: a press on a drag area, a double click there.
inline constexpr std::string_view kStartDragging = "start_dragging";
inline constexpr std::string_view kToggleMaximize = "internal_toggle_maximize";

// Operations (the table in window_service.cc), each answering null unless it reads something:
//   close, minimize, set_title {title}, start_dragging, internal_toggle_maximize (maximise
//   or restore, when the window is resizable);
//   title, theme ("dark" or "light"), outer_position / inner_position {x, y},
//   outer_size / inner_size {width, height} and scale_factor, in physical pixels;
//   current_monitor, primary_monitor ({name, position, size, scaleFactor} or null),
//   available_monitors, cursor_position; is_fullscreen, is_minimized, is_maximized,
//   is_focused, is_decorated, is_resizable, is_maximizable, is_minimizable, is_closable,
//   is_visible.
// Every operation fails with "the window is closed" once the window has gone.
std::unique_ptr<Service> make_window_service();

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_WINDOW_SERVICE_H_
