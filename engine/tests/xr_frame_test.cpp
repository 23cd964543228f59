#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <mutex>
#include <set>
#include <string>

#include "engine/math/rotation.h"
#include "engine/tests/xr_double.h"
#include "engine/xr/xr_frame.h"
#include "engine/xr/xr_result_text.h"

namespace hv::engine {
namespace {

using testing::XrScript;

// Draws nothing; keeps what each eye was asked to draw.
class RecordingEyes : public EyeRecorder {
 public:
  struct Drawn {
    VkImage image;
    uint32_t width, height;
    EyeCamera camera;
    bool with_shadows;
  };
  std::vector<Drawn> drawn;
  std::optional<XrFrameError> fail;
  // The cameras handed over before the eyes, and how many eyes had been drawn then.
  std::vector<EyeCamera> located;
  size_t drawn_when_located = 0;

  void eyes_located(std::span<const EyeCamera> cameras) override {
    located.assign(cameras.begin(), cameras.end());
    drawn_when_located = drawn.size();
  }
  EyeResult draw_eye(VkImage image, uint32_t width, uint32_t height, const EyeCamera& camera,
                     bool with_shadows) override {
    drawn.push_back({image, width, height, camera, with_shadows});
    if (fail) return std::unexpected(*fail);
    return XrDrawCounts{with_shadows ? 150u : 100u, 3, 2};
  }
};

// A started session on the double, its output swallowed.
struct FrameFixture {
  XrScript script;
  XrFunctions functions = testing::xr_double(script);
  std::unique_ptr<XrState> state;
  RecordingEyes eyes;
  std::string out, err;

  std::mutex queue;  // the renderer's queue lock

  FrameFixture() {
    ::testing::internal::CaptureStdout();
    XrRuntime runtime = *bring_up_xr(functions);
    XrGraphics graphics;
    graphics.format = VK_FORMAT_B8G8R8A8_SRGB;
    graphics.format_name = "B8G8R8A8_SRGB";
    graphics.queue_lock = &queue;
    state = std::move(*start_xr_session(runtime, graphics));
    ::testing::internal::GetCapturedStdout();
    script.calls.clear();
    script.located_views = testing::stereo_views();
  }

  Result<VrInput> step(Vec3 camera = {0, 1.7f, 0}, float yaw = 0) {
    ::testing::internal::CaptureStdout();
    Result<VrInput> r = xr_session_state_changed(*state, camera, yaw);
    out += ::testing::internal::GetCapturedStdout();
    return r;
  }
  void begin_running() {
    script.queue_session_state(XR_SESSION_STATE_READY);
    ASSERT_TRUE(step());
    ASSERT_TRUE(state->running);
    script.calls.clear();
    out.clear();
  }
};

const std::set<std::string> kNoise{"xrPollEvent"};

TEST(XrStateStep, FollowsTheSessionsLife) {
  FrameFixture f;
  // Never ready: no frame, nothing said.
  for (int i = 0; i < 3; ++i) {
    Result<VrInput> r = f.step();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->headset);
  }
  EXPECT_EQ(f.out, "");
  EXPECT_EQ(f.state->pending_frame, 2);
  EXPECT_EQ(f.script.calls_except(kNoise), std::vector<std::string>{});

  f.script.queue_session_state(XR_SESSION_STATE_IDLE);
  f.script.queue_session_state(XR_SESSION_STATE_READY);
  ASSERT_TRUE(f.step());
  EXPECT_TRUE(f.state->running);
  f.script.queue_session_state(XR_SESSION_STATE_SYNCHRONIZED);
  f.script.queue_session_state(XR_SESSION_STATE_STOPPING);
  Result<VrInput> stopped = f.step();
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(stopped->headset);
  EXPECT_FALSE(f.state->running);
  EXPECT_EQ(f.state->pending_frame, 2);
  f.script.queue_session_state(XR_SESSION_STATE_READY);
  ASSERT_TRUE(f.step());
  EXPECT_EQ(f.out, "VR session started\nVR session paused\nVR session started\n");

