#pragma once
// Window frames: acquire an image, record what the caller draws into it,
// submit and present with at most two frames in flight, and copy pictures
// out for screenshots.

#include <chrono>
#include <expected>
#include <optional>
#include <variant>

#include "platform/core/result.h"
#include "render/gpu/command_recorder.h"
#include "render/post/post_overlay.h"
#include "render/present/presenter.h"
#include "render/ui/ui_renderer.h"

namespace hv::render {

// The world's side of a frame: the shadow passes and the scene pass, the
// latter on the image given. A scene whose last pass writes the image draws
// the overlay, when there is one, inside that pass (and marks it drawn).
// `area`, when given, is the only part of the image where the world shows
// (the rest is covered): a scene may draw just that part, as the whole
// picture shows it there, and leave the rest black.
class FramePasses {
 public:
  virtual ~FramePasses() = default;
  virtual RenderStatus record_shadows(CommandRecorder& recorder) = 0;
  virtual RenderStatus record_scene(CommandRecorder& recorder, TrackedImage& target, PostOverlay* overlay,
                                    std::optional<VkRect2D> area) = 0;
};

// The UI drawn over a frame: its renderer and this frame's output, whose
// texture updates are uploaded before anything is drawn.
struct UiLayer {
  UiRenderer* renderer = nullptr;  // none: no UI
  const UiOutput* output = nullptr;
  const TextureUpdates* more_updates = nullptr;  // uploaded after the output's own
};

namespace capture {
struct NotDrawn {};
struct Captured {
  std::shared_ptr<Buffer> buffer;
  uint32_t width = 0, height = 0;
  VkFormat format = VK_FORMAT_UNDEFINED;
};
}  // namespace capture
// One pending picture of a frame.
using CaptureSlot = std::variant<capture::NotDrawn, RenderError, capture::Captured>;

struct GameView {
  FramePasses* passes = nullptr;  // the scene again
  UiLayer ui;                     // the game-only UI; not drawn at all without its renderer
  std::expected<std::shared_ptr<Image>, std::string> target = nullptr;  // or why there is none
  CaptureSlot* capture = nullptr;
};

struct PresentInputs {
  FramePasses* passes = nullptr;
  UiLayer ui;
  bool skip_shadows = false;  // a headset frame of this cycle already drew them
  // The UI hides the whole window (an opaque splash): the scene under it is
  // not drawn, as no pixel of it would show.
  bool ui_covers_window = false;
  // Where the world shows between the UI's panels, in pixels; none: all of
  // the window. An empty area shows no world: the UI is drawn over black.
  std::optional<VkRect2D> scene_area;
  bool capture_window = false;
  CaptureSlot* window_capture = nullptr;
  std::optional<GameView> game_view;
};

using FrameDuration = std::chrono::nanoseconds;

struct FrameTimes {
  FrameDuration gpu_wait{}, record{}, submit{};
};

// Whether a drawn frame draws the game view too: it needs the scene, its
// own UI renderer and a target.
bool draws_game_view(const GameView& view);

// Nothing when the window is minimised or its swapchain turned out of date.
// The caller ends each UI's frame in its renderer afterwards
// (UiRenderer::end_frame), drawn or not, unless an error came back.
RenderResult<std::optional<FrameTimes>> present_frame(Presenter& presenter, VkExtent2D window,
                                                      const PresentInputs& inputs);

// The UI of a frame without a world.
class UiFrame {
 public:
  virtual ~UiFrame() = default;
  // The UI pass: input, layout, output and tessellation; `value` is handed on to the UI's drawing.
  virtual void run(float value) = 0;
  // What the last run made; the frame empties its texture updates and frees
  // once they are used (or kept by the renderer), so none is applied twice.
  virtual UiOutput& output() = 0;
};

RenderStatus present_ui_frame(Presenter& presenter, VkExtent2D window, UiFrame& ui, UiRenderer& renderer,
                              float value);

// Records a copy of the image into a new host-readable buffer.
CaptureSlot capture_image(const std::shared_ptr<MemoryAllocator>& allocator, CommandRecorder& recorder,
                          TrackedImage& image);

struct ScreenshotImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // RGBA8, rows top to bottom
};

// Only once the frame's fences have been waited for.
Result<ScreenshotImage> finish_screenshot(const CaptureSlot& slot);

// The game-only picture's offscreen image, kept across frames and made anew
// when the window's size changes; never 0-sized.
struct GameViewTarget {
  std::shared_ptr<Image> image;
};
std::expected<std::shared_ptr<Image>, AppError> ensure_game_view_target(GameViewTarget& state, const GpuContext& gpu,
                                                              VkExtent2D window, VkFormat format);

}  // namespace hv::render
