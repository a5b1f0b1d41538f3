// The Vulkan devices of this machine, as the Vulkan loader lists them: what the upscale stage
// asks before it starts the GPU upscaler, and what `framora-cli doctor` shows.
//
// The loader (libvulkan.so.1) is opened at run time, so the programs start and enlarge on the
// CPU on a machine without it; nothing here links against it.
#ifndef FRAMORA_OUTPUT_VULKAN_DEVICES_H_
#define FRAMORA_OUTPUT_VULKAN_DEVICES_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace framora::output {

// A physical device's type, as the driver reports it.
enum class VulkanDeviceType { kOther, kIntegratedGpu, kDiscreteGpu, kVirtualGpu, kCpu };

struct VulkanDevice {
  std::string name;  // The driver's name for it, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
  VulkanDeviceType type = VulkanDeviceType::kOther;
};

// "discrete GPU", "integrated GPU", "virtual GPU", "CPU" or "other".
std::string_view type_name(VulkanDeviceType type);

// What the loader found, or why nothing could be asked.
struct VulkanDevices {
  bool loader_found = false;    // libvulkan.so.1 could be opened.
  std::vector<VulkanDevice> devices;  // In the loader's order; empty when none or on failure.
  std::string error;            // Why the devices could not be listed; empty when they were.
};

// Opens the loader (once per process; it stays loaded), creates a Vulkan instance, lists the
// physical devices with their names and types, and destroys the instance. The drivers the
// loader finds run inside this process while it does. Never fails: a missing loader or a
// failing instance is told in the answer. Callable from any thread; takes some tens of
// milliseconds.
VulkanDevices list_vulkan_devices();

}  // namespace framora::output

#endif  // FRAMORA_OUTPUT_VULKAN_DEVICES_H_
