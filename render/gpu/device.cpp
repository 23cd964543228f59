/*
 * Waits until the logical device is idle, then destroys it, if one was made.
 */
#include "render/gpu/device.h"

namespace hv::render {

Device::~Device() {
  if (handle) {
    vkDeviceWaitIdle(handle);
    vkDestroyDevice(handle, nullptr);
  }
}

}  // namespace hv::render