  f.script.queue_session_state(XR_SESSION_STATE_EXITING);
  f.script.queue_session_state(XR_SESSION_STATE_READY);
  f.out.clear();
  Result<VrInput> exited = f.step();
  ASSERT_TRUE(exited);
  EXPECT_FALSE(exited->headset);
  EXPECT_TRUE(f.state->ended);
  EXPECT_FALSE(f.state->running);
  EXPECT_EQ(f.out, "VR session ended; the window keeps running\n");
  // Ended for good: no polling, no frame, even with events waiting.
  f.script.calls.clear();
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(f.step()->headset);
  EXPECT_TRUE(f.script.calls.empty());
  EXPECT_EQ(f.out, "VR session ended; the window keeps running\n");
}

TEST(XrStateStep, InstanceLossAndLossPending) {
  FrameFixture f;
  f.begin_running();
  f.script.queue_instance_loss();
  EXPECT_FALSE(f.step()->headset);
  EXPECT_TRUE(f.state->ended);
  EXPECT_EQ(f.out, "") << "an instance loss says nothing";

  FrameFixture g;
  g.begin_running();
  g.script.queue_session_state(XR_SESSION_STATE_LOSS_PENDING);
  EXPECT_FALSE(g.step()->headset);
  EXPECT_TRUE(g.state->ended);
  EXPECT_EQ(g.out, "VR session ended; the window keeps running\n");
}

TEST(XrStateStep, RunningFrameCallsInOrderAndLocatesHeadAndHands) {
  FrameFixture f;
  f.begin_running();
  f.script.head.pose = {{0, 0, 0, 1}, {0.1f, 1.6f, -0.2f}};
  f.script.grips[0].pose = {{0, 0, 0, 1}, {-0.3f, 1.0f, -0.4f}};
  f.script.grips[1].locationFlags = XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;  // no valid position
  f.script.triggers = {0.25f, 0.75f};
  f.script.sticks = {XrVector2f{0.5f, -0.5f}, XrVector2f{-1, 1}};
  Result<VrInput> r = f.step({0, 1.7f, 0}, 0);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(f.script.calls_except(kNoise),
            (std::vector<std::string>{"xrWaitFrame", "xrBeginFrame", "xrSyncActions", "xrLocateSpace",
                                      "xrLocateSpace", "xrGetActionStateFloat", "xrGetActionStateVector2f",
                                      "xrLocateSpace", "xrGetActionStateFloat", "xrGetActionStateVector2f"}));
  for (XrTime t : f.script.located_at) EXPECT_EQ(t, f.script.frame.predictedDisplayTime);
  EXPECT_EQ(f.state->predicted_display_time, 1'000'000);
  EXPECT_EQ(f.state->predicted_display_period, 11'000'000);
  EXPECT_EQ(f.state->pending_frame, 1);
  EXPECT_EQ(f.state->origin, Mat4{}) << "yaw 0 at (0, 1.7, 0) is the identity playspace";
  ASSERT_TRUE(r->headset);
  const VrInput::Headset& h = *r->headset;
  EXPECT_EQ(h.position, (Vec3{0.1f, 1.6f, -0.2f}));
  EXPECT_EQ(h.rotation, (Quat{0, 0, 0, 1}));
  ASSERT_TRUE(h.left);
  EXPECT_EQ(h.left->position, (Vec3{-0.3f, 1.0f, -0.4f}));
  EXPECT_FALSE(h.right) << "a hand without a valid position is absent";
  EXPECT_EQ(h.left_trigger, 0.25f);
  EXPECT_EQ(h.right_trigger, 0.75f) << "its trigger is still read";
  EXPECT_EQ(h.left_stick, (Vec2{0.5f, -0.5f}));
  EXPECT_EQ(h.right_stick, (Vec2{-1, 1}));
}

TEST(XrStateStep, PlayspaceFollowsTheCameraAndItsYaw) {
  FrameFixture f;
  f.begin_running();
  f.script.head.pose = {{0, 0, 0, 1}, {1, 1.7f, 0}};
  const float quarter = 1.5707964f;
  Result<VrInput> r = f.step({10, 2, 5}, quarter);
  ASSERT_TRUE(r);
  // The reference x axis turns to (cos a, 0, -sin a): (1, 0, 0) -> (0, 0, -1).
  EXPECT_NEAR(r->headset->position.x, 10, 1e-5f);
  EXPECT_NEAR(r->headset->position.y, 2, 1e-5f);
  EXPECT_NEAR(r->headset->position.z, 4, 1e-5f);
  // The head's rotation is the playspace's: a quarter turn about +y.
  EXPECT_NEAR(std::abs(r->headset->rotation.y), std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(std::abs(r->headset->rotation.w), std::sqrt(0.5f), 1e-5f);
}

TEST(XrStateStep, ShouldNotRenderAndFailedReads) {
  FrameFixture f;
  f.begin_running();
  f.script.frame.shouldRender = XR_FALSE;
  f.script.triggers = {0.5f, 0.5f};
  f.script.results["xrGetActionStateFloat"] = {XR_ERROR_RUNTIME_FAILURE};
  f.script.results["xrGetActionStateVector2f"] = {XR_SUCCESS, XR_ERROR_ACTIONSET_NOT_ATTACHED};
  f.script.sticks = {XrVector2f{0.5f, 0.5f}, XrVector2f{0.5f, 0.5f}};
  Result<VrInput> r = f.step();
  ASSERT_TRUE(r);
  EXPECT_EQ(f.state->pending_frame, 0);
  EXPECT_EQ(r->headset->left_trigger, 0) << "a failed read is 0";
  EXPECT_EQ(r->headset->right_trigger, 0.5f);
  EXPECT_EQ(r->headset->left_stick, (Vec2{0.5f, 0.5f}));
  EXPECT_EQ(r->headset->right_stick, (Vec2{0, 0}));
}

TEST(XrStateStep, AnInvalidHeadOrientationKeepsTheLastValidOne) {
  FrameFixture f;
  f.begin_running();
  f.script.head.locationFlags = XR_SPACE_LOCATION_POSITION_VALID_BIT;
  f.script.head.pose = {{0, 0, 0, 0}, {0, 1, 0}};
  Result<VrInput> before = f.step();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->headset->rotation, (Quat{0, 0, 0, 1})) << "identity before any valid one";

  const float h = std::sqrt(0.5f);
  f.script.head.locationFlags |= XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;
  f.script.head.pose.orientation = {0, h, 0, h};
  ASSERT_TRUE(f.step());
  f.script.head.locationFlags = 0;
  f.script.head.pose = {{0, 0, 0, 0}, {5, 5, 5}};
  Result<VrInput> after = f.step();
  ASSERT_TRUE(after);
  const Quat q = after->headset->rotation;
  EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w));
  EXPECT_NEAR(std::abs(q.y), h, 1e-5f);
  EXPECT_EQ(after->headset->position, (Vec3{0, 0, 0})) << "an invalid position is the origin";
}

