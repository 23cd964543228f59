#include "shell/app/headset.h"

#include <algorithm>
#include <array>
#include <deque>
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

// The first eye's last picture, which the window shows in place of the
// scene: the picture the eye is drawn into, kept on the engine's side.
class Headset::Mirror : public render::FramePasses {
 public:
  explicit Mirror(std::shared_ptr<render::Image> picture) : picture_(std::move(picture)) {}

  // The first eye's picture has been drawn and submitted.
  void show() { drawn_ = true; }
  bool drawn() const { return drawn_; }

  render::RenderStatus record_shadows(render::CommandRecorder&) override { return {}; }
  render::RenderStatus record_scene(render::CommandRecorder& recorder, render::TrackedImage& target,
                                    render::PostOverlay*, std::optional<VkRect2D>) override {
    recorder.keep(picture_);
    recorder.blit_fitted(picture_->image, target);
    return {};
  }

 private:
  std::shared_ptr<render::Image> picture_;
  bool drawn_ = false;
};

// Each eye is drawn (its scene and post chain, the shadow layers with the
// first eye) on a worker into a picture of the engine's own, which needs no
// image of the runtime's. The main thread starts the first eye as soon as
// the eyes' cameras are known; each eye's job starts the next one's when it
// is done, since the eyes share the renderer's per-view targets and
// tables. The main thread's share of an eye is the runtime's calls and a
// small command buffer, recorded once the runtime's image is acquired and
// waited for, that copies the picture into it; the two are submitted
// together and waited for before the image goes back.
//
// A pool's buffers are recorded by one thread at a time, so the eyes'
// recordings take theirs from one pool and the copies from another. Frames
// take turns between two such pairs: while one frame records into one
// pair, the last job of its eyes resets the other, which the frame before
// used, and lets go of what its recordings kept, so that neither the
// driver's reset (it costs as much as recording) nor the frees hold up the
// main thread, and the main thread wakes one worker a frame.
class Headset::EyeTargets : public engine::EyeRecorder {
 public:
  explicit EyeTargets(const render::GpuContext& gpu) : gpu_(gpu), cleanup_(global_pool()) {}
  ~EyeTargets() override {
    join_jobs();
    for (FrameSet& set : sets_) {
      set.spent.clear();
      for (CommandPool* pool : {&set.recordings, &set.copies})
        if (pool->pool) vkDestroyCommandPool(gpu_.device->handle, pool->pool, nullptr);
    }
    if (fence_) vkDestroyFence(gpu_.device->handle, fence_, nullptr);
  }

