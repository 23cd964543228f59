// The window's swapchain and its frames under Xvfb: the choices from what
// the surface offers, rebuilding, fences, screenshots read back from
// presented images, and the game view's target; and frames shown through
// shared memory instead, as the X server holds them.

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>

#include "render/gpu/pass_times.h"
#include "render/present/frame.h"
#include "render/present/swapchain_choice.h"
#include "render/tests/gpu_fixture.h"
#include "render/tests/x_window.h"

namespace hv::render {
namespace {

using ::testing::StartsWith;
using testing::WindowGpuTest;
using testing::pixel_at;
using testing::Pixel;

TEST(SwapchainChoice, SurfaceFormats) {
  const VkColorSpaceKHR srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR, other = VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;
  struct Case {
    const char* what;
    std::vector<VkSurfaceFormatKHR> offered;
    VkFormat format;
  };
  const Case cases[] = {
      {"BGRA sRGB first", {{VK_FORMAT_R8G8B8A8_SRGB, srgb}, {VK_FORMAT_B8G8R8A8_SRGB, srgb}}, VK_FORMAT_B8G8R8A8_SRGB},
      {"RGBA sRGB over BGRA UNORM", {{VK_FORMAT_B8G8R8A8_UNORM, srgb}, {VK_FORMAT_R8G8B8A8_SRGB, srgb}},
       VK_FORMAT_R8G8B8A8_SRGB},
      {"BGRA sRGB in another colour space does not count",
       {{VK_FORMAT_B8G8R8A8_SRGB, other}, {VK_FORMAT_R8G8B8A8_SRGB, srgb}}, VK_FORMAT_R8G8B8A8_SRGB},
      {"else the first listed", {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, other}, {VK_FORMAT_B8G8R8A8_UNORM, srgb}},
       VK_FORMAT_A2B10G10R10_UNORM_PACK32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto chosen = choose_surface_format(c.offered);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->format, c.format);
    EXPECT_EQ(chosen->colorSpace, srgb);
  }
  EXPECT_FALSE(choose_surface_format({}).has_value());
}

TEST(SwapchainChoice, ImageCountsUsageAndPresentModes) {
  const std::tuple<uint32_t, uint32_t, uint32_t> counts[] = {{2, 0, 3}, {3, 3, 3}, {1, 8, 2}, {2, 2, 2}};
  for (const auto& [min, max, want] : counts) EXPECT_EQ(choose_image_count(min, max), want) << min << " " << max;

  EXPECT_EQ(choose_image_usage(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT),
            VkImageUsageFlags(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT));
  EXPECT_EQ(choose_image_usage(~0u), VkImageUsageFlags(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                                        VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                                        VK_IMAGE_USAGE_TRANSFER_SRC_BIT));

  const auto fifo = VK_PRESENT_MODE_FIFO_KHR, relaxed = VK_PRESENT_MODE_FIFO_RELAXED_KHR,
             mailbox = VK_PRESENT_MODE_MAILBOX_KHR, immediate = VK_PRESENT_MODE_IMMEDIATE_KHR;
  struct Mode {
    bool vsync;
    std::vector<VkPresentModeKHR> offered;
    VkPresentModeKHR want;
  };
  const Mode modes[] = {
      {true, {mailbox, immediate, fifo}, fifo},
      {false, {fifo, relaxed}, fifo},
      {false, {fifo, immediate, mailbox}, mailbox},
      {false, {immediate, fifo}, immediate},
      {false, {}, fifo},
  };
  for (const auto& m : modes) EXPECT_EQ(choose_present_mode_from(m.vsync, m.offered), m.want);
}

// A window of the X server with its Vulkan surface.
struct TestWindow {
  SDL_Window* window = nullptr;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkInstance instance = VK_NULL_HANDLE;

  TestWindow(VkInstance on, int width, int height) : instance(on) {
    window = SDL_CreateWindow("render test", 0, 0, width, height, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    if (window && !SDL_Vulkan_CreateSurface(window, instance, &surface)) surface = VK_NULL_HANDLE;
  }
  ~TestWindow() {
    if (surface) vkDestroySurfaceKHR(instance, surface, nullptr);
    if (window) SDL_DestroyWindow(window);
  }
  // Waits until the surface reports the window's new size.
  bool resize(int width, int height, VkPhysicalDevice physical) {
    SDL_SetWindowSize(window, width, height);
    for (int i = 0; i < 200; ++i) {
      SDL_PumpEvents();
      VkSurfaceCapabilitiesKHR caps;
      vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps);
      if (caps.currentExtent.width == uint32_t(width) && caps.currentExtent.height == uint32_t(height)) return true;
      SDL_Delay(10);
    }
    return false;
  }
};

// Fills the frame with a known colour: the scene clears the image to it.
class ColourPasses : public FramePasses {
 public:
  explicit ColourPasses(VkClearColorValue scene) : scene_(scene) {}

  RenderStatus record_shadows(CommandRecorder&) override {
    ++shadows;
    return {};
  }
  RenderStatus record_scene(CommandRecorder& r, TrackedImage& target, PostOverlay*, std::optional<VkRect2D>) override {
    ++scenes;
    if (fail_scene) return render_fail(RenderErrorKind::Resource, "the scene failed");
    RenderingSetup setup;
    setup.colors = {ColorAttachment{&target, scene_}};
    setup.extent = target.extent;
    r.begin_rendering(setup);
    r.end_rendering();
    return {};
  }

  int shadows = 0, scenes = 0;
  bool fail_scene = false;

