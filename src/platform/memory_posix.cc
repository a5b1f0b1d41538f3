#include "platform/memory.h"

#include <fstream>
#include <mutex>
#include <string>

#include <malloc.h>

namespace framora::platform {

void map_large_blocks_directly() {
  static std::once_flag once;
  // Setting the bound also turns off its adjustment.
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
}

long long peak_resident_bytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;  // In kB.
  }
  return 0;
}

}  // namespace framora::platform
