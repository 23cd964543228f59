/*
 * Opens the Vulkan loader and creates a bare instance on a worker thread, then undoes both when
 * the DriverWarmup is destroyed. The future carries a Held from hold_drivers to let_go; a step
 * that fails returns it partly filled, and let_go undoes only what is there.
 */
#include "render/gpu/driver_warmup.h"

#include <dlfcn.h>

#include "render/gpu/vulkan.h"

namespace hv::render {

struct DriverWarmup::Held {
  void* library = nullptr;
  PFN_vkGetInstanceProcAddr get_proc = nullptr;
  VkInstance instance = VK_NULL_HANDLE;
};

namespace {

// The loader's own entry points through a handle of this thread's: the
// process-wide ones are set up by the start-up steps on the main thread.
DriverWarmup::Held* hold_drivers() {
  auto* held = new DriverWarmup::Held;
  held->library = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!held->library) return held;
  held->get_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(held->library, "vkGetInstanceProcAddr"));
  if (!held->get_proc) return held;
  auto create = reinterpret_cast<PFN_vkCreateInstance>(held->get_proc(VK_NULL_HANDLE, "vkCreateInstance"));
  if (!create) return held;
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Halvern Engine";
  app.pEngineName = "Halvern Engine";
  app.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  // A failed create may leave the handle undefined; null tells let_go that there is nothing to
  // destroy.
  if (create(&info, nullptr, &held->instance) != VK_SUCCESS) held->instance = VK_NULL_HANDLE;
  return held;
}

void let_go(DriverWarmup::Held* held) {
  if (!held) return;
  if (held->instance) {
    auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(held->get_proc(held->instance, "vkDestroyInstance"));
    if (destroy) destroy(held->instance, nullptr);
  }
  // Closed last, since destroy is code reached through this library.
  if (held->library) dlclose(held->library);
  delete held;
}

}  // namespace

DriverWarmup DriverWarmup::start() {
  DriverWarmup warmup;
  // Without launch::async the work could be deferred until the destructor's get().
  warmup.held_ = std::async(std::launch::async, hold_drivers);
  return warmup;
}

DriverWarmup::~DriverWarmup() {
  // A moved-from warmup has no shared state, and get() needs one.
  if (held_.valid()) let_go(held_.get());
}

}  // namespace hv::render