 private:
  VkClearColorValue scene_;
};

constexpr TextureId kWhite{TextureId::Kind::Managed, 0};

// A quad of `colour` at `at`, `size` points, drawn from the white texture.
UiMesh colour_quad(UiPoint at, UiPoint size, std::array<uint8_t, 4> colour) {
  UiMesh mesh;
  mesh.texture = kWhite;
  for (UiPoint p : {at, UiPoint{at.x + size.x, at.y}, UiPoint{at.x + size.x, at.y + size.y},
                    UiPoint{at.x, at.y + size.y}}) {
    ToolkitVertex v;
    v.pos = p;
    v.uv = {0.5f, 0.5f};
    std::copy(colour.begin(), colour.end(), v.color);
    mesh.vertices.push_back(v);
  }
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

// UI output that puts one opaque quad of `colour` over the top-left quarter
// of a window of `size` points, uploading its white texture.
UiOutput quarter_quad(VkExtent2D size, std::array<uint8_t, 4> colour) {
  UiOutput out;
  out.textures[kWhite].push_back(ImageDelta{std::nullopt, 1, 1, {0xFFFFFFFFu}});
  const UiPoint quarter{float(size.width / 2), float(size.height / 2)};
  out.primitives.push_back(ClippedPrimitive{UiRect{{0, 0}, {float(size.width), float(size.height)}},
                                            colour_quad({0, 0}, quarter, colour)});
  return out;
}

const VkClearColorValue kRed{{1, 0, 0, 0}};  // alpha 0 on purpose: screenshots come out opaque
const VkClearColorValue kBlue{{0, 0, 1, 1}};

class WindowTest : public WindowGpuTest {
 protected:
  std::unique_ptr<Presenter> presenter_for(TestWindow& w, VkExtent2D size, bool vsync = false) {
    EXPECT_TRUE(w.surface);
    auto made = create_swapchain(gpu(), w.surface, size, vsync);
    EXPECT_TRUE(made) << (made ? "" : render_error_text(made.error()));
    if (made) ui_for((*made)->format.format);
    return made ? std::move(*made) : nullptr;
  }

  void ui_for(VkFormat format) {
    for (auto* renderer : {&ui, &game_ui}) {
      auto made = UiRenderer::create(gpu(), format);
      ASSERT_TRUE(made) << render_error_text(made.error());
      renderer->emplace(std::move(*made));
    }
  }

  std::optional<UiRenderer> ui, game_ui;

  // One frame with a window screenshot; its pixels.
  Result<ScreenshotImage> shot(Presenter& p, VkExtent2D size, FramePasses& passes) {
    CaptureSlot slot = capture::NotDrawn{};
    const UiOutput output = quarter_quad(size, {0, 255, 0, 255});
    PresentInputs in;
    in.passes = &passes;
    in.ui = UiLayer{&*ui, &output};
    in.capture_window = true;
    in.window_capture = &slot;
    auto drawn = present_frame(p, size, in);
    EXPECT_TRUE(drawn) << (drawn ? "" : render_error_text(drawn.error()));
    wait_for_frames(p.frame_fences);
    return finish_screenshot(slot);
  }
};

// A 32 x 32 window with its presenter, whose frames the red scene fills.
class RedWindowTest : public WindowTest {
 protected:
  static constexpr VkExtent2D kSize{32, 32};

  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    window.emplace(shared_->instance->handle, int(kSize.width), int(kSize.height));
    p = presenter_for(*window, kSize);
    ASSERT_TRUE(p);
    in.passes = &passes;
  }
  // The presenter and its surface go before the device is checked.
  void TearDown() override {
    p.reset();
    window.reset();
    WindowTest::TearDown();
  }

  RenderResult<std::optional<FrameTimes>> present() { return present_frame(*p, kSize, in); }

  std::optional<TestWindow> window;
  std::unique_ptr<Presenter> p;
  ColourPasses passes{kRed};
  PresentInputs in;
};

TEST_F(WindowTest, AWindowGetsItsSwapchainAndFramesShowWhatWasRecorded) {
  TestWindow w(shared_->instance->handle, 64, 48);
  auto p = presenter_for(w, {64, 48});
  ASSERT_TRUE(p);
  VkSurfaceCapabilitiesKHR caps;
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device()->physical, w.surface, &caps);
  // The driver may make more images than asked for, never fewer.
  EXPECT_GE(p->images.size(), choose_image_count(caps.minImageCount, caps.maxImageCount));
  EXPECT_EQ(p->format.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
  EXPECT_EQ(p->frame_fences.size(), p->images.size());
  EXPECT_FALSE(p->needs_rebuild);

  ColourPasses passes(kRed);
  auto picture = shot(*p, {64, 48}, passes);
  ASSERT_TRUE(picture) << picture.error().message;
  ASSERT_EQ(picture->width, 64u);
  ASSERT_EQ(picture->height, 48u);
  // Red comes out red whatever the byte order of the swapchain, and with
  // alpha 0 it comes out opaque; the UI's quad covers the top-left quarter.
  EXPECT_EQ(pixel_at(picture->pixels, 64, 40, 40), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(picture->pixels, 64, 0, 0), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(pixel_at(picture->pixels, 64, 31, 23), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(pixel_at(picture->pixels, 64, 32, 23), (Pixel{255, 0, 0, 255}));
  EXPECT_TRUE(ui->textures().contains(kWhite));
  EXPECT_EQ(ui->draws().size(), 1u);
  EXPECT_EQ(passes.shadows, 1);
}

TEST_F(WindowTest, VsyncMeansFifoAndWithoutItTheSurfacesBestMode) {
  TestWindow w(shared_->instance->handle, 32, 32);
  auto with = choose_present_mode(gpu(), w.surface, true);
  ASSERT_TRUE(with);
  EXPECT_EQ(*with, VK_PRESENT_MODE_FIFO_KHR);
  uint32_t count = 0;
  vkGetPhysicalDeviceSurfacePresentModesKHR(device()->physical, w.surface, &count, nullptr);
  std::vector<VkPresentModeKHR> offered(count);
  vkGetPhysicalDeviceSurfacePresentModesKHR(device()->physical, w.surface, &count, offered.data());
  auto without = choose_present_mode(gpu(), w.surface, false);
  ASSERT_TRUE(without);
  EXPECT_EQ(*without, choose_present_mode_from(false, offered));
}

TEST_F(WindowTest, AResizeRebuildsAndAFailedRecreateKeepsTheOldSwapchain) {
  TestWindow w(shared_->instance->handle, 64, 48);
  auto p = presenter_for(w, {64, 48});
  ASSERT_TRUE(p);
  ColourPasses passes(kRed);

  const VkSwapchainKHR before = p->swapchain;
  const auto views = p->images;
  auto failed = p->recreate({5000, 5000});
  ASSERT_FALSE(failed.has_value());
  EXPECT_THAT(render_error_text(failed.error()), StartsWith("Swapchain error: the window is 5000x5000 but"));
  EXPECT_EQ(p->swapchain, before);
  EXPECT_EQ(p->images.size(), views.size());
  EXPECT_EQ(p->images[0].view, views[0].view);
  EXPECT_TRUE(p->needs_rebuild);
  // The next frame tries again, and succeeds at the window's real size.
  auto again = shot(*p, {64, 48}, passes);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_FALSE(p->needs_rebuild);

  ASSERT_TRUE(w.resize(96, 80, device()->physical));
  auto resized = shot(*p, {96, 80}, passes);
  ASSERT_TRUE(resized) << resized.error().message;
  EXPECT_EQ(p->extent.width, 96u);
  EXPECT_EQ(p->extent.height, 80u);
  EXPECT_EQ(resized->width, 96u);
  EXPECT_EQ(pixel_at(resized->pixels, 96, 95, 79), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(resized->pixels, 96, 47, 39), (Pixel{0, 255, 0, 255}));
}

TEST_F(RedWindowTest, NeverMoreThanTwoFramesInFlight) {
  std::vector<FrameFence> submitted;
  for (int frame = 0; frame < 8; ++frame) {
    auto drawn = present();
    ASSERT_TRUE(drawn && drawn->has_value());
    ASSERT_TRUE(p->latest);
    submitted.push_back(p->latest);
    if (frame >= 2) {
      // Before this frame was submitted, the one two back had ended.
      EXPECT_EQ(vkGetFenceStatus(device()->handle, submitted[frame - 2]->fence()), VK_SUCCESS) << frame;
    }
    if (frame >= 1) {
      EXPECT_EQ(p->previous, submitted[frame - 1]);
    }
    EXPECT_GE((*drawn)->gpu_wait.count(), 0);
  }
}

// A frame's passes are stamped only while someone measures them (each stamp
// stalls a CPU device), and then one frame in the number asked for; the
// times are published once the frame has finished.
TEST_F(RedWindowTest, FramesStampTheirPassesOnlyWhileMeasured) {
  const auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto drawn = present();
      ASSERT_TRUE(drawn && drawn->has_value());
    }
  };
  const size_t before = recent_pass_times().size();
  frames(6);
  EXPECT_EQ(recent_pass_times().size(), before) << "frames nobody measures are not stamped";
  time_window_passes(3);
  frames(6);
  time_window_passes(0);
  frames(4);  // the stamped frames finish and are read
  const std::vector<FramePassTimes> stamped = recent_pass_times();
  ASSERT_EQ(stamped.size(), before + 2);
  EXPECT_GE(stamped.back().total_ms, 0.0);
}

// A UI that covers the whole window is drawn over a frame without the scene:
// neither its shadows nor its passes are recorded. The next frame draws them.
TEST_F(RedWindowTest, AWindowTheUiCoversDrawsNoSceneUnderIt) {
  const UiOutput output = quarter_quad({kSize.width * 2, kSize.height * 2}, {0, 0, 255, 255});
  in.ui = UiLayer{&*ui, &output};
  CaptureSlot slot = capture::NotDrawn{};
  in.capture_window = true;
  in.window_capture = &slot;
  in.ui_covers_window = true;
  auto drawn = present();
  ASSERT_TRUE(drawn && drawn->has_value()) << (drawn ? "" : render_error_text(drawn.error()));
  wait_for_frames(p->frame_fences);
  auto picture = finish_screenshot(slot);
  ASSERT_TRUE(picture) << picture.error().message;
  EXPECT_EQ(passes.shadows, 0);
  EXPECT_EQ(passes.scenes, 0);
  EXPECT_EQ(pixel_at(picture->pixels, kSize.width, 5, 27), (Pixel{0, 0, 255, 255}));
  in.ui = {};
  in.ui_covers_window = false;
  in.capture_window = false;
  drawn = present();
  ASSERT_TRUE(drawn && drawn->has_value());
  EXPECT_EQ(passes.shadows, 1);
  EXPECT_EQ(passes.scenes, 1);
}

TEST_F(WindowTest, AMinimisedWindowDrawsNothingAndItsScreenshotSaysSo) {
  TestWindow w(shared_->instance->handle, 32, 32);
  auto p = presenter_for(w, {32, 32});
  ASSERT_TRUE(p);
  ColourPasses passes(kRed);
  CaptureSlot window_slot = capture::NotDrawn{}, game_slot = capture::NotDrawn{};
  GameViewTarget game_target;
  auto target = ensure_game_view_target(game_target, gpu(), {0, 0}, p->format.format);
  ASSERT_TRUE(target);
  EXPECT_EQ((*target)->image.extent.width, 1u);
  EXPECT_EQ((*target)->image.extent.height, 1u);
  const UiOutput output = quarter_quad({32, 32}, {0, 255, 0, 255});
  PresentInputs in;
  in.passes = &passes;
  in.ui = UiLayer{&*ui, &output};
  in.capture_window = true;
  in.window_capture = &window_slot;
  in.game_view = GameView{&passes, UiLayer{&*game_ui, &output}, *target, &game_slot};
  auto drawn = present_frame(*p, {0, 0}, in);
  ASSERT_TRUE(drawn);
  EXPECT_FALSE(drawn->has_value());
  EXPECT_TRUE(ui->textures().empty()) << "nothing was uploaded";
  for (const CaptureSlot* slot : {&window_slot, &game_slot}) {
    auto picture = finish_screenshot(*slot);
    ASSERT_FALSE(picture.has_value());
    EXPECT_EQ(picture.error().message, "the window was not drawn this frame (minimized?)");
  }
}

TEST_F(WindowTest, TheGameViewIsDrawnASecondTimeIntoItsOwnTarget) {
  TestWindow w(shared_->instance->handle, 40, 30);
  auto p = presenter_for(w, {40, 30});
  ASSERT_TRUE(p);
  ColourPasses window_passes(kRed), game_passes(kBlue);
  GameViewTarget game_target;
  auto target = ensure_game_view_target(game_target, gpu(), {40, 30}, p->format.format);
  ASSERT_TRUE(target);
  EXPECT_EQ(*ensure_game_view_target(game_target, gpu(), {40, 30}, p->format.format), *target);
  CaptureSlot window_slot = capture::NotDrawn{}, game_slot = capture::NotDrawn{};
  const UiOutput window_ui = quarter_quad({40, 30}, {0, 255, 0, 255});
  // The game's UI has its own texture updates and no meshes this frame.
  UiOutput game_output;
  game_output.textures[kWhite].push_back(ImageDelta{std::nullopt, 2, 1, {0xFF0000FFu, 0xFF0000FFu}});
  const TextureUpdates game_more{{TextureId{TextureId::Kind::User, 3}, {ImageDelta{std::nullopt, 1, 1, {0u}}}}};
  PresentInputs in;
  in.passes = &window_passes;
  in.ui = UiLayer{&*ui, &window_ui};
  in.skip_shadows = true;
  in.capture_window = true;
  in.window_capture = &window_slot;
  in.game_view = GameView{&game_passes, UiLayer{&*game_ui, &game_output, &game_more}, *target, &game_slot};
  auto drawn = present_frame(*p, {40, 30}, in);
  ASSERT_TRUE(drawn) << render_error_text(drawn.error());
  wait_for_frames(p->frame_fences);
  auto window = finish_screenshot(window_slot);
  auto game = finish_screenshot(game_slot);
  ASSERT_TRUE(window && game);
  EXPECT_EQ(pixel_at(window->pixels, 40, 0, 0), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(pixel_at(game->pixels, 40, 0, 0), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixel_at(game->pixels, 40, 39, 29), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(window_passes.shadows, 0);
  EXPECT_EQ(game_passes.shadows, 0);
  // Both lists went to the game's own renderer, in order.
  EXPECT_EQ(game_ui->textures().size(), 2u);
  EXPECT_EQ(game_ui->textures().at(kWhite).width, 2u);
  EXPECT_EQ(ui->textures().at(kWhite).width, 1u);

  // A target that could not be made, or no second UI renderer, leaves the game view undrawn.
  game_slot = capture::NotDrawn{};
  in.game_view = GameView{&game_passes, UiLayer{&*game_ui, &game_output}, std::unexpected(std::string("no memory")),
                          &game_slot};
  ASSERT_TRUE(present_frame(*p, {40, 30}, in));
  EXPECT_TRUE(std::holds_alternative<capture::NotDrawn>(game_slot));
  in.game_view = GameView{&game_passes, UiLayer{}, *target, &game_slot};
  ASSERT_TRUE(present_frame(*p, {40, 30}, in));
  EXPECT_TRUE(std::holds_alternative<capture::NotDrawn>(game_slot));
  // A new size makes a new target.
  auto bigger = ensure_game_view_target(game_target, gpu(), {50, 30}, p->format.format);
  ASSERT_TRUE(bigger);
  EXPECT_EQ((*bigger)->image.extent.width, 50u);
}

TEST_F(WindowTest, CapturesOfOtherFormatsFailInTheirSlotOnly) {
  TestWindow w(shared_->instance->handle, 16, 16);
  auto p = presenter_for(w, {16, 16});
  ASSERT_TRUE(p);
  auto hdr = create_image(gpu().memory, VK_FORMAT_R16G16B16A16_SFLOAT, {4, 4},
                          VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  ASSERT_TRUE(hdr);
  ColourPasses passes(kRed), game(kBlue);
  CaptureSlot game_slot = capture::NotDrawn{};
  const UiOutput nothing;
  PresentInputs in;
  in.passes = &passes;
  in.game_view = GameView{&game, UiLayer{&*game_ui, &nothing}, *hdr, &game_slot};
  auto drawn = present_frame(*p, {16, 16}, in);
  ASSERT_TRUE(drawn && drawn->has_value());
  auto picture = finish_screenshot(game_slot);
  ASSERT_FALSE(picture.has_value());
  EXPECT_EQ(picture.error().message, "GPU resource error: cannot capture R16G16B16A16_SFLOAT");
}

// Draws into an image of its own before the scene, then the scene fails or not.
class SideImagePasses : public ColourPasses {
 public:
  SideImagePasses(TrackedImage* side) : ColourPasses(kRed), side_(side) {}
  RenderStatus record_shadows(CommandRecorder& r) override {
    RenderingSetup setup;
    // Loaded, not cleared: the barrier has to know where the image stands.
    setup.colors = {ColorAttachment{side_, std::nullopt}};
    setup.extent = side_->extent;
    r.begin_rendering(setup);
    r.end_rendering();
    return {};
  }

 private:
  TrackedImage* side_;
};

TEST_F(WindowTest, AFailedRecordingIsReturnedAndTheNextFrameDrawsAgain) {
  TestWindow w(shared_->instance->handle, 16, 16);
  auto p = presenter_for(w, {16, 16});
  ASSERT_TRUE(p);
  auto side = create_image(gpu().memory, VK_FORMAT_R8G8B8A8_UNORM, {4, 4}, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  ASSERT_TRUE(side);
  SideImagePasses passes(&(*side)->image);
  passes.fail_scene = true;
  PresentInputs in;
  in.passes = &passes;
  auto failed = present_frame(*p, {16, 16}, in);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(render_error_text(failed.error()), "GPU resource error: the scene failed");
  // The thrown-away recording never moved the side image.
  EXPECT_EQ((*side)->image.state.layout, VK_IMAGE_LAYOUT_UNDEFINED);
  passes.fail_scene = false;
  auto picture = shot(*p, {16, 16}, passes);
  ASSERT_TRUE(picture) << picture.error().message;
  EXPECT_EQ(pixel_at(picture->pixels, 16, 15, 15), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ((*side)->image.state.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
}

// A UI whose every run makes the output the test set up next.
class ScriptedUi : public UiFrame {
 public:
  void run(float v) override {
    values.push_back(v);
    current = next;
  }
  UiOutput& output() override { return current; }

  std::vector<float> values;
  UiOutput next, current;
};

TEST_F(WindowTest, UiOnlyFramesFreeTexturesOnlyWhenPresentedOrSkipped) {
  TestWindow w(shared_->instance->handle, 24, 24);
  auto p = presenter_for(w, {24, 24});
  ASSERT_TRUE(p);
  const TextureId other{TextureId::Kind::User, 9};
  ScriptedUi frame;
  frame.next = quarter_quad({24, 24}, {0, 0, 255, 255});
  frame.next.textures[other].push_back(ImageDelta{std::nullopt, 1, 1, {0u}});
  ASSERT_TRUE(present_ui_frame(*p, {24, 24}, frame, *ui, 0.0f));
  EXPECT_EQ(frame.values, std::vector<float>{0.0f});
  EXPECT_EQ(ui->textures().size(), 2u);
  EXPECT_EQ(ui->draws().size(), 1u);
  EXPECT_TRUE(frame.current.textures.empty()) << "updates are not applied twice";

  // Minimised: skipped, but its frees still apply; its updates wait for the
  // next frame drawn.
  const TextureId waiting{TextureId::Kind::User, 10};
  frame.next = UiOutput{};
  frame.next.freed = {kWhite};
  frame.next.textures[waiting].push_back(ImageDelta{std::nullopt, 1, 1, {0u}});
  ASSERT_TRUE(present_ui_frame(*p, {0, 0}, frame, *ui, 0.5f));
  EXPECT_FALSE(ui->textures().contains(kWhite));
  EXPECT_EQ(ui->textures().size(), 1u);
  EXPECT_TRUE(frame.current.freed.empty());
  EXPECT_TRUE(frame.current.textures.empty()) << "the renderer keeps them, not the output";

  // A frame that fails drops its frees instead of applying them.
  frame.next = UiOutput{};
  frame.next.freed = {other};
  auto failed = present_ui_frame(*p, {5000, 5000}, frame, *ui, 1.0f);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, RenderErrorKind::Swapchain);
  EXPECT_TRUE(ui->textures().contains(other));
  EXPECT_TRUE(frame.current.freed.empty());
  frame.next = UiOutput{};
  EXPECT_TRUE(present_ui_frame(*p, {24, 24}, frame, *ui, 1.5f));
  EXPECT_EQ(frame.values.size(), 4u);
  EXPECT_TRUE(ui->textures().contains(waiting)) << "the skipped frame's update outlived the failed frame";
}

// The font atlas and the game's pictures are sent once: a frame skipped
// while minimised must not lose them.
TEST_F(WindowTest, AUiOnlyFrameSkippedWhileMinimisedLeavesItsTexturesToTheNextFrameDrawn) {
  TestWindow w(shared_->instance->handle, 24, 24);
  auto p = presenter_for(w, {24, 24});
  ASSERT_TRUE(p);
  ScriptedUi frame;
  frame.next = quarter_quad({24, 24}, {0, 0, 255, 255});
  ASSERT_TRUE(present_ui_frame(*p, {0, 0}, frame, *ui, 0.0f));
  EXPECT_TRUE(ui->textures().empty()) << "nothing is uploaded while minimised";
  frame.next.textures.clear();
  ASSERT_TRUE(present_ui_frame(*p, {24, 24}, frame, *ui, 0.0f));
  ASSERT_TRUE(ui->textures().contains(kWhite));
  EXPECT_EQ(ui->textures().at(kWhite).pixels, std::vector<uint32_t>{0xFFFFFFFFu});
  // The quad found its texture, so it was drawn.
  EXPECT_EQ(ui->draws().size(), 1u);
}

TEST(FinishScreenshot, FailedSlotsGiveTheirDisplayText) {
  EXPECT_EQ(finish_screenshot(CaptureSlot{RenderError{RenderErrorKind::Resource, "cannot capture D32_SFLOAT"}})
                .error()
                .message,
            "GPU resource error: cannot capture D32_SFLOAT");
}

}  // namespace
}  // namespace hv::render

namespace hv::render {
namespace {

TEST_F(WindowTest, ASwapchainThatNoLongerFitsIsFlaggedAndRebuiltByTheNextFrame) {
  TestWindow w(shared_->instance->handle, 64, 48);
  auto p = presenter_for(w, {64, 48});
  ASSERT_TRUE(p);
  ColourPasses passes(kRed);
  PresentInputs in;
  in.passes = &passes;
  ASSERT_TRUE(present_frame(*p, {64, 48}, in));
  ASSERT_TRUE(w.resize(80, 60, device()->physical));
  // Drawn at the old size: the surface reports the swapchain suboptimal or
  // out of date, which is no error.
  for (int frame = 0; frame < 3 && !p->needs_rebuild; ++frame) {
    auto stale = present_frame(*p, {64, 48}, in);
    ASSERT_TRUE(stale) << render_error_text(stale.error());
  }
  EXPECT_TRUE(p->needs_rebuild);
  auto fresh = present_frame(*p, {80, 60}, in);
  ASSERT_TRUE(fresh) << render_error_text(fresh.error());
  EXPECT_TRUE(fresh->has_value());
  EXPECT_FALSE(p->needs_rebuild);
  EXPECT_EQ(p->extent.width, 80u);
}

}  // namespace
}  // namespace hv::render

namespace hv::render {
namespace {

// Makes the real present, then reports `result` for the frames whose
// numbers are listed (counted from 0).
std::unique_ptr<PresentThread> reporting_thread(const std::shared_ptr<Device>& device, VkResult result,
                                                std::vector<int> frames) {
  auto made = PresentThread::start([device, result, frames, n = 0](const PresentRequest& r) mutable {
    const VkResult real = present_on_queue(*device, r);
    return PresentOutcome{r, std::find(frames.begin(), frames.end(), n++) != frames.end() ? result : real};
  });
  EXPECT_TRUE(made);
  return made ? std::move(*made) : nullptr;
}

TEST_F(RedWindowTest, APresentThatFailsOnThePresentThreadIsTheNextFramesError) {
  p->presents = reporting_thread(device(), VK_ERROR_SURFACE_LOST_KHR, {1});
  ASSERT_TRUE(present());
  ASSERT_TRUE(present());
  const FrameFence drawn = p->latest;
  auto failed = present();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(render_error_text(failed.error()), "Submit failed: the surface was lost");
  EXPECT_EQ(p->latest, drawn) << "the failing frame drew nothing";
  // The presenter is still usable: the next frame draws and shows.
  auto picture = shot(*p, kSize, passes);
  ASSERT_TRUE(picture) << picture.error().message;
  EXPECT_EQ(pixel_at(picture->pixels, 32, 31, 31), (Pixel{255, 0, 0, 255}));

  // A failure found by a rebuild is returned by it, and the rebuild is tried again.
  p->presents = reporting_thread(device(), VK_ERROR_SURFACE_LOST_KHR, {0});
  ASSERT_TRUE(present());
  p->needs_rebuild = true;
  const VkSwapchainKHR before = p->swapchain;
  auto rebuild = present();
  ASSERT_FALSE(rebuild.has_value());
  EXPECT_EQ(rebuild.error().kind, RenderErrorKind::Submit);
  EXPECT_EQ(p->swapchain, before);
  EXPECT_TRUE(p->needs_rebuild);
  ASSERT_TRUE(present());
  EXPECT_NE(p->swapchain, before);
}

TEST_F(RedWindowTest, APresentOutOfDateOnThePresentThreadEmptiesItsSlotAndFlagsARebuild) {
  for (const VkResult result : {VK_ERROR_OUT_OF_DATE_KHR, VK_SUBOPTIMAL_KHR}) {
    SCOPED_TRACE(result);
    p->presents = reporting_thread(device(), result, {0});
    auto drawn = present();
    ASSERT_TRUE(drawn && drawn->has_value());
    const auto slot = std::find(p->frame_fences.begin(), p->frame_fences.end(), p->latest);
    ASSERT_NE(slot, p->frame_fences.end());
    EXPECT_FALSE(p->needs_rebuild) << "known only once the present is made";
    ASSERT_TRUE(p->settle_present());
    EXPECT_TRUE(p->needs_rebuild);
    EXPECT_EQ(*slot == nullptr, result == VK_ERROR_OUT_OF_DATE_KHR);
    EXPECT_TRUE(p->latest) << "the frame is still waited for as the latest";
    auto next = present();
    ASSERT_TRUE(next && next->has_value());
    EXPECT_FALSE(p->needs_rebuild);
  }
  // Left to the frame loop, the next frame takes the news in and rebuilds
  // before it acquires, rather than acquiring from the stale swapchain.
  for (const VkResult result : {VK_ERROR_OUT_OF_DATE_KHR, VK_SUBOPTIMAL_KHR}) {
    SCOPED_TRACE(result);
    p->presents = reporting_thread(device(), result, {0});
    ASSERT_TRUE(present());
    const VkSwapchainKHR before = p->swapchain;
    auto next = present();
    ASSERT_TRUE(next && next->has_value());
    EXPECT_NE(p->swapchain, before);
    EXPECT_FALSE(p->needs_rebuild);
  }
}

}  // namespace
}  // namespace hv::render

namespace hv::render {
namespace {

using testing::x_window_of;
using testing::x_window_pixels;
using testing::XWindowName;

constexpr uint32_t kServerRed = 0xff0000, kServerGreen = 0x00ff00, kServerBlue = 0x0000ff;

// Frames shown through shared memory, checked by what the X server holds
// of the window.
class SharedMemoryWindowTest : public WindowTest {
 protected:
  static constexpr VkExtent2D kSize{48, 32};

  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    window.emplace(shared_->instance->handle, int(kSize.width), int(kSize.height));
    auto name = x_window_of(window->window);
    ASSERT_TRUE(name) << "the test window is not on an X server";
    x = *name;
    p = make(kSize);
    ASSERT_TRUE(p);
  }
  void TearDown() override {
    p.reset();
    window.reset();
    WindowTest::TearDown();
  }

  std::unique_ptr<Presenter> make(VkExtent2D size) {
    auto shown = SharedMemoryWindow::open(x.display, x.window);
    EXPECT_TRUE(shown) << (shown ? "" : render_error_text(shown.error()));
    if (!shown) return nullptr;
    auto made = create_shared_memory_presenter(gpu(), std::move(*shown), size, false);
    EXPECT_TRUE(made) << (made ? "" : render_error_text(made.error()));
    if (made) ui_for((*made)->format.format);
    return made ? std::move(*made) : nullptr;
  }

  // The server's pixels once every present so far has been made.
  std::vector<uint32_t> server_pixels(VkExtent2D size) {
    auto settled = p->settle_present();
    EXPECT_TRUE(settled) << (settled ? "" : render_error_text(settled.error()));
    return x_window_pixels(x, size.width, size.height);
  }

  std::optional<TestWindow> window;
  XWindowName x;
  std::unique_ptr<Presenter> p;
};

TEST_F(SharedMemoryWindowTest, FramesReachTheWindowAndFollowItsSize) {
  EXPECT_EQ(p->swapchain, VK_NULL_HANDLE);
  EXPECT_EQ(p->format.format, VK_FORMAT_B8G8R8A8_SRGB);
  EXPECT_EQ(p->frame_fences.size(), p->images.size());

  // A screenshot is taken from the presenter's own image, and the server
  // shows the same: the scene's red with the UI's green quarter.
  ColourPasses red(kRed);
  auto picture = shot(*p, kSize, red);
  ASSERT_TRUE(picture) << picture.error().message;
  EXPECT_EQ(pixel_at(picture->pixels, kSize.width, 40, 28), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(picture->pixels, kSize.width, 0, 0), (Pixel{0, 255, 0, 255}));
  std::vector<uint32_t> shown = server_pixels(kSize);
  ASSERT_EQ(shown.size(), size_t(kSize.width) * kSize.height);
  EXPECT_EQ(shown[28 * kSize.width + 40], kServerRed);
  EXPECT_EQ(shown[0], kServerGreen);
  EXPECT_EQ(shown[15 * kSize.width + 23], kServerGreen);
  EXPECT_EQ(shown[16 * kSize.width + 24], kServerRed);

  // Red and blue by turns, twice through every image, the presents made
  // as the frames go: the server shows the last frame drawn, never one
  // before it.
  ColourPasses blue(kBlue), red_by_turns(kRed);
  PresentInputs in;
  for (size_t i = 0; i < 2 * p->images.size() + 1; ++i) {
    SCOPED_TRACE(i);
    const bool is_blue = i % 2 == 0;
    in.passes = is_blue ? &blue : &red_by_turns;
    auto drawn = present_frame(*p, kSize, in);
    ASSERT_TRUE(drawn) << render_error_text(drawn.error());
    shown = server_pixels(kSize);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), is_blue ? kServerBlue : kServerRed), ptrdiff_t(shown.size()));
  }
  // And with each frame drawn while the one before is shown.
  for (size_t i = 0; i < 2 * p->images.size(); ++i) {
    in.passes = i % 2 == 0 ? &red_by_turns : &blue;
    auto drawn = present_frame(*p, kSize, in);
    ASSERT_TRUE(drawn) << render_error_text(drawn.error());
  }
  shown = server_pixels(kSize);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kServerBlue), ptrdiff_t(shown.size()));

