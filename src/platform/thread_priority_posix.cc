// Linux: the niceness belongs to each thread (the "process" of setpriority is a thread id
// here), and clone() and fork() copy the caller's.
#include "platform/thread_priority.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace framora::platform {

bool lower_this_thread_priority() {
  const id_t thread = static_cast<id_t>(::gettid());
  // Never raise a thread someone already lowered further.
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, thread);
  if (errno == 0 && now >= kBackgroundNice) return true;
  return ::setpriority(PRIO_PROCESS, thread, kBackgroundNice) == 0;
}

}  // namespace framora::platform
