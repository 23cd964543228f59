#pragma once
// The window's presents, made on a thread of their own ("halvern-present").
// A CPU device copies the whole image to the display server inside the
// present call, after waiting for the frame to be drawn; on the main thread
// that is most of a frame's time. One present is outstanding at most: the
// frame after it takes its outcome before it touches the swapchain again,
// so acquire and present never run at once on the same swapchain.

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/threads/channel.h"
#include "render/gpu/device.h"
#include "render/gpu/render_error.h"

namespace hv::render {

struct PresentRequest {
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  uint32_t image = 0;
  VkSemaphore wait = VK_NULL_HANDLE;  // signalled by the frame that drew the image
};

struct PresentOutcome {
  PresentRequest request;
  VkResult result = VK_SUCCESS;
};

using PresentCall = std::function<VkResult(const PresentRequest&)>;

// Presents on the device's queue, holding its lock: the frame code submits
// on the same queue from the main thread.
VkResult present_on_queue(Device& device, const PresentRequest& request);

class PresentThread {
 public:
  // Fails when the system cannot start another thread.
  static RenderResult<std::unique_ptr<PresentThread>> start(PresentCall present);

  // Lets the outstanding present finish and joins the thread.
  ~PresentThread();
  PresentThread(const PresentThread&) = delete;
  PresentThread& operator=(const PresentThread&) = delete;

  // Hands a present over; the one before must have been finished.
  void send(const PresentRequest& request);
  // Waits for the outstanding present and gives its outcome; none when no
  // present was outstanding.
  std::optional<PresentOutcome> finish();

 private:
  PresentThread() = default;

  Channel<PresentRequest> requests_;
  Channel<PresentOutcome> outcomes_;
  std::thread thread_;
  bool outstanding_ = false;
};

}  // namespace hv::render
