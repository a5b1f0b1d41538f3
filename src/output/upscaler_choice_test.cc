/*
 * Table test of choose_upscaler over hand-built device lists. Each case's variable value goes
 * through upscaler_mode_from, so null stands for an unset variable and "auto" behaves the same.
 */
#include "output/upscaler_choice.h"

#include <gtest/gtest.h>

namespace framora::output {
namespace {

using Type = VulkanDeviceType;

TEST(UpscalerChoiceTest, OnlyARealGpuOrTheUsersChoiceStartsTheUpscaler) {
  // A missing loader's message comes back wrapped in "no Vulkan loader (...)", while a loader that
  // reports an error gives that error as it stands.
  const VulkanDevices no_loader{false, {}, "libvulkan.so.1: cannot open shared object file"};
  const VulkanDevices no_driver{true, {}, "no Vulkan driver is installed"};
  const VulkanDevices none{true, {}, ""};
  const VulkanDevices cpu_only{
      true, {{"llvmpipe (LLVM 15.0.6, 256 bits)", Type::kCpu}, {"SwiftShader", Type::kCpu}}, ""};
  // The CPU device is skipped, and the discrete GPU wins although it is listed after the
  // integrated one.
  const VulkanDevices gpus{true,
                           {{"llvmpipe", Type::kCpu},
                            {"Intel(R) UHD Graphics 630", Type::kIntegratedGpu},
                            {"NVIDIA GeForce RTX 3060", Type::kDiscreteGpu}},
                           ""};
  // A virtual GPU on its own still counts as a real device and starts the upscaler.
  const VulkanDevices virtual_gpu{true, {{"Virtio-GPU Venus", Type::kVirtualGpu}}, ""};
  const struct {
    const char* name;
    const char* variable;
    // A reference is enough here because it binds to the const locals above, which outlive the
    // loop.
    const VulkanDevices& found;
    bool use_upscaler;
    std::string reason;
  } cases[] = {
      // clang-format off
      {"no loader",            nullptr,  no_loader,   false, "no Vulkan loader (libvulkan.so.1: cannot open shared object file)"},
      {"no driver",            nullptr,  no_driver,   false, "no Vulkan driver is installed"},
      {"no device",            "auto",   none,        false, "no Vulkan device"},
      {"CPU devices only",     nullptr,  cpu_only,    false, "only CPU Vulkan devices: llvmpipe (LLVM 15.0.6, 256 bits), SwiftShader"},
      {"the discrete GPU",     nullptr,  gpus,        true,  "NVIDIA GeForce RTX 3060"},
      {"a virtual GPU",        nullptr,  virtual_gpu, true,  "Virtio-GPU Venus"},
      {"forced on the CPU",    "always", cpu_only,    true,  "FRAMORA_UPSCALER=always"},
      {"forced, no loader",    "always", no_loader,   true,  "FRAMORA_UPSCALER=always"},
      {"refused with a GPU",   "never",  gpus,        false, "FRAMORA_UPSCALER=never"},
      {"an unknown value",     "gpu",    cpu_only,    false, "only CPU Vulkan devices: llvmpipe (LLVM 15.0.6, 256 bits), SwiftShader"},
      // clang-format on
  };
  // The forced cases show the mode is checked before the devices: "always" with no loader still
  // uses the upscaler, and an unknown value such as "gpu" falls back to the automatic rule.
  for (const auto& c : cases) {
    const UpscalerChoice choice = choose_upscaler(upscaler_mode_from(c.variable), c.found);
    EXPECT_EQ(choice.use_upscaler, c.use_upscaler) << c.name;
    EXPECT_EQ(choice.reason, c.reason) << c.name;
  }
}

}  // namespace
}  // namespace framora::output
