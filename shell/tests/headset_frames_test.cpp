// The headset's frames drawn in this process against the stand-in OpenXR
// runtime, on the window's own device with the validation layer on: a
// frame whose shadow layers hold what it would draw into them leaves them
// alone, in the eyes as in the window, the eyes' command buffers are used
// again frame after frame, and a scene pass that fails for an eye on the
// worker recording it is the renderer's error. Under xvfb-run with lavapipe.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "platform/threads/pool.h"
#include "render/cull/frame_cull.h"
#include "render/records/instance_extraction.h"
#include "shell/app/headset.h"
#include "shell/app/scene_link.h"
#include "shell/app/window_start.h"
#include "shell/frame/interpolation.h"
#include "shell/frame/view.h"

namespace hv::shell {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPlaneMesh = 2;  // the built-in plane

// A process-wide variable set for one test and put back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class HeadsetFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv-headset-frames-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ASSERT_TRUE(write_file_atomic(dir_ / "script.json",
                                  R"({"views": [{"width": 64, "height": 36}, {"width": 64, "height": 36}]})"
                                  "\n"));
    ASSERT_TRUE(write_file_atomic(dir_ / "vk_layer_settings.txt",
                                  "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                                  "khronos_validation.report_flags = error,warn,perf\n"
                                  "khronos_validation.log_filename = " +
                                      (dir_ / "validation.log").string() + "\n"));
    env_.emplace_back(std::make_unique<ScopedEnv>("XR_RUNTIME_JSON", HV_XR_STANDIN_MANIFEST));
    env_.emplace_back(std::make_unique<ScopedEnv>("HV_XR_STANDIN", dir_.string()));
    env_.emplace_back(std::make_unique<ScopedEnv>("XR_LOADER_DEBUG", "none"));
    env_.emplace_back(std::make_unique<ScopedEnv>("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation"));
    env_.emplace_back(std::make_unique<ScopedEnv>("VK_LAYER_SETTINGS_PATH", (dir_ / "vk_layer_settings.txt").string()));
    if (Status video = open_event_loop(); !video) GTEST_SKIP() << "no display: " << video.error().message;
    WindowSettings settings;
    settings.title = "Headset frames";
    settings.width = 96;
    settings.height = 54;
    settings.vsync = false;
    settings.vr = true;
    auto window = start_window(settings);
    if (!window) GTEST_SKIP() << "no window: " << render::app_error_text(window.error());
    window_ = std::move(*window);
    auto renderer = make_scene_renderer(window_->gpu, window_->presenter->format.format,
                                        scene_settings(render::gpu_info().value_or(render::GpuInfo{})), true);
    ASSERT_TRUE(renderer) << render::render_error_text(renderer.error());
    scene_.emplace();
    scene_->take_renderer(std::move(*renderer));
    headset_ = Headset::start(*window_, window_->vr_status);
    ASSERT_TRUE(headset_) << "the headset's session did not start";
  }

  void TearDown() override {
    // The session first, then the scene renderer, then the window.
    headset_.reset();
    scene_.reset();
    window_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // One frame as the window draws it with a headset: the state step, the
  // cull without a frustum, the prepared scene, the eyes. The eyes' counts,
  // or none when no frame was pending.
  std::optional<render::DrawStats> frame(const engine::RenderFrame& world) {
    auto polled = headset_->poll(kCamera, 0);
    EXPECT_TRUE(polled) << (polled ? "" : polled.error().message);
    if (!polled || !polled->headset) return std::nullopt;
    interpolation_.run(nullptr, world, 1, instances_, &global_pool());
    render::CullView view;
    view.camera = kCamera;
    view.mesh_radii = scene_->mesh_radii();
    render::DrawList list;
    cull_.build({instances_, render::frame_instances(world).lights}, view, list, &global_pool());
    ViewMatrices matrices;
    matrices.view = head_view(polled->headset->position, polled->headset->rotation);
    matrices.proj = headset_projection(0.05f);
    matrices.position = kCamera;
    matrices.eyes = true;
    auto prepared = scene_->prepare_scene(list, {}, lighting_, matrices, 1);
    EXPECT_TRUE(prepared) << (prepared ? "" : render::render_error_text(prepared.error()));
    auto eyes = headset_->draw_eyes(*scene_);
    EXPECT_TRUE(eyes) << (eyes ? "" : render::app_error_text(eyes.error()));
    return eyes ? *eyes : std::nullopt;
  }

  // A cube on the ground under a spot light that casts shadows, in the sun.
  engine::RenderFrame world(float light_x = 1) const {
    engine::RenderFrame f;
    f.tick = 1;
    std::vector<engine::EntityRecord> records(3);
    records[0].mesh = kPlaneMesh;
    records[0].scale = {40, 1, 40};
    records[1].position = {0, 0.5f, -4};
    records[2].position = {light_x, 4, -4};
    records[2].light = engine::kDefaultLight;
    records[2].light.kind = engine::kLightSpot;
    records[2].light.intensity = 40;
    records[2].light.shadows = engine::kShadowsOn;
    for (size_t i = 0; i < records.size(); ++i) f.entity_ids.push_back(i + 1);
    const render::InstanceExtraction extraction;
    extraction.extract({f.entity_ids, records, {}}, f.extracted);
    return f;
  }

  std::string validation() const { return read_file(dir_ / "validation.log").value_or(""); }

  static constexpr engine::Vec3 kCamera{0, 1.7f, 2};
  fs::path dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::unique_ptr<WindowGpu> window_;
  std::optional<SceneLink> scene_;
  std::unique_ptr<Headset> headset_;
  engine::Environment lighting_;
  Interpolation interpolation_;
  render::FrameCull cull_;
  std::vector<render::FrameInstance> instances_;
};

