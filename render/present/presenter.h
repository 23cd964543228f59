#pragma once
// The window's images, a swapchain's or its own shown through shared memory,
// and the fences of the frames drawn into them.

#include <memory>
#include <vector>

#include "render/gpu/gpu_context.h"
#include "render/present/present_thread.h"
#include "render/present/shared_memory_window.h"

namespace hv::render {

// One submitted frame: its fence, its command buffer and what it used. Once
// the last holder lets go it waits for the fence and gives everything back,
// so nothing the GPU still reads is released early.
class SubmittedFrame {
 public:
  SubmittedFrame(GpuContext gpu, VkFence fence, VkCommandBuffer commands, VkSemaphore acquired,
                 std::vector<std::shared_ptr<const void>> kept);
  ~SubmittedFrame();
  SubmittedFrame(const SubmittedFrame&) = delete;
  SubmittedFrame& operator=(const SubmittedFrame&) = delete;

  VkFence fence() const { return fence_; }
  // Blocks until the frame has finished on the GPU.
  RenderStatus wait() const;

 private:
  GpuContext gpu_;
  VkFence fence_;
  VkCommandBuffer commands_;
  VkSemaphore acquired_;
  std::vector<std::shared_ptr<const void>> kept_;
};

using FrameFence = std::shared_ptr<SubmittedFrame>;

// The window's images and how they reach the screen: a swapchain's, or
// where the frames are shown through shared memory (`shared_window`), the
// presenter's own mapped images, with no surface, swapchain or semaphores.
struct Presenter {
  GpuContext gpu;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkSurfaceFormatKHR format{};
  VkExtent2D extent{};
  std::vector<TrackedImage> images;          // with their views, in swapchain order
  std::vector<VkSemaphore> rendered;         // signalled by the frame that draws each image
  std::vector<FrameFence> frame_fences;      // one slot per image
  FrameFence latest, previous;
  VkPresentModeKHR present_mode = VK_PRESENT_MODE_FIFO_KHR;
  bool vsync = true;
  bool needs_rebuild = false;
  // Takes the presents off the main thread; none in a presenter that was never made.
  std::unique_ptr<PresentThread> presents;
  std::shared_ptr<SharedMemoryWindow> shared_window;
  std::vector<std::shared_ptr<Image>> own_images;  // behind `images` where there is no swapchain
  uint32_t next_image = 0;                         // the own image the next frame draws
  // For each own image, the key of the UI whose pixels it holds around the
  // scene's area (0: none; see record_scene_and_ui).
  std::vector<uint64_t> kept_ui;

  Presenter() = default;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;
  Presenter(Presenter&&) = default;
  ~Presenter();

  // A new swapchain for the size from the current one; on failure the
  // current one stays and needs_rebuild is set, so the next frame tries again.
  RenderStatus recreate(VkExtent2D size);

  // Waits for presents until no more than `left` are outstanding and takes
  // in their outcomes: out of date or suboptimal flags a rebuild, any other
  // failure is returned.
  RenderStatus settle_present(size_t left = 0);
  // The presents that may still be outstanding while the next frame is drawn.
  size_t presents_alongside() const { return shared_window ? 1 : 0; }
};

RenderResult<std::unique_ptr<Presenter>> create_swapchain(const GpuContext& gpu, VkSurfaceKHR surface,
                                                          VkExtent2D size, bool vsync);
// A presenter that shows its frames in an X11 window through shared memory;
// fails, saying why, where the window or its server cannot take them so.
RenderResult<std::unique_ptr<Presenter>> create_shared_memory_presenter(const GpuContext& gpu,
                                                                        std::shared_ptr<SharedMemoryWindow> window,
                                                                        VkExtent2D size, bool vsync);
RenderResult<VkPresentModeKHR> choose_present_mode(const GpuContext& gpu, VkSurfaceKHR surface, bool vsync);
RenderResult<std::vector<VkImageView>> make_image_views(const Device& device, const std::vector<VkImage>& images,
                                                        VkFormat format);

// Blocks until every frame in the slots has finished; empty slots are skipped.
void wait_for_frames(const std::vector<FrameFence>& frames);

}  // namespace hv::render