TEST(XrStateStep, FailuresCarryTheResultsText) {
  for (const char* function : {"xrPollEvent", "xrWaitFrame", "xrBeginFrame", "xrSyncActions", "xrLocateSpace"}) {
    SCOPED_TRACE(function);
    FrameFixture f;
    f.begin_running();
    f.script.results[function] = {XR_ERROR_SESSION_LOST};
    Result<VrInput> r = f.step();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, xr_result_text(XR_ERROR_SESSION_LOST));
    EXPECT_TRUE(f.state->running) << "running and ended keep their values";
    EXPECT_FALSE(f.state->ended);
  }
  FrameFixture g;
  g.script.queue_session_state(XR_SESSION_STATE_READY);
  g.script.results["xrBeginSession"] = {XR_ERROR_SESSION_LOST};
  EXPECT_EQ(g.step().error().message, xr_result_text(XR_ERROR_SESSION_LOST));
  EXPECT_FALSE(g.state->running);
  EXPECT_EQ(g.out, "");
}

TEST(XrFrame, NothingPendingAndNotToBeDrawn) {
  FrameFixture f;
  auto none = run_xr_frame(*f.state, f.eyes);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_TRUE(f.script.calls.empty()) << "no OpenXR call without a pending frame";

  f.begin_running();
  f.script.frame.shouldRender = XR_FALSE;
  ASSERT_TRUE(f.step());
  f.script.calls.clear();
  auto skipped = run_xr_frame(*f.state, f.eyes);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(*skipped, XrDrawCounts{});
  EXPECT_EQ(f.script.calls, std::vector<std::string>{"xrEndFrame"});
  ASSERT_EQ(f.script.ended_frames.size(), 1u);
  EXPECT_EQ(f.script.ended_frames[0].layers, 0u);
  EXPECT_EQ(f.script.ended_frames[0].time, f.script.frame.predictedDisplayTime);
  EXPECT_EQ(f.script.ended_frames[0].blend, XR_ENVIRONMENT_BLEND_MODE_OPAQUE);
  EXPECT_TRUE(f.eyes.drawn.empty());
  EXPECT_EQ(f.state->pending_frame, 2);
  // Ended once: a second call does nothing.
  f.script.calls.clear();
  EXPECT_FALSE(*run_xr_frame(*f.state, f.eyes));
  EXPECT_TRUE(f.script.calls.empty());
}