  // A smaller window: new images and segments of its size.
  const VkExtent2D smaller{40, 24};
  ASSERT_TRUE(window->resize(int(smaller.width), int(smaller.height), device()->physical));
  ColourPasses red_again(kRed);
  in.passes = &red_again;
  auto drawn = present_frame(*p, smaller, in);
  ASSERT_TRUE(drawn) << render_error_text(drawn.error());
  EXPECT_EQ(p->extent.width, smaller.width);
  EXPECT_EQ(p->extent.height, smaller.height);
  EXPECT_EQ(p->images[0].extent.width, smaller.width);
  shown = server_pixels(smaller);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kServerRed), ptrdiff_t(shown.size()));
}

TEST_F(SharedMemoryWindowTest, TheNextFrameIsDrawnWhileTheLastIsShown) {
  // Presents that hold until released (or ten seconds pass).
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held_too_long = false;
  auto holding = PresentThread::start([released, &held_too_long](const PresentRequest& r) {
    if (released.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) held_too_long = true;
    return PresentOutcome{r};
  });
  ASSERT_TRUE(holding);
  p->presents = std::move(*holding);
  ColourPasses red(kRed);
  PresentInputs in;
  in.passes = &red;
  ASSERT_TRUE(present_frame(*p, kSize, in));
  ASSERT_TRUE(present_frame(*p, kSize, in));
  EXPECT_FALSE(held_too_long) << "the second frame waited for the first one's present";
  EXPECT_EQ(p->presents->outstanding(), 2u);
  release.set_value();
  ASSERT_TRUE(present_frame(*p, kSize, in));
  EXPECT_LE(p->presents->outstanding(), 2u);
}

