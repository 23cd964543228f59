#include "shell/app/headset.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "engine/xr/xr_frame.h"
#include "engine/xr/xr_state.h"
#include "platform/os/output.h"
#include "platform/threads/pool.h"
#include "render/gpu/command_recorder.h"
#include "render/gpu/vk_text.h"
#include "shell/app/scene_link.h"
#include "shell/app/window_start.h"

namespace hv::shell {

namespace {

// As the runtime hands an image over once it has been waited for: in the
// colour-attachment layout, after whatever its compositor last did.
constexpr render::ImageState kRuntimeHandsOver{VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                               VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_WRITE_BIT};

engine::XrFrameError vr_failure(std::string text) {
  return engine::XrFrameError{engine::XrFrameError::Kind::Vr, std::move(text)};
}

}  // namespace

// The first eye's last picture, kept on the engine's side: the eye's own
// image goes back to the runtime as soon as it is drawn.
class Headset::Mirror : public render::FramePasses {
 public:
  explicit Mirror(std::shared_ptr<render::Image> picture) : picture_(std::move(picture)) {}

  // Records the copy of a drawn eye.
  void take(render::CommandRecorder& recorder, render::TrackedImage& eye) {
    recorder.keep(picture_);
    recorder.copy_image(eye, picture_->image);
    drawn_ = true;
  }
  bool drawn() const { return drawn_; }

  render::RenderStatus record_shadows(render::CommandRecorder&) override { return {}; }
  render::RenderStatus record_scene(render::CommandRecorder& recorder, render::TrackedImage& target) override {
    recorder.keep(picture_);
    recorder.blit_fitted(picture_->image, target);
    return {};
  }

 private:
  std::shared_ptr<render::Image> picture_;
  bool drawn_ = false;
};

// The runtime's images as the renderer draws into them, and the recorder
// that draws each eye: one command buffer per eye, submitted and waited for
// before the image goes back. The eyes' buffers come from a pool of their
// own, which a worker resets once a frame, after its eyes, together with
// letting go of what their recordings kept: the driver's reset costs as
// much as recording, and none of it need hold up the frame.
class Headset::EyeTargets : public engine::EyeRecorder {
 public:
  explicit EyeTargets(const render::GpuContext& gpu) : gpu_(gpu), cleanup_(global_pool()) {}
  ~EyeTargets() override {
    cleanup_.join();
    for (auto& eye : eyes_)
      for (render::TrackedImage& image : eye)
        if (image.view) vkDestroyImageView(gpu_.device->handle, image.view, nullptr);
    if (fence_) vkDestroyFence(gpu_.device->handle, fence_, nullptr);
    if (pool_) vkDestroyCommandPool(gpu_.device->handle, pool_, nullptr);
  }

  // A view of each image of each eye; the error is the Vulkan text.
  Status wrap(const engine::XrState& state, VkFormat format) {
    VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if (VkResult r = vkCreateFence(gpu_.device->handle, &fence_info, nullptr, &fence_); r != VK_SUCCESS) {
      fence_ = VK_NULL_HANDLE;
      return fail(render::vk_result_text(r));
    }
    VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pool_info.queueFamilyIndex = gpu_.device->queue_family;
    if (VkResult r = vkCreateCommandPool(gpu_.device->handle, &pool_info, nullptr, &pool_); r != VK_SUCCESS) {
      pool_ = VK_NULL_HANDLE;
      return fail(render::vk_result_text(r));
    }
    for (const engine::EyeSwapchain& eye : state.eyes) {
      std::vector<render::TrackedImage>& wrapped = eyes_.emplace_back();
      for (VkImage image : eye.images) {
        render::TrackedImage t;
        t.handle = image;
        t.format = format;
        t.extent = {eye.width, eye.height};
        t.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        info.image = image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = format;
        info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (VkResult r = vkCreateImageView(gpu_.device->handle, &info, nullptr, &t.view); r != VK_SUCCESS)
          return fail(render::vk_result_text(r));
        wrapped.push_back(t);
      }
    }
    return {};
  }

