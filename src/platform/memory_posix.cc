#include "platform/memory.h"

#include <mutex>

#include <malloc.h>

namespace framora::platform {

void map_large_blocks_directly() {
  static std::once_flag once;
  // Setting the bound also turns off its adjustment.
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
}

}  // namespace framora::platform