TEST_F(SharedMemoryWindowTest, AWindowGoneIsTheNextFramesError) {
  ColourPasses red(kRed);
  PresentInputs in;
  in.passes = &red;
  ASSERT_TRUE(present_frame(*p, kSize, in));
  ASSERT_TRUE(p->settle_present());
  SDL_DestroyWindow(window->window);
  window->window = nullptr;
  // The server has the window destroyed before the next frame's present.
  ASSERT_TRUE(testing::wait_until_x_window_gone(x));
  auto drawn = present_frame(*p, kSize, in);
  ASSERT_TRUE(drawn) << "the frame itself is drawn";
  auto settled = p->settle_present();
  ASSERT_FALSE(settled);
  EXPECT_THAT(render_error_text(settled.error()),
              StartsWith("Submit failed: the X server did not draw the frame (X error"));
}

// Draws the scene's colour into its area and, in the same pass, the UI
// over the whole target, clearing what lies outside the area first, as the
// post chain's last pass does; what lies outside is left alone where the
// UI says an earlier frame drew it.
class AreaPasses : public FramePasses {
 public:
  RenderStatus record_shadows(CommandRecorder&) override { return {}; }
  RenderStatus record_scene(CommandRecorder& r, TrackedImage& target, PostOverlay* overlay,
                            std::optional<VkRect2D> area) override {
    const VkRect2D shown = area.value_or(VkRect2D{{0, 0}, target.extent});
    RenderingSetup setup;
    setup.colors = {ColorAttachment{&target, std::nullopt}};
    setup.extent = target.extent;
    r.begin_rendering(setup);
    if (!overlay) r.clear_outside(shown, target.extent);
    if (overlay && !overlay->outside_kept) r.clear_outside(shown, target.extent, overlay->opaque);
    r.fill_rects(std::span(&shown, 1), scene);
    RenderStatus drawn;
    if (overlay) {
      overlay->drawn = true;
      drawn = overlay->draw(r, VK_FORMAT_UNDEFINED);
    }
    r.end_rendering();
    return drawn;
  }

