// World frames as the window presents them, in a window under Xvfb on the
// test device: a picture that was not drawn (minimised, no game-view
// target) leaves its UI's texture updates to the next frame that draws it,
// and the UIs' frees apply whether the frame was drawn or skipped.

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "render/present/presenter.h"
#include "render/tests/gpu_fixture.h"
#include "shell/app/world_frame.h"

namespace hv::shell {
namespace {

using render::testing::WindowGpuTest;
using render::testing::Pixel;
using render::testing::pixel_at;

constexpr VkExtent2D kSize{24, 24};
constexpr render::TextureId kPicture{render::TextureId::Kind::User, 5};
constexpr uint32_t kGreen = 0xFF00FF00u;  // RGBA8, R in the lowest byte

// The scene: the image cleared to red.
class RedScene : public render::FramePasses {
 public:
  render::RenderStatus record_shadows(render::CommandRecorder&) override { return {}; }
  // Nothing is drawn between begin and end; the attachment's clear value alone makes the picture
  // red, so a green pixel can only come from a UI.
  render::RenderStatus record_scene(render::CommandRecorder& r, render::TrackedImage& target,
                                    render::PostOverlay*, std::optional<VkRect2D>) override {
    render::RenderingSetup setup;
    setup.colors = {render::ColorAttachment{&target, VkClearColorValue{{1, 0, 0, 1}}}};
    setup.extent = target.extent;
    r.begin_rendering(setup);
    r.end_rendering();
    return {};
  }
};

// A frame's UI: a white quad over the top-left quarter showing `texture`.
render::UiOutput quarter_of(render::TextureId texture) {
  render::UiOutput out;
  render::UiMesh mesh;
  mesh.texture = texture;
  // Half of 24 is 12, so the quad covers the pixel (2, 2) that top_left() reads.
  const float w = float(kSize.width / 2), h = float(kSize.height / 2);
  using render::UiPoint;
  for (UiPoint p : {UiPoint{0, 0}, UiPoint{w, 0}, UiPoint{w, h}, UiPoint{0, h}}) {
    render::ToolkitVertex v;
    v.pos = p;
    // All four corners sample the texture's middle, so the quad has one flat colour and the tests
    // can compare pixels exactly.
    v.uv = {0.5f, 0.5f};
    std::fill(std::begin(v.color), std::end(v.color), uint8_t(255));
    mesh.vertices.push_back(v);
  }
  mesh.indices = {0, 1, 2, 0, 2, 3};
  out.primitives.push_back(
      render::ClippedPrimitive{render::UiRect{{0, 0}, {float(kSize.width), float(kSize.height)}}, std::move(mesh)});
  return out;
}

render::ImageDelta one_pixel(uint32_t colour) { return render::ImageDelta{std::nullopt, 1, 1, {colour}}; }

// Holds a real window, its swapchain and two UI renderers, one for the window and one for the game
// view. The frame inputs live as long as the test, so what a test sets in them, such as a game
// view, stays set for its later frames.
class WorldFrameTest : public WindowGpuTest {
 protected:
  void SetUp() override {
    WindowGpuTest::SetUp();
    // A skip or fatal failure in the base only returns from that function, so it has to be checked
    // here before the device is used.
    if (IsSkipped() || HasFatalFailure()) return;
    window = SDL_CreateWindow("world frame test", 0, 0, int(kSize.width), int(kSize.height),
                              SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    ASSERT_TRUE(window);
    ASSERT_TRUE(SDL_Vulkan_CreateSurface(window, shared_->instance->handle, &surface));
    auto made = render::create_swapchain(gpu(), surface, kSize, false);
    ASSERT_TRUE(made) << render::render_error_text(made.error());
    presenter = std::move(*made);
    // Both renderers are made for the swapchain's format. The game view test creates its target in
    // that same format, so its UI can be drawn there.
    for (auto* renderer : {&ui, &game_ui}) {
      auto r = render::UiRenderer::create(gpu(), presenter->format.format);
      ASSERT_TRUE(r) << render::render_error_text(r.error());
      renderer->emplace(std::move(*r));
    }
    in.passes = &scene;
    in.ui.renderer = &*ui;
  }

  void TearDown() override {
    // The GPU must be done with the frames before their resources go. Then the order is fixed:
    // swapchain before surface, surface before window. The null checks cover a SetUp that stopped
    // half way.
    if (presenter) render::wait_for_frames(presenter->frame_fences);
    presenter.reset();
    if (surface) vkDestroySurfaceKHR(shared_->instance->handle, surface, nullptr);
    if (window) SDL_DestroyWindow(window);
    WindowGpuTest::TearDown();
  }

  // A frame whose window picture (and game picture, with a game view) is
  // captured; whether it was drawn.
  bool frame(VkExtent2D size, render::UiOutput& output, render::UiOutput* game_output = nullptr) {
    // Both slots are reset first, so a picture left by an earlier frame can't pass for this one's.
    window_slot = render::capture::NotDrawn{};
    game_slot = render::capture::NotDrawn{};
    in.capture_window = true;
    in.window_capture = &window_slot;
    if (in.game_view) in.game_view->capture = &game_slot;
    auto presented = present_world_frame(*presenter, size, in, output, game_output);
    EXPECT_TRUE(presented) << (presented ? "" : render::render_error_text(presented.error()));
    // After this wait the GPU has finished the frame, and the caller may read the captures
    // straight away.
    render::wait_for_frames(presenter->frame_fences);
    // False has two causes: an error, which has already failed the expectation above, or a
    // successful call with an empty result, which is a skipped frame.
    return presented && presented->has_value();
  }

  // A failed capture is recorded as a test failure and gives a zeroed pixel, which can't equal the
  // opaque green the tests expect.
  Pixel top_left(const render::CaptureSlot& slot) {
    auto picture = render::finish_screenshot(slot);
    EXPECT_TRUE(picture) << (picture ? "" : picture.error().message);
    return picture ? pixel_at(picture->pixels, kSize.width, 2, 2) : Pixel{};
  }

  SDL_Window* window = nullptr;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  std::unique_ptr<render::Presenter> presenter;
  std::optional<render::UiRenderer> ui, game_ui;
  RedScene scene;
  render::PresentInputs in;
  render::CaptureSlot window_slot, game_slot;
};

// A size of 0 by 0 plays the minimised window. The texture update goes in with that skipped frame
// only, so green in the second frame proves that the renderer kept it and applied it later.
TEST_F(WorldFrameTest, AFrameSkippedWhileMinimisedLeavesItsTexturesToTheNextFrameDrawn) {
  render::UiOutput output = quarter_of(kPicture);
  output.textures[kPicture].push_back(one_pixel(kGreen));
  EXPECT_FALSE(frame({0, 0}, output));
  EXPECT_TRUE(output.textures.empty()) << "the renderer keeps them, not the output";
  EXPECT_FALSE(ui->textures().contains(kPicture));

  // This output uses the texture but carries no update for it.
  output = quarter_of(kPicture);
  ASSERT_TRUE(frame(kSize, output));
  ASSERT_TRUE(ui->textures().contains(kPicture));
  EXPECT_EQ(top_left(window_slot), (Pixel{0, 255, 0, 255})) << "the picture is drawn";
}

// Three frames share one game view: the first loads an old texture, the second has no target but
// brings a new texture and a free, the third draws with the new texture. The window's own output
// stays empty throughout, so its renderer must end without the picture.
TEST_F(WorldFrameTest, AGameViewNotDrawnKeepsItsUpdatesTooAndItsFreesApply) {
  render::GameViewTarget target_state;
  auto target = render::ensure_game_view_target(target_state, gpu(), kSize, presenter->format.format);
  ASSERT_TRUE(target);
  const render::TextureId old_picture{render::TextureId::Kind::User, 6};
  render::UiOutput output, game_output;
  game_output.textures[old_picture].push_back(one_pixel(kGreen));
  in.game_view = render::GameView{&scene, render::UiLayer{&*game_ui}, *target, &game_slot};
  ASSERT_TRUE(frame(kSize, output, &game_output));
  ASSERT_TRUE(game_ui->textures().contains(old_picture));

  // Drawn without its target: the window is presented, the game view is not.
  game_output.textures[kPicture].push_back(one_pixel(kGreen));
  game_output.freed = {old_picture};
  // The target is a value or an error. With an error in it the game view can't be drawn, yet the
  // window's frame still succeeds.
  in.game_view->target = std::unexpected(std::string("no memory"));
  ASSERT_TRUE(frame(kSize, output, &game_output));
  // Both lists are taken from the output although no game picture was drawn, so the same output
  // can be passed again without repeating them.
  EXPECT_TRUE(game_output.textures.empty() && game_output.freed.empty());
  EXPECT_FALSE(game_ui->textures().contains(kPicture));
  EXPECT_FALSE(game_ui->textures().contains(old_picture)) << "frees apply all the same";

  // Again no update is sent, so the green pixel must come from the one held back in the frame
  // before.
  game_output = quarter_of(kPicture);
  in.game_view->target = *target;
  ASSERT_TRUE(frame(kSize, output, &game_output));
  ASSERT_TRUE(game_ui->textures().contains(kPicture));
  EXPECT_EQ(top_left(game_slot), (Pixel{0, 255, 0, 255})) << "the game picture shows it";
  EXPECT_FALSE(ui->textures().contains(kPicture)) << "the window's renderer never had it";
}

// The three textures take one path each: freed by a drawn frame, freed by a skipped one, and kept
// when the frame fails.
TEST_F(WorldFrameTest, FreesApplyAfterAFrameDrawnOrSkippedAndGoWithAnError) {
  const render::TextureId first{render::TextureId::Kind::User, 1}, second{render::TextureId::Kind::User, 2},
      third{render::TextureId::Kind::User, 3};
  render::UiOutput output;
  for (render::TextureId id : {first, second, third}) output.textures[id].push_back(one_pixel(kGreen));
  ASSERT_TRUE(frame(kSize, output));
  // No mesh uses these textures; a drawn frame loads its updates all the same.
  ASSERT_EQ(ui->textures().size(), 3u);

  output.freed = {first};
  ASSERT_TRUE(frame(kSize, output));
  EXPECT_FALSE(ui->textures().contains(first)) << "freed after a drawn frame";
  EXPECT_TRUE(output.freed.empty()) << "nothing is freed twice";

  output.freed = {second};
  EXPECT_FALSE(frame({0, 0}, output));
  EXPECT_FALSE(ui->textures().contains(second)) << "freed after a skipped frame";

  // A size no swapchain can have: the frame fails, and its frees are dropped.
  output.freed = {third};
  // Called directly because frame() would count the expected error as a test failure.
  auto failed = present_world_frame(*presenter, {5000, 5000}, in, output, nullptr);
  ASSERT_FALSE(failed.has_value());
  // The texture stays loaded while the request to free it is gone, so passing this output again
  // would not free it either.
  EXPECT_TRUE(ui->textures().contains(third));
  EXPECT_TRUE(output.freed.empty());
}

}  // namespace
}  // namespace hv::shell
