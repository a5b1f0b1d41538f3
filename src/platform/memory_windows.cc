// Windows: the process heap already gives every block above its virtual-memory threshold
// (about 512 KiB on 64-bit systems) a mapping of its own and returns it when freed, so the
// picture copies of a run (6 MB at 1080p) never stay in the heap. There is no bound to set.
#include "platform/memory.h"

#include "platform/win32.h"

// After windows.h, which it needs.
#include <psapi.h>

namespace framora::platform {

void map_large_blocks_directly() {}

long long peak_resident_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<long long>(counters.PeakWorkingSetSize);
}

}  // namespace framora::platform
