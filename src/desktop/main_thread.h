// Handing work to the window's thread (the thread that runs the GLib main loop).
#ifndef FRAMORA_DESKTOP_MAIN_THREAD_H_
#define FRAMORA_DESKTOP_MAIN_THREAD_H_

#include <functional>

namespace framora::desktop {

// Runs `work` on the window's thread: at once when called there while the loop runs,
// otherwise queued as an idle call (idle calls run in the order they were queued). Work
// queued after the loop has ended never runs. Thread-safe.
void run_on_main_thread(std::function<void()> work);

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_MAIN_THREAD_H_