  // One frame's eyes go to `scene`, the first one also to `mirror`; the
  // last frame's buffers are reset by then.
  void aim(SceneLink* scene, Mirror* mirror) {
    cleanup_.join();
    next_buffer_ = 0;
    scene_ = scene;
    mirror_ = mirror;
    render_error_.reset();
  }
  // After the frame's eyes: nothing of theirs runs on the GPU any more, so
  // a worker resets their buffers and lets go of what they kept.
  void finish() {
    scene_ = nullptr;
    mirror_ = nullptr;
    if (next_buffer_ == 0 && spent_.empty()) return;
    cleanup_.start([device = gpu_.device, pool = pool_, spent = std::move(spent_)]() mutable {
      spent.clear();
      vkResetCommandPool(device->handle, pool, 0);
    });
    spent_.clear();
  }
  // The renderer's own error, when a scene pass failed.
  std::optional<render::RenderError> render_error() const { return render_error_; }

  void eyes_located(std::span<const engine::EyeCamera> cameras) override {
    std::vector<render::CameraView> views;
    for (const engine::EyeCamera& camera : cameras) views.push_back(camera_view(camera));
    scene_->bin_eye_lights(views);
  }

  engine::EyeResult draw_eye(VkImage image, uint32_t, uint32_t, const engine::EyeCamera& camera,
                             bool with_shadows) override {
    size_t eye = 0;
    render::TrackedImage* target = nullptr;
    for (size_t e = 0; e < eyes_.size() && !target; ++e)
      for (render::TrackedImage& t : eyes_[e])
        if (t.handle == image) {
          eye = e;
          target = &t;
          break;
        }
    if (!target) return std::unexpected(vr_failure("runtime gave an image it never listed"));
    target->state = kRuntimeHandsOver;

    auto commands = next_buffer();
    if (!commands) return std::unexpected(vr_failure(commands.error().message));
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (VkResult r = vkBeginCommandBuffer(*commands, &begin); r != VK_SUCCESS)
      return std::unexpected(vr_failure(render::vk_result_text(r)));
    render::CommandRecorder recorder(gpu_.device, *commands);
    auto drawn = scene_->record_eye(recorder, camera_view(camera), *target, with_shadows);
    if (!drawn) {
      // Nothing of the thrown-away recording happens.
      recorder.restore_image_states();
      vkEndCommandBuffer(*commands);
      render_error_ = drawn.error();
      return std::unexpected(
          engine::XrFrameError{engine::XrFrameError::Kind::Render, render::render_error_text(drawn.error())});
    }
    if (eye == 0 && mirror_) mirror_->take(recorder, *target);
    // The layout the runtime takes its image back in.
    recorder.transition(*target, render::ImageUse::ColorAttachment);
    if (VkResult r = vkEndCommandBuffer(*commands); r != VK_SUCCESS)
      return std::unexpected(vr_failure(render::vk_result_text(r)));
    VkCommandBufferSubmitInfo command{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    command.commandBuffer = *commands;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &command;
    VkResult r;
    {
      std::lock_guard guard(gpu_.device->queue_lock);
      r = vkQueueSubmit2(gpu_.device->queue, 1, &submit, fence_);
    }
    // What the recording does once submitted (the shadow layers it drew
    // are known to hold their contents), then the image is finished on the
    // GPU before it goes back to the runtime.
    if (r == VK_SUCCESS)
      for (const std::function<void()>& hook : recorder.take_submit_hooks()) hook();
    if (r == VK_SUCCESS) r = vkWaitForFences(gpu_.device->handle, 1, &fence_, VK_TRUE, UINT64_MAX);
    if (r == VK_SUCCESS) r = vkResetFences(gpu_.device->handle, 1, &fence_);
    if (r != VK_SUCCESS) {
      // A submission that may still run keeps its command buffer and what it reads.
      std::lock_guard guard(gpu_.device->queue_lock);
      vkQueueWaitIdle(gpu_.device->queue);
    }
    spent_.push_back(recorder.take_kept());
    if (r != VK_SUCCESS) return std::unexpected(vr_failure(render::vk_result_text(r)));
    return engine::XrDrawCounts{drawn->triangles, drawn->draw_calls, drawn->instances};
  }

 private:
  static render::CameraView camera_view(const engine::EyeCamera& camera) {
    render::CameraView view;
    view.view = camera.view.m;
    view.proj = camera.projection.m;
    view.position = {camera.eye_position.x, camera.eye_position.y, camera.eye_position.z};
    return view;
  }

  // The frame's next buffer of the eyes' pool, reset since its last use.
  Result<VkCommandBuffer> next_buffer() {
    if (next_buffer_ == buffers_.size()) {
      VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
      info.commandPool = pool_;
      info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
      info.commandBufferCount = 1;
      VkCommandBuffer buffer = VK_NULL_HANDLE;
      if (VkResult r = vkAllocateCommandBuffers(gpu_.device->handle, &info, &buffer); r != VK_SUCCESS)
        return fail(render::vk_result_text(r));
      buffers_.push_back(buffer);
    }
    return buffers_[next_buffer_++];
  }

  render::GpuContext gpu_;
  std::vector<std::vector<render::TrackedImage>> eyes_;
  VkFence fence_ = VK_NULL_HANDLE;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  std::vector<VkCommandBuffer> buffers_;  // one an eye, all reset together
  size_t next_buffer_ = 0;
  std::vector<std::vector<std::shared_ptr<const void>>> spent_;  // what the frame's recordings kept
  render::FrameJobs cleanup_;
  SceneLink* scene_ = nullptr;
  Mirror* mirror_ = nullptr;
  std::optional<render::RenderError> render_error_;
};

std::unique_ptr<Headset> Headset::start(WindowGpu& window, std::string& vr_status) {
  if (!window.xr) return nullptr;
  const render::Device& device = *window.gpu.device;
  engine::XrGraphics graphics;
  graphics.instance = window.instance->handle;
  graphics.physical_device = device.physical;
  graphics.device = device.handle;
  graphics.queue_family = device.queue_family;
  graphics.queue_index = 0;
  graphics.format = window.presenter->format.format;
  graphics.format_name = render::vk_format_name(graphics.format);
  graphics.queue_lock = &window.gpu.device->queue_lock;
  Result<std::unique_ptr<engine::XrState>> state = engine::start_xr_session(*window.xr, graphics);
  // The session holds the instance from here on; a failed one let go of it.
  window.xr.reset();
  const auto unavailable = [&](const std::string& text) {
    err_line(std::string(engine::kVrUnavailable) + text);
    vr_status = "No headset";
    return nullptr;
  };
  if (!state) return unavailable(state.error().message);
  std::unique_ptr<Headset> headset(new Headset(std::move(*state), window.gpu, graphics.format));
  if (Status wrapped = headset->targets_->wrap(*headset->state_, graphics.format); !wrapped)
    return unavailable("VR error: Vulkan: " + wrapped.error().message);
  const engine::EyeSwapchain& first = headset->state_->eyes.front();
  // Copied into and out of; an image with a view must also be one a shader could read.
  auto picture = render::create_image(
      window.gpu.memory, graphics.format, {first.width, first.height},
      VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  if (!picture) return unavailable("VR error: Vulkan: " + picture.error().text);
  headset->mirror_ = std::make_unique<Mirror>(std::move(*picture));
  vr_status = "Running";
  return headset;
}

Headset::Headset(std::unique_ptr<engine::XrState> state, const render::GpuContext& gpu, VkFormat)
    : gpu_(gpu), state_(std::move(state)), targets_(std::make_unique<EyeTargets>(gpu)) {}

void Headset::release_views() {
  // Nothing the GPU still runs may use the views or the mirror.
  {
    std::lock_guard guard(gpu_.device->queue_lock);
    vkQueueWaitIdle(gpu_.device->queue);
  }
  mirror_.reset();
  targets_.reset();
}

Headset::~Headset() {
  release_views();
  // Spaces, actions, swapchains, the session, then the instance.
  state_.reset();
}

bool Headset::running() const { return state_ && state_->running; }
bool Headset::ended() const { return !state_ || state_->ended; }

Result<engine::VrInput> Headset::poll(engine::Vec3 camera, float yaw) {
  return engine::xr_session_state_changed(*state_, camera, yaw);
}

std::expected<std::optional<render::DrawStats>, render::AppError> Headset::draw_eyes(SceneLink& scene) {
  targets_->aim(&scene, mirror_.get());
  auto drawn = engine::run_xr_frame(*state_, *targets_);
  targets_->finish();
  if (!drawn) {
    if (drawn.error().kind == engine::XrFrameError::Kind::Render && targets_->render_error())
      return std::unexpected(render::AppError::from(*targets_->render_error()));
    return std::unexpected(render::AppError{render::AppErrorKind::Vr, drawn.error().text});
  }
  if (!*drawn) return std::nullopt;
  return render::DrawStats{(*drawn)->triangles, (*drawn)->draw_calls, (*drawn)->objects};
}

render::FramePasses* Headset::mirror() { return mirror_ && mirror_->drawn() ? mirror_.get() : nullptr; }

void Headset::stop(std::string& vr_status, std::string_view text) {
  release_views();
  engine::stop_vr(state_, vr_status, text);
}

}  // namespace hv::shell
