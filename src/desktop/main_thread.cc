/*
 * Runs work on the thread that owns GLib's default main context: directly when already there,
 * otherwise queued as an idle call.
 */
#include "desktop/main_thread.h"

#include <utility>

#include <glib.h>

namespace framora::desktop {

void run_on_main_thread(std::function<void()> work) {
  if (g_main_context_is_owner(g_main_context_default())) {
    work();
    return;
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // The work runs once; removing the source then calls the destroy notify, which deletes the
        // heap copy.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace framora::desktop
