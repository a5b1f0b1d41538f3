// Files dropped on the window. The GTK window itself is the drop target and the page's web
// view is none, so WebKit never sees a drop from outside: it neither opens nor navigates to a
// dropped file, and the page's script never gets paths from its own drop events. The shell
// hands the page what was dropped as the event "file-drop" with the payload
// {"paths": ["/absolute/path", ...]}, in the order of the drop; the page decides what to take.
// A drop that names no local file (a link from a browser, say) sends nothing.
//
// Window thread only.
#ifndef FRAMORA_DESKTOP_FILE_DROP_H_
#define FRAMORA_DESKTOP_FILE_DROP_H_

#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace framora::desktop {

class EventChannel;

inline constexpr std::string_view kFileDropEvent = "file-drop";

// The local paths named by `uris` (the entries of a text/uri-list), in their order. An entry
// that names no local file (an http address, a text that is no URI) is left out.
std::vector<std::string> dropped_paths(const std::vector<std::string>& uris);

// Makes `window` take files dropped anywhere on it and `view`, its page's view, take no drop
// at all. `events` must outlive the window.
void accept_file_drops(GtkWindow* window, GtkWidget* view, EventChannel* events);

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_FILE_DROP_H_
