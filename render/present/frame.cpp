#include "render/present/frame.h"

#include <cstring>
#include <functional>

#include "render/gpu/vk_text.h"

namespace hv::render {

namespace {

using Clock = std::chrono::steady_clock;

RenderError submit_error(VkResult r) { return RenderError{RenderErrorKind::Submit, vk_result_text(r)}; }

struct Acquired {
  uint32_t index = 0;
  VkSemaphore semaphore = VK_NULL_HANDLE;
};

// The swapchain's next image and the semaphore its reading ends on; none
// when the swapchain is out of date and must be rebuilt.
RenderResult<std::optional<Acquired>> acquire(Presenter& p) {
  const VkDevice device = p.gpu.device->handle;
  Acquired acquired;
  VkSemaphoreCreateInfo semaphore_info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  if (VkResult r = vkCreateSemaphore(device, &semaphore_info, nullptr, &acquired.semaphore); r != VK_SUCCESS)
    return std::unexpected(RenderError{RenderErrorKind::Swapchain, vk_result_text(r)});
  const VkResult got =
      vkAcquireNextImageKHR(device, p.swapchain, UINT64_MAX, acquired.semaphore, VK_NULL_HANDLE, &acquired.index);
  if (got == VK_ERROR_OUT_OF_DATE_KHR || (got != VK_SUCCESS && got != VK_SUBOPTIMAL_KHR)) {
    vkDestroySemaphore(device, acquired.semaphore, nullptr);
    if (got == VK_ERROR_OUT_OF_DATE_KHR) {
      p.needs_rebuild = true;
      return std::nullopt;
    }
    return std::unexpected(RenderError{RenderErrorKind::Swapchain, vk_result_text(got)});
  }
  if (got == VK_SUBOPTIMAL_KHR) p.needs_rebuild = true;
  return acquired;
}

// Steps common to every window frame; `record` fills the acquired image.
// Nothing (and no times) when the frame was not drawn.
// Where the image keeps its pixels between frames, `record` is given the
// key of the UI it holds (see record_scene_and_ui) and where to leave the
// key of what it draws (left 0: not known); elsewhere 0 and null.
using RecordFrame = std::function<RenderStatus(CommandRecorder&, TrackedImage&, uint64_t held, uint64_t* leaves)>;
RenderResult<std::optional<FrameTimes>> run_frame(Presenter& p, VkExtent2D window, const RecordFrame& record) {
  if (window.width == 0 || window.height == 0) return std::nullopt;
  FrameTimes times;
  // The last frame's present ends before the swapchain is used again; how it
  // went is this frame's news, and an out-of-date or suboptimal present
  // rebuilds the swapchain before this frame acquires. Frames shown through
  // shared memory are drawn while the one before is shown.
  const auto settle_start = Clock::now();
  if (auto settled = p.settle_present(p.presents_alongside()); !settled) return std::unexpected(settled.error());
  const auto settled_wait = Clock::now() - settle_start;
  if (p.needs_rebuild || window.width != p.extent.width || window.height != p.extent.height) {
    if (auto rebuilt = p.recreate(window); !rebuilt) return std::unexpected(rebuilt.error());
  }
  const VkDevice device = p.gpu.device->handle;
  const auto t0 = Clock::now();
  Acquired acquired;
  if (p.shared_window) {
    acquired.index = p.next_image;
    p.next_image = (p.next_image + 1) % uint32_t(p.images.size());
  } else if (auto got = acquire(p); !got) {
    return std::unexpected(got.error());
  } else if (!*got) {
    return std::nullopt;
  } else {
    acquired = **got;
  }
  TrackedImage& image = p.images[acquired.index];
  // The image is reused: first the last frame that drew into it must end.
  if (FrameFence& slot = p.frame_fences[acquired.index]) {
    if (auto waited = slot->wait(); !waited) {
      // The acquire's signal is still pending; the semaphore must outlive it.
      vkQueueWaitIdle(p.gpu.device->queue);
      vkDestroySemaphore(device, acquired.semaphore, nullptr);
      return std::unexpected(waited.error());
    }
  }
  times.gpu_wait = settled_wait + (Clock::now() - t0);

  const auto t1 = Clock::now();
  auto commands = p.gpu.commands->allocate();
  if (!commands) {
    vkQueueWaitIdle(p.gpu.device->queue);
    vkDestroySemaphore(device, acquired.semaphore, nullptr);
    return std::unexpected(commands.error());
  }
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(*commands, &begin);
  CommandRecorder recorder(p.gpu.device, *commands);
  // Where the frame's GPU time goes, pass by pass, while someone measures it
  // and where the device keeps time.
  std::shared_ptr<PassTimestamps> timer = stamp_this_window_frame() ? PassTimestamps::create(p.gpu.memory) : nullptr;
  if (timer) {
    timer->start(*commands);
    recorder.time_passes(timer.get());
  }
  // Whatever a swapchain's image held is gone; the first use waits at the
  // colour output stage, for the acquire. An own image keeps its pixels and
  // the state the last frame left it in.
  uint64_t* kept_ui = acquired.index < p.kept_ui.size() ? &p.kept_ui[acquired.index] : nullptr;
  if (!kept_ui)
    image.state = ImageState{VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                             VK_ACCESS_2_NONE};
  const uint64_t held = kept_ui ? std::exchange(*kept_ui, 0) : 0;
  uint64_t left = 0;
  RenderStatus recorded = record(recorder, image, held, kept_ui ? &left : nullptr);
  if (recorded && kept_ui) *kept_ui = left;
  if (!recorded) {
    // The image was acquired and must still be presented: it goes out
    // cleared, the error after it. What the thrown-away recording did to
    // other images never happens.
    recorder.restore_image_states();
    vkResetCommandBuffer(*commands, 0);
    vkBeginCommandBuffer(*commands, &begin);
    recorder = CommandRecorder(p.gpu.device, *commands);
    timer.reset();
    image.state.layout = VK_IMAGE_LAYOUT_UNDEFINED;
    recorder.transition(image, ImageUse::TransferDestination, true);
    const VkClearColorValue black{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(*commands, image.handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
  }
  recorder.transition(image, p.shared_window ? ImageUse::HostRead : ImageUse::Present);
  if (timer) timer->end(*commands);
  times.record = Clock::now() - t1;

  const auto t2 = Clock::now();
  if (VkResult r = vkEndCommandBuffer(*commands); r != VK_SUCCESS) {
    vkQueueWaitIdle(p.gpu.device->queue);
    vkDestroySemaphore(device, acquired.semaphore, nullptr);
    p.gpu.commands->release(*commands);
    return std::unexpected(submit_error(r));
  }
  const auto build = Clock::now() - t2;

  // Never three frames in flight: the one two back ends first.
  const auto wait_start = Clock::now();
  if (FrameFence two_back = std::exchange(p.previous, nullptr)) {
    if (auto waited = two_back->wait(); !waited) {
      vkQueueWaitIdle(p.gpu.device->queue);
      vkDestroySemaphore(device, acquired.semaphore, nullptr);
      p.gpu.commands->release(*commands);
      return std::unexpected(waited.error());
    }
  }
  const auto wait_end = Clock::now();
  times.gpu_wait += wait_end - wait_start;

  VkFence fence = VK_NULL_HANDLE;
  VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  if (VkResult r = vkCreateFence(device, &fence_info, nullptr, &fence); r != VK_SUCCESS) {
    vkQueueWaitIdle(p.gpu.device->queue);
    vkDestroySemaphore(device, acquired.semaphore, nullptr);
    p.gpu.commands->release(*commands);
    return std::unexpected(submit_error(r));
  }
  VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
  wait.semaphore = acquired.semaphore;
  wait.stageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
  VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
  // Frames shown through shared memory wait for nothing and signal only their fence.
  const bool swapchain = !p.shared_window;
  if (swapchain) signal.semaphore = p.rendered[acquired.index];
  signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  VkCommandBufferSubmitInfo command{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
  command.commandBuffer = *commands;
  VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
  submit.waitSemaphoreInfoCount = swapchain ? 1 : 0;
  submit.pWaitSemaphoreInfos = &wait;
  submit.commandBufferInfoCount = 1;
  submit.pCommandBufferInfos = &command;
  submit.signalSemaphoreInfoCount = swapchain ? 1 : 0;
  submit.pSignalSemaphoreInfos = &signal;
  VkResult submitted;
  {
    std::lock_guard guard(p.gpu.device->queue_lock);
    submitted = vkQueueSubmit2(p.gpu.device->queue, 1, &submit, fence);
  }
  if (submitted != VK_SUCCESS) {
    vkQueueWaitIdle(p.gpu.device->queue);
    vkDestroyFence(device, fence, nullptr);
    vkDestroySemaphore(device, acquired.semaphore, nullptr);
    p.gpu.commands->release(*commands);
    return std::unexpected(submit_error(submitted));
  }
  for (const std::function<void()>& hook : recorder.take_submit_hooks()) hook();
  std::vector<std::shared_ptr<const void>> kept = recorder.take_kept();
  if (timer) {
    // Released, and so read, after the frame's fence.
    timer->submitted();
    kept.push_back(std::move(timer));
  }
  auto frame = std::make_shared<SubmittedFrame>(p.gpu, fence, *commands, acquired.semaphore, std::move(kept));
  // The present is made on the present thread; the next frame (or a
  // rebuild) takes in its outcome.
  PresentRequest request{.swapchain = p.swapchain, .image = acquired.index};
  if (swapchain) {
    request.wait = p.rendered[acquired.index];
  } else {
    request.frame = frame;
    request.drawn = p.own_images[acquired.index];
  }
  p.presents->send(request);
  p.previous = std::exchange(p.latest, frame);
  p.frame_fences[acquired.index] = frame;
  times.submit = build + (Clock::now() - wait_end);
  if (!recorded) return std::unexpected(recorded.error());
  return times;
}

}  // namespace

RenderStatus upload_ui(CommandRecorder& r, const UiLayer& ui) {
  if (!ui.renderer || !ui.output) return {};
  if (auto done = ui.renderer->upload(r, ui.output->textures); !done) return done;
  if (ui.more_updates) return ui.renderer->upload(r, *ui.more_updates);
  return {};
}

RenderStatus record_ui(CommandRecorder& r, const UiLayer& ui, TrackedImage& target) {
  if (!ui.renderer || !ui.output) return {};
  auto drawn = ui.renderer->record(r, target, ui.output->primitives, ui.output->pixels_per_point);
  if (!drawn) return std::unexpected(drawn.error());
  return {};
}

// The scene on `target` (or its `area`) with the UI over it. The UI's draws
// go into the scene's last pass, which writes the whole image already,
// where the scene takes them; otherwise they get a pass of their own after
// it. Where the target keeps its pixels from frame to frame, `held` is the
// key (UiRenderer::prepared_key) of the UI it holds outside the area (0:
// none), and the same UI again is drawn only inside the area; `leaves` is
// given the key of what this frame leaves there.
RenderStatus record_scene_and_ui(CommandRecorder& r, FramePasses& passes, const UiLayer& ui, TrackedImage& target,
                                 std::optional<VkRect2D> area = std::nullopt, uint64_t held = 0,
                                 uint64_t* leaves = nullptr) {
  if (!ui.renderer || !ui.output) return passes.record_scene(r, target, nullptr, area);
  UiRenderer& renderer = *ui.renderer;
  auto draws = renderer.prepare(r, target.extent, ui.output->primitives, ui.output->pixels_per_point);
  if (!draws) return std::unexpected(draws.error());
  if (*draws == 0) return passes.record_scene(r, target, nullptr, area);
  const uint64_t key = leaves && area ? renderer.prepared_key(*area) : 0;
  PostOverlay overlay{[&renderer](CommandRecorder& rec, VkFormat depth) { return renderer.draw_prepared(rec, depth); },
                      {}};
  if (key != 0 && key == held) {
    if (auto within = renderer.draw_only_within(r, *area); !within) return within;
    overlay.outside_kept = true;
  } else {
    overlay.opaque = renderer.prepared_opaque();
  }
  if (auto done = passes.record_scene(r, target, &overlay, area); !done) return done;
  if (!overlay.drawn) return renderer.record_prepared(r, target);
  // What lies outside the area is the clear's and the UI's alone.
  if (leaves) *leaves = key;
  return {};
}

// The UI alone over black, where no world shows.
RenderStatus record_ui_over_black(CommandRecorder& r, const UiLayer& ui, TrackedImage& target) {
  const VkClearColorValue black{{0, 0, 0, 1}};
  if (ui.renderer && ui.output) {
    auto draws = ui.renderer->prepare(r, target.extent, ui.output->primitives, ui.output->pixels_per_point);
    if (!draws) return std::unexpected(draws.error());
    return ui.renderer->record_prepared(r, target, black);
  }
  RenderingSetup setup;
  setup.colors.push_back(ColorAttachment{&target, black});
  setup.extent = target.extent;
  r.begin_rendering(setup);
  r.end_rendering();
  return {};
}

bool is_empty(const std::optional<VkRect2D>& area) {
  return area && (area->extent.width == 0 || area->extent.height == 0);
}

bool draws_game_view(const GameView& view) { return view.passes && view.ui.renderer && view.target && *view.target; }

RenderResult<std::optional<FrameTimes>> present_frame(Presenter& presenter, VkExtent2D window,
                                                      const PresentInputs& in) {
  return run_frame(presenter, window,
                   [&](CommandRecorder& r, TrackedImage& image, uint64_t held, uint64_t* leaves) -> RenderStatus {
    if (auto done = upload_ui(r, in.ui); !done) return done;
    r.end_pass(kPassUploads);
    if (in.ui_covers_window) {
      if (auto done = record_ui(r, in.ui, image); !done) return done;
    } else if (is_empty(in.scene_area) || !in.passes) {
      if (auto done = record_ui_over_black(r, in.ui, image); !done) return done;
    } else {
      if (!in.skip_shadows) {
        if (auto done = in.passes->record_shadows(r); !done) return done;
      }
      if (auto done = record_scene_and_ui(r, *in.passes, in.ui, image, in.scene_area, held, leaves); !done)
        return done;
    }
    r.end_pass(kPassUi);
    if (in.capture_window && in.window_capture) *in.window_capture = capture_image(presenter.gpu.memory, r, image);
    if (in.game_view && draws_game_view(*in.game_view)) {
      const GameView& view = *in.game_view;
      TrackedImage& target = (*view.target)->image;
      // A new target may replace this one while the frame is still drawn.
      r.keep(*view.target);
      if (auto done = upload_ui(r, view.ui); !done) return done;
      if (auto done = record_scene_and_ui(r, *view.passes, view.ui, target); !done) return done;
      r.end_pass(kPassUi);
      if (view.capture) *view.capture = capture_image(presenter.gpu.memory, r, target);
    }
    return {};
  });
}

RenderStatus present_ui_frame(Presenter& presenter, VkExtent2D window, UiFrame& ui, UiRenderer& renderer,
                              float value) {
  ui.run(value);
  UiOutput& output = ui.output();
  const UiLayer layer{&renderer, &output, nullptr};
  auto drawn = run_frame(presenter, window, [&](CommandRecorder& r, TrackedImage& image, uint64_t, uint64_t*) {
    // The renderer keeps the updates' pixels rather than a copy (the first
    // frame's font atlas is many megabytes); only a drawn frame gets here.
    if (auto done = renderer.upload(r, std::move(output.textures)); !done) return done;
    return record_ui(r, layer, image);
  });
  // Presented or skipped, the frees apply, and a skipped frame's updates
  // wait for the next frame drawn; after an error both are dropped.
  if (!drawn) {
    output.textures.clear();
    output.freed.clear();
    return std::unexpected(drawn.error());
  }
  renderer.end_frame(output, drawn->has_value());
  return {};
}

CaptureSlot capture_image(const std::shared_ptr<MemoryAllocator>& allocator, CommandRecorder& recorder,
                          TrackedImage& image) {
  switch (image.format) {
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB:
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB: break;
    default: return RenderError{RenderErrorKind::Resource, "cannot capture " + vk_format_name(image.format)};
  }
  if (!(image.usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT))
    return RenderError{RenderErrorKind::Resource, "the image cannot be copied from (its surface does not allow it)"};
  auto buffer = create_buffer(allocator, VkDeviceSize(image.extent.width) * image.extent.height * 4,
                              VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
  if (!buffer) return buffer.error();
  recorder.copy_image_to_buffer(image, **buffer);
  recorder.keep(*buffer);
  return capture::Captured{*buffer, image.extent.width, image.extent.height, image.format};
}

Result<ScreenshotImage> finish_screenshot(const CaptureSlot& slot) {
  if (std::holds_alternative<capture::NotDrawn>(slot)) return fail("the window was not drawn this frame (minimized?)");
  if (const auto* error = std::get_if<RenderError>(&slot)) return fail(render_error_text(*error));
  const auto& captured = std::get<capture::Captured>(slot);
  const Buffer& buffer = *captured.buffer;
  if (auto ready = buffer.allocator->invalidate(buffer.memory); !ready) return fail(render_error_text(ready.error()));
  const size_t bytes = size_t(captured.width) * captured.height * 4;
  if (bytes > buffer.size) return fail(render_error_text({RenderErrorKind::Resource, "the range lies outside the mapping"}));
  ScreenshotImage shot{captured.width, captured.height, std::vector<uint8_t>(bytes)};
  std::memcpy(shot.pixels.data(), buffer.memory.mapped, bytes);
  const bool bgra = captured.format == VK_FORMAT_B8G8R8A8_UNORM || captured.format == VK_FORMAT_B8G8R8A8_SRGB;
  for (size_t i = 0; i < bytes; i += 4) {
    if (bgra) std::swap(shot.pixels[i], shot.pixels[i + 2]);
    shot.pixels[i + 3] = 255;
  }
  return shot;
}

std::expected<std::shared_ptr<Image>, AppError> ensure_game_view_target(GameViewTarget& state, const GpuContext& gpu,
                                                              VkExtent2D window, VkFormat format) {
  const VkExtent2D extent{std::max(window.width, 1u), std::max(window.height, 1u)};
  if (!state.image || state.image->image.extent.width != extent.width ||
      state.image->image.extent.height != extent.height || state.image->image.format != format) {
    auto made = create_image(gpu.memory, format, extent,
                             VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                 VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    if (!made) return std::unexpected(AppError::from(made.error()));
    state.image = *made;
  }
  return state.image;
}

}  // namespace hv::render