TEST(XrFrame, DrawsEachEyeAndEndsWithOneProjectionLayer) {
  FrameFixture f;
  f.begin_running();
  f.script.image_index = 2;
  ASSERT_TRUE(f.step({0, 1.7f, 0}, 0));
  f.script.calls.clear();
  auto drawn = run_xr_frame(*f.state, f.eyes);
  ASSERT_TRUE(drawn) << drawn.error().text;
  ASSERT_TRUE(*drawn);
  EXPECT_EQ(**drawn, (XrDrawCounts{250, 6, 4}));
  EXPECT_EQ(f.script.calls,
            (std::vector<std::string>{"xrLocateViews", "xrLocateViews", "xrAcquireSwapchainImage",
                                      "xrWaitSwapchainImage", "xrReleaseSwapchainImage", "xrAcquireSwapchainImage",
                                      "xrWaitSwapchainImage", "xrReleaseSwapchainImage", "xrEndFrame"}));
  EXPECT_EQ(f.script.wait_timeout, 1'000'000'000) << "a swapchain image is waited for at most a second";
  ASSERT_EQ(f.eyes.drawn.size(), 2u);
  EXPECT_TRUE(f.eyes.drawn[0].with_shadows);
  EXPECT_FALSE(f.eyes.drawn[1].with_shadows) << "shadows once a frame";
  EXPECT_EQ(f.eyes.drawn[0].image, f.state->eyes[0].images[2]);
  EXPECT_EQ(f.eyes.drawn[1].image, f.state->eyes[1].images[2]);
  EXPECT_EQ(f.eyes.drawn[0].width, 1000u);
  EXPECT_EQ(f.eyes.drawn[0].height, 800u);
  EXPECT_NEAR(f.eyes.drawn[0].camera.eye_position.x, -0.032f, 1e-6f);
  EXPECT_NEAR(f.eyes.drawn[1].camera.eye_position.x, 0.032f, 1e-6f);
  // The view matrix takes the eye to the origin.
  EXPECT_NEAR(f.eyes.drawn[1].camera.view.at(0, 3), -0.032f, 1e-6f);
  // Every eye's camera is known before the first is drawn, the same as each is then drawn with.
  ASSERT_EQ(f.eyes.located.size(), 2u);
  EXPECT_EQ(f.eyes.drawn_when_located, 0u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(f.eyes.located[i].view.m, f.eyes.drawn[i].camera.view.m);
    EXPECT_EQ(f.eyes.located[i].projection.m, f.eyes.drawn[i].camera.projection.m);
    EXPECT_EQ(f.eyes.located[i].eye_position.x, f.eyes.drawn[i].camera.eye_position.x);
  }
  for (const EyeSwapchain& eye : f.state->eyes) EXPECT_FALSE(eye.waited);

  ASSERT_EQ(f.script.ended_frames.size(), 1u);
  const XrScript::EndedFrame& ended = f.script.ended_frames[0];
  EXPECT_EQ(ended.layers, 1u);
  EXPECT_EQ(ended.space, f.state->world_space);
  ASSERT_EQ(ended.views.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(ended.views[i].subImage.swapchain, f.state->eyes[i].swapchain);
    EXPECT_EQ(ended.views[i].subImage.imageRect.extent.width, 1000);
    EXPECT_EQ(ended.views[i].subImage.imageRect.extent.height, 800);
    EXPECT_EQ(ended.views[i].subImage.imageRect.offset.x, 0);
    EXPECT_EQ(ended.views[i].subImage.imageArrayIndex, 0u);
    EXPECT_EQ(ended.views[i].pose.position.x, f.script.located_views[i].pose.position.x);
    EXPECT_EQ(ended.views[i].fov.angleLeft, f.script.located_views[i].fov.angleLeft);
  }
  EXPECT_EQ(f.state->pending_frame, 2);
  EXPECT_FALSE(f.state->frame_open);
}

// The runtime may use the engine's queue while it begins and ends a frame
// and acquires and releases an image, and only then: the queue's lock is
// held around exactly those calls (the present thread submits beside them).
TEST(XrFrame, TheQueueIsLockedAroundTheCallsThatMayUseIt) {
  FrameFixture f;
  std::set<std::string> locked, free;
  f.script.on_call = [&](const std::string& name) {
    // Another thread tries the lock: the calling thread may hold it.
    const bool held = !std::async(std::launch::async, [&] {
                         if (!f.queue.try_lock()) return false;
                         f.queue.unlock();
                         return true;
                       }).get();
    (held ? locked : free).insert(name);
  };
  f.begin_running();
  ASSERT_TRUE(f.step());
  auto drawn = run_xr_frame(*f.state, f.eyes);
  ASSERT_TRUE(drawn && *drawn);
  f.script.on_call = nullptr;
  EXPECT_EQ(locked, (std::set<std::string>{"xrAcquireSwapchainImage", "xrBeginFrame", "xrEndFrame",
                                           "xrReleaseSwapchainImage"}));
  for (const char* name : {"xrWaitFrame", "xrWaitSwapchainImage", "xrLocateViews", "xrSyncActions", "xrPollEvent"})
    EXPECT_TRUE(free.count(name)) << name;
}

TEST(XrFrame, InvalidViewPoseFallsBackWithoutNaN) {
  FrameFixture f;
  f.begin_running();
  f.script.view_flags = 0;
  for (XrView& v : f.script.located_views) v.pose = {{0, 0, 0, 0}, {9, 9, 9}};
  ASSERT_TRUE(f.step({3, 1.7f, 4}, 0));
  ASSERT_TRUE(run_xr_frame(*f.state, f.eyes));
  ASSERT_EQ(f.eyes.drawn.size(), 2u);
  // Drawn from the world space's origin carried into the game.
  EXPECT_EQ(f.eyes.drawn[0].camera.eye_position, (Vec3{3, 0, 4}));
  for (float v : f.eyes.drawn[0].camera.view.m) EXPECT_FALSE(std::isnan(v));
  const XrQuaternionf q = f.script.ended_frames.back().views[0].pose.orientation;
  EXPECT_EQ(q.w, 1) << "the layer carries the kept orientation, identity before any";
}

TEST(XrFrame, EyeProjectionDepth) {
  const XrFovf fov{-0.7f, 0.5f, 0.6f, -0.4f};
  const float near = 0.05f;
  const Mat4 p = eye_projection(fov, near);
  auto depth = [&](float distance) {
    // A point straight ahead at this distance.
    const float z = p.at(2, 2) * -distance + p.at(2, 3);
    const float w = p.at(3, 2) * -distance + p.at(3, 3);
    return z / w;
  };
  EXPECT_FLOAT_EQ(depth(near), 1);
  EXPECT_FLOAT_EQ(depth(10 * near), 0.1f);
  // The edges of the field of view land on the clip edges.
  const float tl = std::tan(fov.angleLeft), tr = std::tan(fov.angleRight);
  EXPECT_NEAR((p.at(0, 0) * tr + p.at(0, 2) * -1) / 1, 1, 1e-5f);
  EXPECT_NEAR((p.at(0, 0) * tl + p.at(0, 2) * -1) / 1, -1, 1e-5f);
}

TEST(XrFrame, FailuresStopTheFrame) {
  const struct {
    const char* name;
    std::string function;
    XrResult result;
    uint32_t index;
    std::string text;
    bool waited;  // the first eye is left waited
  } cases[] = {
      {"locate views", "xrLocateViews", XR_ERROR_SESSION_LOST, 0, xr_result_text(XR_ERROR_SESSION_LOST), false},
      {"acquire", "xrAcquireSwapchainImage", XR_ERROR_SESSION_LOST, 0, xr_result_text(XR_ERROR_SESSION_LOST), false},
      {"wait times out", "xrWaitSwapchainImage", XR_TIMEOUT_EXPIRED, 0, xr_result_text(XR_TIMEOUT_EXPIRED), false},
      {"release", "xrReleaseSwapchainImage", XR_ERROR_SESSION_LOST, 0, xr_result_text(XR_ERROR_SESSION_LOST), true},
      {"end frame", "xrEndFrame", XR_ERROR_LAYER_INVALID, 0, xr_result_text(XR_ERROR_LAYER_INVALID), false},
      {"unknown image index", "", XR_SUCCESS, 3, "runtime gave an unknown image index", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameFixture f;
    f.begin_running();
    f.script.image_index = c.index;
    if (!c.function.empty()) f.script.results[c.function] = {c.result};
    ASSERT_TRUE(f.step());
    auto r = run_xr_frame(*f.state, f.eyes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (XrFrameError{XrFrameError::Kind::Vr, c.text}));
    EXPECT_EQ(f.state->eyes[0].waited, c.waited);
  }
}

TEST(XrFrame, AScenePassErrorStaysTheRenderers) {
  FrameFixture f;
  f.begin_running();
  f.eyes.fail = XrFrameError{XrFrameError::Kind::Render, "GPU resource error: out of memory"};
  ASSERT_TRUE(f.step());
  auto r = run_xr_frame(*f.state, f.eyes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), *f.eyes.fail);
}

TEST(XrFrame, StoppingVrReleasesTheImageAndEndsTheFrame) {
  FrameFixture f;
  f.begin_running();
  f.script.results["xrReleaseSwapchainImage"] = {XR_ERROR_RUNTIME_FAILURE};
  ASSERT_TRUE(f.step());
  auto r = run_xr_frame(*f.state, f.eyes);
  ASSERT_FALSE(r);
  f.script.calls.clear();
  std::string status = "Running";
  ::testing::internal::CaptureStderr();
  stop_vr(f.state, status, r.error().text);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "VR stopped, using the window: " + xr_result_text(XR_ERROR_RUNTIME_FAILURE) + "\n");
  EXPECT_EQ(status, "No headset");
  EXPECT_FALSE(f.state);
  ASSERT_GE(f.script.calls.size(), 2u);
  EXPECT_EQ(f.script.calls[0], "xrReleaseSwapchainImage");
  EXPECT_EQ(f.script.calls[1], "xrEndFrame");
  EXPECT_EQ(f.script.ended_frames.back().layers, 0u);
  // The session goes, and with it the instance's last holder.
  EXPECT_EQ(f.script.calls_except({"xrDestroySpace", "xrDestroyAction", "xrDestroyActionSet",
                                   "xrDestroySwapchain", "xrReleaseSwapchainImage", "xrEndFrame"}),
            (std::vector<std::string>{"xrDestroySession", "xrDestroyInstance"}));

  // A state step that fails after beginning the frame: the frame is ended.
  FrameFixture g;
  g.begin_running();
  g.script.results["xrSyncActions"] = {XR_ERROR_SESSION_LOST};
  Result<VrInput> failed = g.step();
  ASSERT_FALSE(failed);
  g.script.calls.clear();
  ::testing::internal::CaptureStderr();
  stop_vr(g.state, status, failed.error().message);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.script.calls[0], "xrEndFrame");
}

}  // namespace
}  // namespace hv::engine