TEST_F(HeadsetFrames, UnchangedShadowLayersAreDrawnOnceAndTheEyesBuffersServeEveryFrame) {
  lighting_.light_shadows = 4;
  const engine::RenderFrame field = world();
  std::vector<render::DrawStats> drawn;
  // The session shows its first frames before one is pending.
  for (int i = 0; i < 40 && drawn.size() < 4; ++i)
    if (std::optional<render::DrawStats> eyes = frame(field)) drawn.push_back(*eyes);
  ASSERT_EQ(drawn.size(), 4u) << "the stand-in never asked for four frames";
  // The first frame draws the sun's layers and the spot light's; the later
  // ones find them holding what they would draw, and draw only the eyes.
  EXPECT_GT(drawn[0].draw_calls, drawn[1].draw_calls) << "the shadow layers are drawn again";
  EXPECT_GT(drawn[0].triangles, drawn[1].triangles);
  for (size_t i = 2; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i].draw_calls, drawn[1].draw_calls) << "frame " << i;
    EXPECT_EQ(drawn[i].triangles, drawn[1].triangles) << "frame " << i;
  }
  // A layer that changes is drawn again: the light moves a little.
  const engine::RenderFrame moved = world(1.5f);
  std::optional<render::DrawStats> after_move;
  for (int i = 0; i < 10 && !after_move; ++i) after_move = frame(moved);
  ASSERT_TRUE(after_move);
  EXPECT_GT(after_move->draw_calls, drawn[1].draw_calls) << "the moved light's layer is not drawn again";
  headset_.reset();
  EXPECT_EQ(validation(), "");
}

// A scene pass that fails for an eye, on the worker recording it, is the
// renderer's own error; the thrown-away recordings' moves of the images
// are put back, and the headset stopped after it leaves the validation
// layer nothing to say.
TEST_F(HeadsetFrames, AnEyesFailedScenePassIsTheRenderersErrorAndTheHeadsetStopsCleanly) {
  const engine::RenderFrame field = world();
  std::optional<render::DrawStats> drawn;
  for (int i = 0; i < 40 && !drawn; ++i) drawn = frame(field);
  ASSERT_TRUE(drawn) << "the stand-in never asked for a frame";
  // A draw of a mesh the renderer never had.
  render::DrawList list;
  list.instances.resize(1);
  list.slots = {0};
  list.batches = {{999, 0, 0, 1}};
  std::optional<render::AppError> failed;
  for (int i = 0; i < 10 && !failed; ++i) {
    auto polled = headset_->poll(kCamera, 0);
    ASSERT_TRUE(polled) << polled.error().message;
    if (!polled->headset) continue;
    ViewMatrices matrices;
    matrices.view = head_view(polled->headset->position, polled->headset->rotation);
    matrices.proj = headset_projection(0.05f);
    matrices.position = kCamera;
    matrices.eyes = true;
    auto prepared = scene_->prepare_scene(list, {}, lighting_, matrices, 1);
    ASSERT_TRUE(prepared) << render::render_error_text(prepared.error());
    auto eyes = headset_->draw_eyes(*scene_);
    ASSERT_TRUE(!eyes || !*eyes) << "an eye drew a mesh the renderer never had";
    if (!eyes) failed = eyes.error();
  }
  ASSERT_TRUE(failed) << "no frame was drawn";
  EXPECT_EQ(render::app_error_text(*failed), "GPU resource error: unknown mesh 999");
  std::string status = "Running";
  headset_->stop(status, render::app_error_text(*failed));
  EXPECT_EQ(status, "No headset");
  headset_.reset();
  EXPECT_EQ(validation(), "");
}

}  // namespace
}  // namespace hv::shell
