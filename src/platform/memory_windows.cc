// Windows: the process heap already gives every block above its virtual-memory threshold
// (about 512 KiB on 64-bit systems) a mapping of its own and returns it when freed, so the
// picture copies of a run (6 MB at 1080p) never stay in the heap. There is no bound to set.
#include "platform/memory.h"

namespace framora::platform {

void map_large_blocks_directly() {}

}  // namespace framora::platform