  VkClearColorValue scene = kRed;
};

TEST_F(SharedMemoryWindowTest, TheUiAroundTheSceneIsDrawnOnceIntoEachImageWhileItStaysTheSame) {
  // The scene shows on the right of the window; a quad reaches into it from
  // the left, another lies wholly beside it, and a translucent one reaches
  // into it at the bottom (drawn twice where it lies outside, it would
  // show darker).
  const VkRect2D area{{16, 8}, {32, 24}};
  const auto ui_of = [&](std::array<uint8_t, 4> colour, std::optional<uint32_t> texel) {
    UiOutput out;
    if (texel) out.textures[kWhite].push_back(ImageDelta{std::nullopt, 1, 1, {*texel}});
    const UiRect all{{0, 0}, {float(kSize.width), float(kSize.height)}};
    out.primitives.push_back(ClippedPrimitive{all, colour_quad({0, 0}, {24, 16}, colour)});
    out.primitives.push_back(ClippedPrimitive{all, colour_quad({0, 20}, {8, 8}, colour)});
    out.primitives.push_back(ClippedPrimitive{all, colour_quad({8, 28}, {16, 4}, {0, 0, 128, 128})});
    return out;
  };
  AreaPasses passes;
  PresentInputs in;
  in.passes = &passes;
  in.scene_area = area;
  // What the server should show: the UI's colour on the opaque quads, the
  // scene's in the rest of its area, black around it; under the
  // translucent quad beside the area, what the first frame of its UI
  // showed there.
  std::optional<uint32_t> translucent;
  const auto expect_shown = [&](uint32_t ui, uint32_t scene) {
    const std::vector<uint32_t> shown = server_pixels(kSize);
    ASSERT_EQ(shown.size(), size_t(kSize.width) * kSize.height);
    if (!translucent) translucent = shown[30 * kSize.width + 10];
    size_t wrong = 0;
    for (uint32_t y = 0; y < kSize.height; ++y) {
      for (uint32_t x = 0; x < kSize.width; ++x) {
        if (x >= 8 && x < 24 && y >= 28) {
          if (x < 16) wrong += shown[y * kSize.width + x] != *translucent;
          continue;
        }
        const bool on_ui = (x < 24 && y < 16) || (x < 8 && y >= 20 && y < 28);
        const bool in_area = x >= 16 && y >= 8;
        const uint32_t want = on_ui ? ui : in_area ? scene : 0;
        wrong += shown[y * kSize.width + x] != want;
      }
    }
    EXPECT_EQ(wrong, 0u) << std::hex << "(0, 0) is " << shown[0] << ", (40, 28) " << shown[28 * kSize.width + 40]
                         << ", (10, 30) " << shown[30 * kSize.width + 10] << " (first " << *translucent << ")";
  };
  const auto frame = [&](const UiOutput& ui) {
    in.ui = UiLayer{&*this->ui, &ui};
    auto drawn = present_frame(*p, kSize, in);
    ASSERT_TRUE(drawn) << render_error_text(drawn.error());
  };

  // The first frame into each image draws the whole UI; once each image
  // holds it, only the quad that reaches into the scene is drawn, over a
  // scene that changes every frame.
  const UiOutput green = ui_of({0, 255, 0, 255}, 0xFFFFFFFFu), same_green = ui_of({0, 255, 0, 255}, std::nullopt);
  for (size_t i = 0; i < 3 * p->images.size(); ++i) {
    SCOPED_TRACE(i);
    passes.scene = i % 2 == 0 ? kRed : kBlue;
    ASSERT_NO_FATAL_FAILURE(frame(i == 0 ? green : same_green));
    ASSERT_EQ(ui->draws().size(), 1u);
    EXPECT_EQ(ui->draws()[0].index_count, i < p->images.size() ? 18u : 12u);
    expect_shown(kServerGreen, i % 2 == 0 ? kServerRed : kServerBlue);
  }
  // A quad wholly inside the area, in another colour every frame: what lies
  // around the area is still drawn into no image again.
  const std::array<std::pair<std::array<uint8_t, 4>, uint32_t>, 4> inner_colours = {
      {{{255, 0, 0, 255}, kServerRed}, {{0, 0, 255, 255}, kServerBlue}, {{255, 255, 255, 255}, 0xffffff},
       {{0, 255, 0, 255}, kServerGreen}}};
  for (size_t i = 0; i < inner_colours.size(); ++i) {
    SCOPED_TRACE(i);
    UiOutput inner = ui_of({0, 255, 0, 255}, std::nullopt);
    const UiRect all{{0, 0}, {float(kSize.width), float(kSize.height)}};
    inner.primitives.push_back(ClippedPrimitive{all, colour_quad({32, 12}, {8, 8}, inner_colours[i].first)});
    ASSERT_NO_FATAL_FAILURE(frame(inner));
    EXPECT_EQ(ui->draws()[0].index_count, 18u) << "the quads reaching into the area and the one inside it";
    const std::vector<uint32_t> shown = server_pixels(kSize);
    ASSERT_EQ(shown.size(), size_t(kSize.width) * kSize.height);
    EXPECT_EQ(shown[16 * kSize.width + 36], inner_colours[i].second);
    EXPECT_EQ(shown[24 * kSize.width + 2], kServerGreen) << "the quad beside the area";
    EXPECT_EQ(shown[28 * kSize.width + 44], kServerRed) << "the scene";
  }
  // Another colour for one frame, then the first again; another texel
  // under the same quads; the white one again: each frame shows its own UI,
  // whatever the image it draws into held.
  const UiOutput blue = ui_of({0, 0, 255, 255}, std::nullopt), grey = ui_of({0, 255, 0, 255}, 0xFF808080u),
                 white = ui_of({0, 255, 0, 255}, 0xFFFFFFFFu);
  const size_t n = p->images.size();
  const struct {
    const char* what;
    const UiOutput* ui;
    size_t frames;
    uint32_t colour;
  } steps[] = {{"blue once", &blue, 1, kServerBlue},
               {"green again", &same_green, n + 1, kServerGreen},
               {"a grey texel", &grey, 1, 0x008000},
               {"the grey texel kept", &same_green, n + 1, 0x008000},
               {"the white texel again", &white, n + 1, kServerGreen}};
  passes.scene = kRed;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    translucent.reset();
    for (size_t i = 0; i < step.frames; ++i) {
      ASSERT_NO_FATAL_FAILURE(frame(*step.ui));
      expect_shown(step.colour, kServerRed);
    }
  }
  // A frame that draws the whole window, once every image holds the UI:
  // the image it drew into is drawn whole the next time, the others not.
  for (size_t i = 0; i < n; ++i) ASSERT_NO_FATAL_FAILURE(frame(same_green));
  in.ui_covers_window = true;
  ASSERT_NO_FATAL_FAILURE(frame(same_green));
  in.ui_covers_window = false;
  for (size_t i = 1; i < n; ++i) {
    ASSERT_NO_FATAL_FAILURE(frame(same_green));
    EXPECT_EQ(ui->draws()[0].index_count, 12u);
  }
  ASSERT_NO_FATAL_FAILURE(frame(same_green));
  EXPECT_EQ(ui->draws()[0].index_count, 18u) << "the image the whole-window frame drew is drawn whole";
  expect_shown(kServerGreen, kServerRed);
  // The scene's area elsewhere: every image is drawn whole again.
  in.scene_area = VkRect2D{{8, 8}, {40, 24}};
  ASSERT_NO_FATAL_FAILURE(frame(same_green));
  EXPECT_EQ(ui->draws()[0].index_count, 18u);
}

TEST_F(SharedMemoryWindowTest, OpeningSaysWhyItCannot) {
  struct Case {
    const char* what;
    std::string display;
    uint32_t window;
    std::string error;
  };
  const Case cases[] = {
      {"no server there", ":77", x.window, "Swapchain error: cannot connect to the X server at \":77\""},
      {"a window the server does not know", x.display, 0x7ffffff0,
       "Swapchain error: the X server does not know the window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = SharedMemoryWindow::open(c.display, c.window);
    ASSERT_FALSE(opened);
    EXPECT_EQ(render_error_text(opened.error()), c.error);
  }
}

}  // namespace
}  // namespace hv::render
