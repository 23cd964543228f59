#pragma once
// The window's presents, made on a thread of their own ("halvern-present").
// A CPU device copies the whole image to the display server inside the
// present call, after waiting for the frame to be drawn; on the main thread
// that is most of a frame's time. A swapchain has one present outstanding
// at most: the frame after it takes its outcome before it touches the
// swapchain again, so acquire and present never run at once on it. Frames
// shown through shared memory have no swapchain, and the next frame is drawn
// while the last one is shown.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/threads/channel.h"
#include "render/gpu/device.h"
#include "render/gpu/render_error.h"

namespace hv::render {

class SubmittedFrame;
struct Image;

struct PresentRequest {
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  uint32_t image = 0;
  VkSemaphore wait = VK_NULL_HANDLE;  // signalled by the frame that drew the image
  // Shown through shared memory: the frame that drew the image, waited for
  // before the image's mapped rows are read.
  std::shared_ptr<SubmittedFrame> frame;
  std::shared_ptr<const Image> drawn;
};

struct PresentOutcome {
  PresentRequest request;
  VkResult result = VK_SUCCESS;
  std::string why;  // a failure in words, where the result alone does not say it
};

using PresentCall = std::function<PresentOutcome(const PresentRequest&)>;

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

  // Hands a present over, to be made after those outstanding.
  void send(const PresentRequest& request);
  // Waits for the oldest outstanding present and gives its outcome; none
  // when no present was outstanding.
  std::optional<PresentOutcome> finish();
  size_t outstanding() const { return outstanding_; }

 private:
  PresentThread() = default;

  Channel<PresentRequest> requests_;
  Channel<PresentOutcome> outcomes_;
  std::thread thread_;
  size_t outstanding_ = 0;
};

}  // namespace hv::render
