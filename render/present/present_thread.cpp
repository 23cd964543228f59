/*
 * Carries presents to a worker thread through one channel and brings their outcomes back through
 * another, in the order sent. send and finish change the count of outstanding presents without a
 * lock, so both belong to one calling thread.
 */
#include "render/present/present_thread.h"

#include <system_error>

#include "platform/threads/named.h"

namespace hv::render {

VkResult present_on_queue(Device& device, const PresentRequest& request) {
  VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
  present.waitSemaphoreCount = 1;
  present.pWaitSemaphores = &request.wait;
  present.swapchainCount = 1;
  present.pSwapchains = &request.swapchain;
  present.pImageIndices = &request.image;
  std::lock_guard guard(device.queue_lock);
  return vkQueuePresentKHR(device.queue, &present);
}

RenderResult<std::unique_ptr<PresentThread>> PresentThread::start(PresentCall present) {
  std::unique_ptr<PresentThread> made(new PresentThread());
  try {
    // The thread holds a plain pointer to the object, which stays valid when the unique_ptr moves,
    // as the destructor joins before the channels go.
    made->thread_ = spawn_named("halvern-present", [self = made.get(), present = std::move(present)] {
      // Every request gets its outcome, also those still queued at the end.
      while (auto request = self->requests_.recv()) {
        PresentOutcome outcome = present(*request);
        // What the request holds is let go of where the outcome is taken, not here.
        request.reset();
        self->outcomes_.send(std::move(outcome));
      }
    });
  } catch (const std::system_error& e) {
    return render_fail(RenderErrorKind::Swapchain, std::string("cannot start the present thread: ") + e.what());
  }
  return made;
}

PresentThread::~PresentThread() {
  requests_.close();
  if (thread_.joinable()) thread_.join();
}

void PresentThread::send(const PresentRequest& request) {
  // Counts accepted requests only; otherwise finish would wait for an outcome that never comes.
  if (requests_.send(request)) ++outstanding_;
}

std::optional<PresentOutcome> PresentThread::finish() {
  if (outstanding_ == 0) return std::nullopt;
  --outstanding_;
  return outcomes_.recv();
}

}  // namespace hv::render
