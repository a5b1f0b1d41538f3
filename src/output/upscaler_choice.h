// Whether a run's 2x-4x enlargement starts the GPU upscaler or goes straight to the CPU's
// Lanczos3: the upscaler runs only where Vulkan lists a real GPU.
//
// Why: on a machine whose only Vulkan device is a CPU driver (Mesa's llvmpipe/lavapipe,
// SwiftShader), the upscaler runs, exits 0 and writes pictures of colour blocks. Such a
// device does not count. The user may override the rule with FRAMORA_UPSCALER.
#ifndef FRAMORA_OUTPUT_UPSCALER_CHOICE_H_
#define FRAMORA_OUTPUT_UPSCALER_CHOICE_H_

#include <string>
#include <string_view>

#include "output/vulkan_devices.h"

namespace framora::output {

// The environment variable that overrides the rule (README, "AI upscaling"):
//   "always" starts the upscaler whatever Vulkan lists (it then picks its device itself);
//   "never" always enlarges on the CPU;
//   unset, "auto" or anything else: the rule below.
inline constexpr char kUpscalerVariable[] = "FRAMORA_UPSCALER";

enum class UpscalerMode { kAuto, kAlways, kNever };

// The mode a value of kUpscalerVariable asks for; `value` may be null (unset).
UpscalerMode upscaler_mode_from(const char* value);

struct UpscalerChoice {
  bool use_upscaler = false;
  // English. When used: the GPU's name, or why it is used without one. When not: why not
  // ("no Vulkan loader (...)", "no Vulkan device", "only CPU Vulkan devices: llvmpipe ...").
  std::string reason;
};

// The rule: in kAuto the upscaler is used when `found` lists a device that is not of the CPU
// type, and the reason names the one it will pick (a discrete GPU before an integrated one,
// before any other). Pure.
UpscalerChoice choose_upscaler(UpscalerMode mode, const VulkanDevices& found);

// The rule for this process: reads kUpscalerVariable, and asks the Vulkan loader only when
// the mode is kAuto.
UpscalerChoice choose_upscaler_here();

}  // namespace framora::output

#endif  // FRAMORA_OUTPUT_UPSCALER_CHOICE_H_
