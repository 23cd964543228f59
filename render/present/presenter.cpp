/*
 * Builds, rebuilds and tears down what a window's frames are shown with: either a Vulkan swapchain
 * or a set of own images shown through shared memory. Both kinds hand their presents to a
 * PresentThread, and settle_present takes the outcomes back, turning them into needs_rebuild or an
 * error. Teardown and rebuilding keep one order: settle the presents, wait for the submitted
 * frames, idle the queue, and only then destroy or replace images. Submitted frames are shared,
 * and each one frees its Vulkan objects when its last holder lets go.
 */
#include "render/present/presenter.h"

#include "render/gpu/vk_text.h"
#include "render/present/swapchain_choice.h"

namespace hv::render {

namespace {

RenderError swapchain_error(const std::string& text) { return RenderError{RenderErrorKind::Swapchain, text}; }

// Plain handles with no destructor: whoever holds one either moves its contents into a Presenter
// or calls destroy_built. It also serves to gather a presenter's old handles for destruction.
struct BuiltSwapchain {
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkSurfaceFormatKHR format{};
  VkExtent2D extent{};
  VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
  std::vector<TrackedImage> images;
  std::vector<VkSemaphore> rendered;
};

// Works on a half-built swapchain too, since null handles are skipped and the lists hold just what
// was made so far. The images themselves go with the swapchain; only their views are destroyed
// here. The GPU must be done with all of it. The final reset makes a second call harmless.
void destroy_built(const Device& device, BuiltSwapchain& built) {
  for (auto& image : built.images) {
    if (image.view) vkDestroyImageView(device.handle, image.view, nullptr);
  }
  for (VkSemaphore s : built.rendered) vkDestroySemaphore(device.handle, s, nullptr);
  if (built.swapchain) vkDestroySwapchainKHR(device.handle, built.swapchain, nullptr);
  built = BuiltSwapchain{};
}

// Leaves `old` for the caller to destroy, whether or not the build succeeds.
RenderResult<BuiltSwapchain> build_swapchain(const GpuContext& gpu, VkSurfaceKHR surface, VkExtent2D size, bool vsync,
                                             VkSwapchainKHR old) {
  const Device& device = *gpu.device;
  VkBool32 can_present = VK_FALSE;
  if (vkGetPhysicalDeviceSurfaceSupportKHR(device.physical, device.queue_family, surface, &can_present) !=
          VK_SUCCESS ||
      !can_present)
    return std::unexpected(swapchain_error("the GPU's graphics queue cannot present to this window"));
  VkSurfaceCapabilitiesKHR caps;
  if (VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device.physical, surface, &caps); r != VK_SUCCESS)
    return std::unexpected(swapchain_error(vk_result_text(r)));
  uint32_t count = 0;
  std::vector<VkSurfaceFormatKHR> formats;
  if (VkResult r = vkGetPhysicalDeviceSurfaceFormatsKHR(device.physical, surface, &count, nullptr); r != VK_SUCCESS)
    return std::unexpected(swapchain_error(vk_result_text(r)));
  formats.resize(count);
  if (VkResult r = vkGetPhysicalDeviceSurfaceFormatsKHR(device.physical, surface, &count, formats.data());
      r != VK_SUCCESS && r != VK_INCOMPLETE)
    return std::unexpected(swapchain_error(vk_result_text(r)));
  // The second call writes back how many formats it really filled in, which can be fewer than the
  // first call promised. With 4 announced and 3 written, the last entry would be an empty one that
  // the choice below could pick.
  formats.resize(count);
  const auto format = choose_surface_format(formats);
  if (!format) return std::unexpected(swapchain_error("the window's surface offers no image format"));
  auto mode = choose_present_mode(gpu, surface, vsync);
  if (!mode) return std::unexpected(mode.error());
  // Vulkan leaves a swapchain outside the surface's extent range undefined;
  // say so instead.
  if (size.width < caps.minImageExtent.width || size.height < caps.minImageExtent.height ||
      size.width > caps.maxImageExtent.width || size.height > caps.maxImageExtent.height)
    return std::unexpected(swapchain_error(
        "the window is " + std::to_string(size.width) + "x" + std::to_string(size.height) +
        " but its surface takes " + std::to_string(caps.minImageExtent.width) + "x" +
        std::to_string(caps.minImageExtent.height) + " to " + std::to_string(caps.maxImageExtent.width) + "x" +
        std::to_string(caps.maxImageExtent.height)));

