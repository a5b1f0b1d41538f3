// Scheduling priority of the calling thread, for work that must yield to the window.
//
// On this machine class (two cores, no GPU) the window's thread and the web view's process
// paint on the processor; a run's decoding, detection and encoding would take the cores from
// them at equal priority, and the page would stutter for the whole run.
#ifndef FRAMORA_PLATFORM_THREAD_PRIORITY_H_
#define FRAMORA_PLATFORM_THREAD_PRIORITY_H_

namespace framora::platform {

// The niceness of background work: a thread at it gets about a tenth of the processor time a
// thread at 0 gets when both want it, and all of what is left otherwise.
inline constexpr int kBackgroundNice = 10;

// Lowers the calling thread, and only it, to kBackgroundNice. Threads it starts from then on
// and the child processes it starts inherit the lower priority, so calling this first thing
// on a thread puts everything the thread sets off behind the window. The priority cannot be
// raised again without privilege. Returns false when the system refused; the thread then
// runs on as before. Any thread.
bool lower_this_thread_priority();

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_THREAD_PRIORITY_H_
