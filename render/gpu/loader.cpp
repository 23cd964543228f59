/*
 * Brings Vulkan up to a usable instance in two calls that must run in order: load_vulkan_loader
 * fills volk's global function pointers, and create_instance calls through them. Failures come
 * back as error results, and a half-made Instance cleans up through its destructor.
 */
#include "render/gpu/loader.h"

#include <dlfcn.h>

#include <algorithm>

#include "render/gpu/vk_text.h"

namespace hv::render {

RenderResult<LoaderInfo> load_vulkan_loader(const char* library) {
  // The handle stays open for the life of the process, as the entry points
  // taken from it do.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return render_fail(RenderErrorKind::LoaderMissing, "failed to load the Vulkan shared library");
  auto get_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(handle, "vkGetInstanceProcAddr"));
  if (!get_proc) {
    dlclose(handle);
    return render_fail(RenderErrorKind::LoaderMissing, "the Vulkan library has no vkGetInstanceProcAddr");
  }
  volkInitializeCustom(get_proc);
  // volk leaves a pointer null when the lookup fails, so the functions create_instance depends on
  // are tested here rather than crashing there.
  if (!vkCreateInstance || !vkEnumerateInstanceExtensionProperties || !vkEnumerateInstanceLayerProperties)
    return render_fail(RenderErrorKind::LoaderMissing, "the Vulkan loader lacks its global functions");
  LoaderInfo info;
  // Absent from a Vulkan 1.0 loader, so a null pointer is no error and the default version stands.
  if (vkEnumerateInstanceVersion) {
    uint32_t version = 0;
    if (vkEnumerateInstanceVersion(&version) == VK_SUCCESS) info.version = version;
  }
  return info;
}

Instance::~Instance() {
  // A failed create_instance leaves the handle null, and then there is nothing to destroy.
  if (handle) vkDestroyInstance(handle, nullptr);
}

RenderResult<std::shared_ptr<Instance>> create_instance(const InstanceRequest& request) {
  uint32_t count = 0;
  std::vector<VkExtensionProperties> offered;
  VkResult listed = VK_INCOMPLETE;
  // The list can grow between the call that counts and the call that fills; the second then
  // returns VK_INCOMPLETE and both run again.
  while (listed == VK_INCOMPLETE) {
    listed = vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    if (listed != VK_SUCCESS) break;
    offered.resize(count);
    listed = vkEnumerateInstanceExtensionProperties(nullptr, &count, offered.data());
    // The second call may write fewer entries than were counted, so the unused tail is cut off.
    offered.resize(count);
  }
  if (listed != VK_SUCCESS) return render_fail(RenderErrorKind::InstanceCreation, vk_result_text(listed));

  auto instance = std::make_shared<Instance>();
  // Skips names already present, since the window and headset lists may repeat each other or
  // VK_KHR_surface.
  auto add = [&](const std::string& name) {
    if (std::find(instance->extensions.begin(), instance->extensions.end(), name) == instance->extensions.end())
      instance->extensions.push_back(name);
  };
  add(VK_KHR_SURFACE_EXTENSION_NAME);
  for (const auto& name : request.window_extensions) add(name);
  for (const auto& name : request.headset_extensions) add(name);
  VkInstanceCreateFlags flags = 0;
  // Only this extension is looked up in the offered list. A requested one that is missing makes
  // vkCreateInstance fail instead.
  const bool portability = std::any_of(offered.begin(), offered.end(), [](const VkExtensionProperties& e) {
    return std::string_view(e.extensionName) == VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME;
  });
  if (portability) {
    add(VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME);
    flags |= VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR;
  }
  // Collected once the extension list is complete: a later push_back could move the strings and
  // leave these pointers dangling.
  std::vector<const char*> names;
  for (const auto& name : instance->extensions) names.push_back(name.c_str());

  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Halvern Engine";
  app.pEngineName = "Halvern Engine";
  app.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.flags = flags;
  info.pApplicationInfo = &app;
  info.enabledExtensionCount = static_cast<uint32_t>(names.size());
  info.ppEnabledExtensionNames = names.data();
  const VkResult made = vkCreateInstance(&info, nullptr, &instance->handle);
  if (made != VK_SUCCESS) {
    // Keeps the destructor from passing an undefined handle to vkDestroyInstance.
    instance->handle = VK_NULL_HANDLE;
    return render_fail(RenderErrorKind::InstanceCreation, vk_result_text(made));
  }
  // Loads the instance-level functions, among them the vkDestroyInstance that the destructor
  // calls.
  volkLoadInstance(instance->handle);
  return instance;
}

}  // namespace hv::render
