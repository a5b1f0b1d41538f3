// Windows: a thread's priority is its own, and neither the threads it starts nor its child
// processes take it over. The thread is lowered to the level of a nice of about 10, and the
// children it starts are given a lower class in their turn (subprocess_windows.cc).
#include "platform/thread_priority.h"

#include "platform/win32.h"

namespace framora::platform {

bool lower_this_thread_priority() {
  const HANDLE thread = ::GetCurrentThread();
  // Never raise a thread someone already lowered further.
  const int now = ::GetThreadPriority(thread);
  if (now != THREAD_PRIORITY_ERROR_RETURN && now <= THREAD_PRIORITY_BELOW_NORMAL) return true;
  return ::SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL) != 0;
}

}  // namespace framora::platform
