#include "desktop/file_drop.h"

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>

#include "desktop/event_channel.h"
#include "desktop/glib_ptr.h"
#include "platform/json.h"

namespace framora::desktop {
namespace {

void deliver_file_drop(EventChannel& events, const std::vector<std::string>& uris) {
  std::vector<std::string> paths = dropped_paths(uris);
  spdlog::info("window main: {} dropped, {} of them files", uris.size(), paths.size());
  if (paths.empty()) return;
  Json payload = Json::object();
  payload["paths"] = std::move(paths);
  events.emit(kFileDropEvent, payload);
}

void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                           guint, gpointer events) {
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(data); list != nullptr) {
    for (gchar** uri = list; *uri != nullptr; ++uri) uris.emplace_back(*uri);
    g_strfreev(list);
  }
  deliver_file_drop(*static_cast<EventChannel*>(events), uris);
}

}  // namespace

std::vector<std::string> dropped_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    // g_file_new_for_uri() takes any text; only a URI with a scheme can name a file.
    if (g_uri_peek_scheme(uri.c_str()) == nullptr) continue;
    const GObjectPtr<GFile> file(g_file_new_for_uri(uri.c_str()));
    // A local path, or GVfs's local mount of a remote one; nothing for an http address.
    const GCharPtr path(g_file_get_path(file.get()));
    if (path != nullptr) paths.emplace_back(path.get());
  }
  return paths;
}

void accept_file_drops(GtkWindow* window, GtkWidget* view, EventChannel* events) {
  // WebKit made its view a drop target when it built it; without that, GTK offers a drag
  // over the view to the window that holds it.
  gtk_drag_dest_unset(view);
  gtk_drag_dest_set(GTK_WIDGET(window), GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_add_uri_targets(GTK_WIDGET(window));
  g_signal_connect(window, "drag-data-received", G_CALLBACK(on_drag_data_received), events);
}

}  // namespace framora::desktop