  BuiltSwapchain built;
  built.format = *format;
  built.extent = size;
  built.mode = *mode;
  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = surface;
  info.minImageCount = choose_image_count(caps.minImageCount, caps.maxImageCount);
  info.imageFormat = format->format;
  info.imageColorSpace = format->colorSpace;
  info.imageExtent = size;
  info.imageArrayLayers = 1;
  info.imageUsage = choose_image_usage(caps.supportedUsageFlags);
  // Only the one queue family checked above uses the images, so no sharing between families is
  // needed.
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  info.presentMode = *mode;
  info.clipped = VK_TRUE;
  // Handing over the old swapchain lets the driver reuse its resources and retires it: no more
  // images can be acquired from it, but it still has to be destroyed.
  info.oldSwapchain = old;
  if (VkResult r = vkCreateSwapchainKHR(device.handle, &info, nullptr, &built.swapchain); r != VK_SUCCESS)
    return std::unexpected(swapchain_error(vk_result_text(r)));
  std::vector<VkImage> images;
  vkGetSwapchainImagesKHR(device.handle, built.swapchain, &count, nullptr);
  images.resize(count);
  if (VkResult r = vkGetSwapchainImagesKHR(device.handle, built.swapchain, &count, images.data()); r != VK_SUCCESS) {
    destroy_built(device, built);
    return std::unexpected(swapchain_error(vk_result_text(r)));
  }
  // On failure make_image_views has already destroyed the views it made, so destroy_built has just
  // the swapchain left to free.
  auto views = make_image_views(device, images, format->format);
  if (!views) {
    destroy_built(device, built);
    return std::unexpected(views.error());
  }
  for (size_t i = 0; i < images.size(); ++i) {
    TrackedImage image;
    image.handle = images[i];
    image.view = (*views)[i];
    image.format = format->format;
    image.extent = size;
    image.usage = info.imageUsage;
    built.images.push_back(image);
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore made = VK_NULL_HANDLE;
    if (VkResult r = vkCreateSemaphore(device.handle, &semaphore, nullptr, &made); r != VK_SUCCESS) {
      destroy_built(device, built);
      return std::unexpected(swapchain_error(vk_result_text(r)));
    }
    // One semaphore for each image, at the same index as the image.
    built.rendered.push_back(made);
  }
  return built;
}

// Images of the presenter's own, in the format and with the uses a
// swapchain's would have, for frames shown through shared memory.
constexpr uint32_t kOwnImages = 3;
constexpr VkFormat kOwnFormat = VK_FORMAT_B8G8R8A8_SRGB;

RenderResult<std::vector<std::shared_ptr<Image>>> make_own_images(const GpuContext& gpu, VkExtent2D size) {
  std::vector<std::shared_ptr<Image>> made;
  for (uint32_t i = 0; i < kOwnImages; ++i) {
    auto image = create_mapped_image(gpu.memory, kOwnFormat, size,
                                     VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    if (!image) return std::unexpected(image.error());
    made.push_back(std::move(*image));
  }
  return made;
}

// Own images and segments of `size` in place of the presenter's; nothing
// may be drawing or showing them.
RenderStatus rebuild_shared(Presenter& p, VkExtent2D size) {
  // The new images are made before anything of the presenter's is touched, so running out of
  // memory here leaves its present images in place.
  auto made = make_own_images(p.gpu, size);
  if (!made) return std::unexpected(made.error());
  if (auto resized = p.shared_window->resize(size, kOwnImages); !resized) return resized;
  // Nothing from here on reports a failure, so the image list, the per-image lists and the extent
  // change together. The tracked entries in `images` refer to the own images, which must therefore
  // live as long as they do.
  p.own_images = std::move(*made);
  p.images.clear();
  for (const auto& image : p.own_images) p.images.push_back(image->image);
  p.frame_fences.assign(p.images.size(), nullptr);
  p.kept_ui.assign(p.images.size(), 0);
  p.latest.reset();
  p.previous.reset();
  p.next_image = 0;
  p.extent = size;
  // Each frame is shown once drawn: nothing here waits for the display,
  // as nothing did in the CPU device's swapchain, whatever its mode.
  p.present_mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
  p.needs_rebuild = false;
  return {};
}

// Runs on the present thread. The order matters: the frame must be finished before its pixels are
// read, and the mapped memory must be invalidated before the CPU can rely on seeing what the GPU
// wrote. A failure of any step comes back as a lost surface with its reason in words, which
// settle_present then reports as an error. The request must carry both the frame and the drawn
// image.
PresentOutcome show_shared(SharedMemoryWindow& window, const PresentRequest& request) {
  PresentOutcome outcome{request};
  auto fail = [&](const RenderError& error) {
    outcome.result = VK_ERROR_SURFACE_LOST_KHR;
    outcome.why = error.text;
    return outcome;
  };
  if (auto drawn = request.frame->wait(); !drawn) return fail(drawn.error());
  const Image& image = *request.drawn;
  if (auto seen = image.allocator->invalidate(image.memory); !seen) return fail(seen.error());
  if (auto shown = window.show(request.image, image.rows, size_t(image.row_pitch)); !shown) return fail(shown.error());
  return outcome;
}

}  // namespace

SubmittedFrame::SubmittedFrame(GpuContext gpu, VkFence fence, VkCommandBuffer commands, VkSemaphore acquired,
                               std::vector<std::shared_ptr<const void>> kept)
    : gpu_(std::move(gpu)), fence_(fence), commands_(commands), acquired_(acquired), kept_(std::move(kept)) {}

// Dropping the last reference can block: the fence is waited for first, because the GPU may still
// be using the command buffer, the semaphore and the kept resources. The kept resources are
// released after this body, when the members are destroyed.
SubmittedFrame::~SubmittedFrame() {
  const VkDevice device = gpu_.device->handle;
  if (fence_) {
    vkWaitForFences(device, 1, &fence_, VK_TRUE, UINT64_MAX);
    vkDestroyFence(device, fence_, nullptr);
  }
  if (acquired_) vkDestroySemaphore(device, acquired_, nullptr);
  if (commands_) gpu_.commands->release(commands_);
}

// The fence is never reset here, so waiting again on a finished frame returns at once, and several
// holders may wait on the same frame.
RenderStatus SubmittedFrame::wait() const {
  const VkResult r = vkWaitForFences(gpu_.device->handle, 1, &fence_, VK_TRUE, UINT64_MAX);
  if (r != VK_SUCCESS) return render_fail(RenderErrorKind::Submit, vk_result_text(r));
  return {};
}

Presenter::~Presenter() {
  if (!gpu.device) return;
  // Its outcome no longer matters; the thread must be done with the swapchain.
  (void)settle_present();
  // Joins the thread before the images and the swapchain it works on are destroyed.
  presents.reset();
  wait_for_frames(frame_fences);
  frame_fences.clear();
  latest.reset();
  previous.reset();
  // The presentation engine may still read the last images.
  vkQueueWaitIdle(gpu.device->queue);
  if (shared_window) {
    // The views are the own images'.
    images.clear();
    own_images.clear();
  }
  BuiltSwapchain current{swapchain, format, extent, present_mode, std::move(images), std::move(rendered)};
  destroy_built(*gpu.device, current);
}

// Each failure leaves needs_rebuild set, so the presenter still counts as due for a rebuild.
RenderStatus Presenter::recreate(VkExtent2D size) {
  // The old swapchain is not retired under a present still being made; a
  // failed one is the frame's error, as if it had been presented in place.
  if (auto settled = settle_present(); !settled) {
    needs_rebuild = true;
    return settled;
  }
  wait_for_frames(frame_fences);
  // The frames' fences cover the drawing but not the presents, which may still be waiting on the
  // `rendered` semaphores destroyed below.
  vkQueueWaitIdle(gpu.device->queue);
  if (shared_window) {
    auto rebuilt = rebuild_shared(*this, size);
    if (!rebuilt) needs_rebuild = true;
    return rebuilt;
  }
  auto built = build_swapchain(gpu, surface, size, vsync, swapchain);
  if (!built) {
    needs_rebuild = true;
    return std::unexpected(built.error());
  }
  // These lists are indexed by image, and the new swapchain may have another number of images, so
  // nothing recorded for the old ones may survive.
  frame_fences.clear();
  latest.reset();
  previous.reset();
  BuiltSwapchain old{swapchain, format, extent, present_mode, std::move(images), std::move(rendered)};
  destroy_built(*gpu.device, old);
  swapchain = built->swapchain;
  format = built->format;
  extent = built->extent;
  present_mode = built->mode;
  images = std::move(built->images);
  rendered = std::move(built->rendered);
  frame_fences.assign(images.size(), nullptr);
  needs_rebuild = false;
  return {};
}

// Takes outcomes, oldest first, until at most `left` presents are outstanding. With 2 outstanding
// and `left` 1, it waits for one outcome and leaves the other under way. An error returns at once,
// and the outcomes behind it stay for a later call.
RenderStatus Presenter::settle_present(size_t left) {
  if (!presents) return {};
  while (presents->outstanding() > left) {
    const auto outcome = presents->finish();
    if (!outcome) return {};
    switch (outcome->result) {
      case VK_SUCCESS: break;
      // The picture was shown, so this is no error; the swapchain merely no longer matches the
      // surface exactly.
      case VK_SUBOPTIMAL_KHR: needs_rebuild = true; break;
      case VK_ERROR_OUT_OF_DATE_KHR:
        needs_rebuild = true;
        // The image may never come back from the presentation engine.
        if (outcome->request.image < frame_fences.size()) frame_fences[outcome->request.image] = nullptr;
        break;
      default:
        return render_fail(RenderErrorKind::Submit,
                           outcome->why.empty() ? vk_result_text(outcome->result) : outcome->why);
    }
  }
  return {};
}

RenderResult<std::unique_ptr<Presenter>> create_swapchain(const GpuContext& gpu, VkSurfaceKHR surface,
                                                          VkExtent2D size, bool vsync) {
  auto built = build_swapchain(gpu, surface, size, vsync, VK_NULL_HANDLE);
  if (!built) return std::unexpected(built.error());
  // The call captures the device and not the presenter, which does not exist yet.
  auto presents = PresentThread::start([device = gpu.device](const PresentRequest& request) {
    return PresentOutcome{request, present_on_queue(*device, request)};
  });
  if (!presents) {
    // No presenter owns the swapchain yet, so it has to be destroyed by hand.
    destroy_built(*gpu.device, *built);
    return std::unexpected(presents.error());
  }
  auto presenter = std::make_unique<Presenter>();
  presenter->presents = std::move(*presents);
  presenter->gpu = gpu;
  presenter->surface = surface;
  presenter->swapchain = built->swapchain;
  presenter->format = built->format;
  presenter->extent = built->extent;
  presenter->present_mode = built->mode;
  presenter->images = std::move(built->images);
  presenter->rendered = std::move(built->rendered);
  presenter->frame_fences.assign(presenter->images.size(), nullptr);
  presenter->vsync = vsync;
  return presenter;
}

RenderResult<std::unique_ptr<Presenter>> create_shared_memory_presenter(const GpuContext& gpu,
                                                                        std::shared_ptr<SharedMemoryWindow> window,
                                                                        VkExtent2D size, bool vsync) {
  auto presenter = std::make_unique<Presenter>();
  presenter->gpu = gpu;
  presenter->shared_window = std::move(window);
  presenter->format = {kOwnFormat, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  presenter->vsync = vsync;
  // rebuild_shared reads the presenter's GPU context and shared window, so both are set before it;
  // it leaves the format alone, which is why that is set here.
  if (auto built = rebuild_shared(*presenter, size); !built) return std::unexpected(built.error());
  auto presents = PresentThread::start([shown = presenter->shared_window](const PresentRequest& request) {
    return show_shared(*shown, request);
  });
  // No cleanup by hand is needed: the presenter's destructor frees what was built, and copes with
  // having no present thread.
  if (!presents) return std::unexpected(presents.error());
  presenter->presents = std::move(*presents);
  return presenter;
}

RenderResult<VkPresentModeKHR> choose_present_mode(const GpuContext& gpu, VkSurfaceKHR surface, bool vsync) {
  // Vulkan requires every surface that can be presented to to support FIFO, so there is no need to
  // ask.
  if (vsync) return VK_PRESENT_MODE_FIFO_KHR;
  uint32_t count = 0;
  if (VkResult r = vkGetPhysicalDeviceSurfacePresentModesKHR(gpu.device->physical, surface, &count, nullptr);
      r != VK_SUCCESS)
    return std::unexpected(swapchain_error(vk_result_text(r)));
  std::vector<VkPresentModeKHR> modes(count);
  if (VkResult r = vkGetPhysicalDeviceSurfacePresentModesKHR(gpu.device->physical, surface, &count, modes.data());
      r != VK_SUCCESS && r != VK_INCOMPLETE)
    return std::unexpected(swapchain_error(vk_result_text(r)));
  modes.resize(count);
  return choose_present_mode_from(false, modes);
}

// All or nothing: gives one view per image, in the order of the images, or destroys those already
// made and gives the error. The caller owns the views.
RenderResult<std::vector<VkImageView>> make_image_views(const Device& device, const std::vector<VkImage>& images,
                                                        VkFormat format) {
  std::vector<VkImageView> views;
  for (VkImage image : images) {
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    if (VkResult r = vkCreateImageView(device.handle, &info, nullptr, &view); r != VK_SUCCESS) {
      for (VkImageView made : views) vkDestroyImageView(device.handle, made, nullptr);
      return std::unexpected(swapchain_error(vk_result_text(r)));
    }
    views.push_back(view);
  }
  return views;
}

// Null entries belong to images with no frame to wait for. The references stay in the list;
// callers clear them afterwards.
void wait_for_frames(const std::vector<FrameFence>& frames) {
  for (const FrameFence& frame : frames) {
    // A failed wait leaves nothing better to do than go on.
    if (frame) (void)frame->wait();
  }
}

}  // namespace hv::render
