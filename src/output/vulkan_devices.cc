/*
 * Lists this machine's Vulkan physical devices without linking against Vulkan. loader() opens the
 * loader library once and caches its vkGetInstanceProcAddr, or the reason it could not be had.
 * list_vulkan_devices() fetches vkCreateInstance through it and makes a short-lived instance. It
 * then fetches the instance-level commands with that instance, enumerates the devices and reads
 * each one's name and type, and destroys the instance last. Every failure ends up as text in the
 * answer rather than as an exception.
 */
#include "output/vulkan_devices.h"

#define VK_NO_PROTOTYPES  // Every entry point comes from the loader opened at run time.
#include <fmt/format.h>
#include <vulkan/vulkan.h>

#include "platform/shared_library.h"

namespace framora::output {

namespace {

// The loader's name and ABI: libvulkan.so.1, vulkan-1.dll.
constexpr char kLoaderName[] = "vulkan";
constexpr int kLoaderVersion = 1;

// The loader's one exported entry point, or the reason it could not be had.
struct Loader {
  // list_vulkan_devices tests this pointer, not `error`, to decide whether the loader can be used.
  PFN_vkGetInstanceProcAddr get_proc = nullptr;
  std::string error;
};

// Opened on first use and never closed: drivers loaded through it may keep threads of their
// own that would outlive an unloaded library.
const Loader& loader() {
  // A function-local static is initialised once, even under concurrent first calls. A failure is
  // cached too, so a loader installed later is not seen until the process restarts.
  static const Loader opened = [] {
    Loader result;
    auto library = platform::open_shared_library(kLoaderName, kLoaderVersion);
    if (!library.ok()) {
      result.error = library.error();
      return result;
    }
    result.get_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(
        platform::shared_library_symbol(*library, "vkGetInstanceProcAddr"));
    if (result.get_proc == nullptr) result.error = "the Vulkan loader has no vkGetInstanceProcAddr";
    return result;
  }();
  return opened;
}

// Any value not named here, VK_PHYSICAL_DEVICE_TYPE_OTHER included, becomes kOther.
VulkanDeviceType type_of(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return VulkanDeviceType::kIntegratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return VulkanDeviceType::kDiscreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return VulkanDeviceType::kVirtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      return VulkanDeviceType::kCpu;
    default:
      return VulkanDeviceType::kOther;
  }
}

// Resolves through the cached loader, so it is only called after list_vulkan_devices has checked
// that get_proc is set. The result is null when the loader does not know `name`.
template <typename Function>
Function instance_proc(VkInstance instance, const char* name) {
  return reinterpret_cast<Function>(loader().get_proc(instance, name));
}

}  // namespace

// kOther and any value cast into the enum outside its members fall through to "other".
std::string_view type_name(VulkanDeviceType type) {
  switch (type) {
    case VulkanDeviceType::kDiscreteGpu:
      return "discrete GPU";
    case VulkanDeviceType::kIntegratedGpu:
      return "integrated GPU";
    case VulkanDeviceType::kVirtualGpu:
      return "virtual GPU";
    case VulkanDeviceType::kCpu:
      return "CPU";
    case VulkanDeviceType::kOther:
      break;
  }
  return "other";
}

VulkanDevices list_vulkan_devices() {
  VulkanDevices answer;
  if (loader().get_proc == nullptr) {
    answer.error = loader().error;
    return answer;
  }
  // From here on the loader exists; any later failure leaves loader_found true and sets only
  // `error`.
  answer.loader_found = true;

  // vkCreateInstance is a global command, so it is fetched with a null instance.
  const auto create = instance_proc<PFN_vkCreateInstance>(VK_NULL_HANDLE, "vkCreateInstance");
  if (create == nullptr) {
    answer.error = "the Vulkan loader has no vkCreateInstance";
    return answer;
  }
  VkApplicationInfo application{};
  application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  application.pApplicationName = "framora";
  // Asks for Vulkan 1.0 with no layers or extensions.
  application.apiVersion = VK_API_VERSION_1_0;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &application;
  VkInstance instance = VK_NULL_HANDLE;
  // On failure no instance was made, so there is nothing to destroy.
  if (const VkResult created = create(&info, nullptr, &instance); created != VK_SUCCESS) {
    // VK_ERROR_INCOMPATIBLE_DRIVER (-9): the loader found no driver at all.
    answer.error = created == VK_ERROR_INCOMPATIBLE_DRIVER
                       ? "no Vulkan driver is installed"
                       : fmt::format("vkCreateInstance failed ({})", static_cast<int>(created));
    return answer;
  }

  // Instance-level commands can only be fetched once an instance exists.
  const auto destroy = instance_proc<PFN_vkDestroyInstance>(instance, "vkDestroyInstance");
  const auto enumerate =
      instance_proc<PFN_vkEnumeratePhysicalDevices>(instance, "vkEnumeratePhysicalDevices");
  const auto properties_of =
      instance_proc<PFN_vkGetPhysicalDeviceProperties>(instance, "vkGetPhysicalDeviceProperties");
  std::uint32_t count = 0;
  std::vector<VkPhysicalDevice> physical;
  // Starts as a failure so that a missing enumerate or properties_of reports an error with this
  // code instead of an empty list.
  VkResult listed = VK_ERROR_INITIALIZATION_FAILED;
  if (enumerate != nullptr && properties_of != nullptr) {
    // Two-call form: the first call gives the count and the second fills the array. The count may
    // shrink in between, hence the second resize.
    listed = enumerate(instance, &count, nullptr);
    // A count of 0 leaves `physical` empty and gives no error.
    if (listed == VK_SUCCESS && count > 0) {
      physical.resize(count);
      listed = enumerate(instance, &count, physical.data());
      physical.resize(count);
    }
  }
  // VK_INCOMPLETE still returns `count` valid handles, and those are listed.
  if (listed == VK_SUCCESS || listed == VK_INCOMPLETE) {
    for (VkPhysicalDevice device : physical) {
      VkPhysicalDeviceProperties properties{};
      properties_of(device, &properties);
      answer.devices.push_back({properties.deviceName, type_of(properties.deviceType)});
    }
  } else {
    answer.error = fmt::format("vkEnumeratePhysicalDevices failed ({})", static_cast<int>(listed));
  }
  // The physical-device handles belong to the instance, so all properties are read before it is
  // destroyed.
  if (destroy != nullptr) destroy(instance, nullptr);
  return answer;
}

}  // namespace framora::output
