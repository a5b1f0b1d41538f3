// How the process's allocator treats large blocks, and how much memory the process has held.
#ifndef FRAMORA_PLATFORM_MEMORY_H_
#define FRAMORA_PLATFORM_MEMORY_H_

namespace framora::platform {

// Makes every block of 128 KiB or more a mapping of its own, returned to the system when it
// is freed. By default the C library raises that bound to the size of the largest block
// freed so far, so the picture copies a run makes and frees (6 MB at 1080p) end up in its
// heaps, where freed ones stay resident and the run's memory creeps up with its length.
// Process-wide; safe to call from any thread, more than once.
void map_large_blocks_directly();

// The most memory this process has held resident at once so far, in bytes (Linux: VmHWM;
// Windows: the peak working set), or 0 when the system does not say. Any thread.
long long peak_resident_bytes();

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_MEMORY_H_
