/*
 * Decides whether a run starts the GPU upscaler. A text value becomes a mode, and the forced modes
 * answer at once. The automatic mode rejects a missing loader, a loader error or an empty device
 * list, then picks the most preferred device that is not of the CPU type. choose_upscaler_here
 * asks the loader only in the automatic mode and hands an empty list otherwise, which the forced
 * modes never read.
 */
#include "output/upscaler_choice.h"

#include <cstdlib>

#include <fmt/format.h>

namespace framora::output {

namespace {

// The order in which the upscaler prefers a device; lower first.
int preference(VulkanDeviceType type) {
  switch (type) {
    case VulkanDeviceType::kDiscreteGpu:
      return 0;
    case VulkanDeviceType::kIntegratedGpu:
      return 1;
    case VulkanDeviceType::kVirtualGpu:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

UpscalerMode upscaler_mode_from(const char* value) {
  // Null (variable unset) and any unmatched text both give kAuto.
  const std::string_view text = value != nullptr ? value : "";
  if (text == "always") return UpscalerMode::kAlways;
  if (text == "never") return UpscalerMode::kNever;
  return UpscalerMode::kAuto;
}

UpscalerChoice choose_upscaler(UpscalerMode mode, const VulkanDevices& found) {
  if (mode == UpscalerMode::kAlways) {
    return {true, fmt::format("{}=always", kUpscalerVariable)};
  }
  if (mode == UpscalerMode::kNever) {
    return {false, fmt::format("{}=never", kUpscalerVariable)};
  }
  if (!found.loader_found) return {false, fmt::format("no Vulkan loader ({})", found.error)};
  if (!found.error.empty()) return {false, found.error};
  if (found.devices.empty()) return {false, "no Vulkan device"};

  const VulkanDevice* best = nullptr;
  std::string cpu_devices;
  for (const VulkanDevice& device : found.devices) {
    if (device.type == VulkanDeviceType::kCpu) {
      cpu_devices += (cpu_devices.empty() ? "" : ", ") + device.name;
    } else if (best == nullptr || preference(device.type) < preference(best->type)) {
      best = &device;
    }
  }
  // Names are joined with ", ", e.g. "llvmpipe, SwiftShader".
  if (best == nullptr) return {false, "only CPU Vulkan devices: " + cpu_devices};
  return {true, best->name};
}

UpscalerChoice choose_upscaler_here() {
  const UpscalerMode mode = upscaler_mode_from(std::getenv(kUpscalerVariable));
  return choose_upscaler(mode, mode == UpscalerMode::kAuto ? list_vulkan_devices()
                                                           : VulkanDevices{});
}

}  // namespace framora::output