  // The runtime's images of each eye and a picture of its size; the error
  // is the Vulkan text.
  Status wrap(const engine::XrState& state, VkFormat format) {
    VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if (VkResult r = vkCreateFence(gpu_.device->handle, &fence_info, nullptr, &fence_); r != VK_SUCCESS) {
      fence_ = VK_NULL_HANDLE;
      return fail(render::vk_result_text(r));
    }
    for (FrameSet& set : sets_)
      for (CommandPool* pool : {&set.recordings, &set.copies}) {
        VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pool_info.queueFamilyIndex = gpu_.device->queue_family;
        if (VkResult r = vkCreateCommandPool(gpu_.device->handle, &pool_info, nullptr, &pool->pool); r != VK_SUCCESS) {
          pool->pool = VK_NULL_HANDLE;
          return fail(render::vk_result_text(r));
        }
      }
    for (const engine::EyeSwapchain& swapchain : state.eyes) {
      Eye& eye = eyes_.emplace_back();
      for (VkImage image : swapchain.images) {
        render::TrackedImage t;
        t.handle = image;
        t.format = format;
        t.extent = {swapchain.width, swapchain.height};
        t.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        eye.images.push_back(t);
      }
      // Drawn into by the post chain, which also copies into it, and copied
      // from into the runtime's image and the window.
      auto picture = render::create_image(
          gpu_.memory, format, {swapchain.width, swapchain.height},
          VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
      if (!picture) return fail(picture.error().text);
      eye.picture = std::move(*picture);
      work_.emplace_back();
    }
    return {};
  }

  // The first eye's picture.
  const std::shared_ptr<render::Image>& first_picture() const { return eyes_.front().picture; }

  // One frame's eyes go to `scene`, the first one also to `mirror`.
  void aim(SceneLink* scene, Mirror* mirror) {
    scene_ = scene;
    mirror_ = mirror;
    render_error_.reset();
    located_ = 0;
  }

  // After the frame's eyes: every job of theirs is joined. A recording
  // never submitted is undone, the latest first, since its moves of the
  // images never happen; a submitted one's hooks run. What the recordings
  // hold goes with the frame's pools, for the next frame's eyes to let go of.
  void finish() {
    join_jobs();
    for (size_t e = located_; e-- > 0;)
      if (work_[e].recorder && !work_[e].submitted) work_[e].recorder->restore_image_states();
    for (size_t e = 0; e < located_; ++e) {
      EyeWork& work = work_[e];
      if (!work.recorder) continue;
      if (work.submitted)
        for (const std::function<void()>& hook : work.recorder->take_submit_hooks()) hook();
      sets_[set_].spent.push_back(std::move(work.recorder));
    }
    located_ = 0;
    scene_ = nullptr;
    mirror_ = nullptr;
  }

  // The renderer's own error, when a scene pass failed.
  std::optional<render::RenderError> render_error() const { return render_error_; }

  void eyes_located(std::span<const engine::EyeCamera> cameras) override {
    located_ = std::min(cameras.size(), eyes_.size());
    if (located_ == 0) return;
    // This frame's pools, which the last frame's eyes reset; the frame
    // before that one left them to this thread when its eyes did not.
    set_ ^= 1;
    if (sets_[set_].used) clean(sets_[set_]);
    for (size_t e = 0; e < located_; ++e) {
      EyeWork& work = work_[e];
      work.camera = cameras[e];
      work.drawn = {};
      work.render_error.reset();
      work.failure.clear();
      work.submitted = false;
      work.recorded = false;
      // Taken here, while no worker uses the pool.
      auto commands = next_buffer(sets_[set_].recordings);
      if (!commands) {
        work.failure = commands.error().message;
        continue;
      }
      work.commands = *commands;
    }
    sets_[set_].used = true;
    views_.clear();
    for (size_t e = 0; e < located_; ++e) views_.push_back(camera_view(cameras[e]));
    work_[0].job.start([this] { record(0); });
  }

  engine::EyeResult draw_eye(VkImage image, uint32_t, uint32_t, const engine::EyeCamera&, bool) override {
    size_t eye = 0;
    render::TrackedImage* target = nullptr;
    for (size_t e = 0; e < eyes_.size() && !target; ++e)
      for (render::TrackedImage& t : eyes_[e].images)
        if (t.handle == image) {
          eye = e;
          target = &t;
          break;
        }
    if (!target) return std::unexpected(vr_failure("runtime gave an image it never listed"));
    if (eye >= located_) return std::unexpected(vr_failure("no camera was given for the eye"));
    // Each eye's job is started by the one before it.
    for (size_t e = 0; e <= eye; ++e) work_[e].job.join();
    EyeWork& work = work_[eye];
    if (work.render_error) {
      render_error_ = work.render_error;
      return std::unexpected(
          engine::XrFrameError{engine::XrFrameError::Kind::Render, render::render_error_text(*work.render_error)});
    }
    if (!work.failure.empty()) return std::unexpected(vr_failure(work.failure));
    if (!work.recorded) return std::unexpected(vr_failure("the eye was not drawn"));

    auto copy = next_buffer(sets_[set_].copies);
    if (!copy) return std::unexpected(vr_failure(copy.error().message));
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (VkResult r = vkBeginCommandBuffer(*copy, &begin); r != VK_SUCCESS)
      return std::unexpected(vr_failure(render::vk_result_text(r)));
    render::CommandRecorder recorder(gpu_.device, *copy);
    target->state = kRuntimeHandsOver;
    recorder.copy_image(eyes_[eye].picture->image, *target);
    // The layout the runtime takes its image back in.
    recorder.transition(*target, render::ImageUse::ColorAttachment);
    if (VkResult r = vkEndCommandBuffer(*copy); r != VK_SUCCESS) {
      recorder.restore_image_states();
      return std::unexpected(vr_failure(render::vk_result_text(r)));
    }
    std::array<VkCommandBufferSubmitInfo, 2> commands{};
    for (VkCommandBufferSubmitInfo& info : commands) info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    commands[0].commandBuffer = work.commands;
    commands[1].commandBuffer = *copy;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = uint32_t(commands.size());
    submit.pCommandBufferInfos = commands.data();
    VkResult r;
    {
      std::lock_guard guard(gpu_.device->queue_lock);
      r = vkQueueSubmit2(gpu_.device->queue, 1, &submit, fence_);
    }
    work.submitted = r == VK_SUCCESS;
    // The image is finished on the GPU before it goes back to the runtime.
    if (r == VK_SUCCESS) r = vkWaitForFences(gpu_.device->handle, 1, &fence_, VK_TRUE, UINT64_MAX);
    if (r == VK_SUCCESS) r = vkResetFences(gpu_.device->handle, 1, &fence_);
    if (r != VK_SUCCESS) {
      // A submission that may still run keeps its command buffers and what they read.
      std::lock_guard guard(gpu_.device->queue_lock);
      vkQueueWaitIdle(gpu_.device->queue);
      return std::unexpected(vr_failure(render::vk_result_text(r)));
    }
    if (eye == 0 && mirror_) mirror_->show();
    return engine::XrDrawCounts{work.drawn.triangles, work.drawn.draw_calls, work.drawn.instances};
  }

 private:
  // The runtime's images of one eye, and the picture it is drawn into.
  struct Eye {
    std::vector<render::TrackedImage> images;
    std::shared_ptr<render::Image> picture;
  };
  // What the frame under way does with one eye; kept from frame to frame.
  struct EyeWork {
    explicit EyeWork() : job(global_pool()) {}
    engine::EyeCamera camera;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    std::shared_ptr<render::CommandRecorder> recorder;
    render::DrawStats drawn;
    std::optional<render::RenderError> render_error;
    std::string failure;  // a Vulkan text
    bool recorded = false;
    bool submitted = false;
    // Records the eye; joined before anything above is read.
    render::FrameJobs job;
  };
  struct CommandPool {
    VkCommandPool pool = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> buffers;  // all reset together
    size_t next = 0;
  };
  // One frame's pools and what its recordings keep until its GPU work is done.
  struct FrameSet {
    CommandPool recordings, copies;
    std::vector<std::shared_ptr<const void>> spent;
    bool used = false;  // not reset since
  };

  static render::CameraView camera_view(const engine::EyeCamera& camera) {
    render::CameraView view;
    view.view = camera.view.m;
    view.proj = camera.projection.m;
    view.position = {camera.eye_position.x, camera.eye_position.y, camera.eye_position.z};
    return view;
  }

  // Eye `e` drawn into its picture on a worker and left ready to be copied
  // from; then the next eye's job, or, after the last eye (or a failure),
  // the reset of the pools the frame before used.
  void record(size_t e) {
    EyeWork& work = work_[e];
    if (e == 0) {
      // Every eye's lights are binned on other workers while the first
      // eye records the shadow layers.
      scene_->bin_eye_lights(views_);
    }
    if (work.failure.empty()) draw_picture(e);
    if (work.recorded && e + 1 < located_) {
      work_[e + 1].job.start([this, e] { record(e + 1); });
      return;
    }
    if (FrameSet& last = sets_[set_ ^ 1]; last.used) cleanup_.start([this, &last] { clean(last); });
  }

  void draw_picture(size_t e) {
    EyeWork& work = work_[e];
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (VkResult r = vkBeginCommandBuffer(work.commands, &begin); r != VK_SUCCESS) {
      work.failure = render::vk_result_text(r);
      return;
    }
    work.recorder = std::make_shared<render::CommandRecorder>(gpu_.device, work.commands);
    render::TrackedImage& picture = eyes_[e].picture->image;
    auto drawn = scene_->record_eye(*work.recorder, camera_view(work.camera), picture, e == 0);
    if (drawn) work.recorder->transition(picture, render::ImageUse::TransferSource);
    const VkResult ended = vkEndCommandBuffer(work.commands);
    if (!drawn) {
      work.render_error = drawn.error();
    } else if (ended != VK_SUCCESS) {
      work.failure = render::vk_result_text(ended);
    } else {
      work.drawn = *drawn;
      work.recorded = true;
    }
  }

  // Nothing of the set's recordings runs on the GPU any more.
  void clean(FrameSet& set) {
    set.spent.clear();
    for (CommandPool* pool : {&set.recordings, &set.copies}) {
      vkResetCommandPool(gpu_.device->handle, pool->pool, 0);
      pool->next = 0;
    }
    set.used = false;
  }

  // The eyes' jobs in the order they start each other, then the reset.
  void join_jobs() {
    for (EyeWork& work : work_) work.job.join();
    cleanup_.join();
  }

  // The frame's next buffer of `pool`, reset since its last use.
  Result<VkCommandBuffer> next_buffer(CommandPool& pool) {
    if (pool.next == pool.buffers.size()) {
      VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
      info.commandPool = pool.pool;
      info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
      info.commandBufferCount = 1;
      VkCommandBuffer buffer = VK_NULL_HANDLE;
      if (VkResult r = vkAllocateCommandBuffers(gpu_.device->handle, &info, &buffer); r != VK_SUCCESS)
        return fail(render::vk_result_text(r));
      pool.buffers.push_back(buffer);
    }
    return pool.buffers[pool.next++];
  }

  render::GpuContext gpu_;
  std::vector<Eye> eyes_;
  VkFence fence_ = VK_NULL_HANDLE;
  std::array<FrameSet, 2> sets_;
  size_t set_ = 0;  // the set of the frame under way
  SceneLink* scene_ = nullptr;
  Mirror* mirror_ = nullptr;
  std::optional<render::RenderError> render_error_;
  size_t located_ = 0;  // eyes of the frame under way
  std::vector<render::CameraView> views_;  // their cameras
  // Last, so that the jobs end before what they use goes.
  std::deque<EyeWork> work_;  // one an eye; never moved, as jobs hold them
  render::FrameJobs cleanup_;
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
  headset->mirror_ = std::make_unique<Mirror>(headset->targets_->first_picture());
  vr_status = "Running";
  return headset;
}

Headset::Headset(std::unique_ptr<engine::XrState> state, const render::GpuContext& gpu, VkFormat)
    : gpu_(gpu), state_(std::move(state)), targets_(std::make_unique<EyeTargets>(gpu)) {}

void Headset::release_pictures() {
  // Nothing the GPU still runs may use the eyes' pictures.
  {
    std::lock_guard guard(gpu_.device->queue_lock);
    vkQueueWaitIdle(gpu_.device->queue);
  }
  mirror_.reset();
  targets_.reset();
}

Headset::~Headset() {
  release_pictures();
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
  release_pictures();
  engine::stop_vr(state_, vr_status, text);
}

}  // namespace hv::shell
