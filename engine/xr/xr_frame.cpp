#include "engine/xr/xr_frame.h"

#include <cmath>
#include <vector>

#include "engine/math/rotation.h"
#include "engine/xr/pose_matrix.h"
#include "engine/xr/xr_result_text.h"
#include "platform/os/output.h"

namespace hv::engine {

namespace {

// A swapchain image the compositor holds longer than this ends VR.
constexpr XrDuration kSwapchainWaitLimit = 1'000'000'000;  // nanoseconds

constexpr XrSpaceLocationFlags kPoseValid =
    XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;

Quat quat_of(const XrQuaternionf& q) { return {q.x, q.y, q.z, q.w}; }
Vec3 vec_of(const XrVector3f& v) { return {v.x, v.y, v.z}; }
XrQuaternionf xr_quat(Quat q) { return {q.x, q.y, q.z, q.w}; }

std::unexpected<Error> xr_failed(XrResult r) { return fail(xr_result_text(r)); }
std::unexpected<XrFrameError> frame_failed(std::string text) {
  return std::unexpected(XrFrameError{XrFrameError::Kind::Vr, std::move(text)});
}

// The headset's world space into the game world: the stage floor 1.7 m
// below the camera, turned about the vertical by its yaw.
Mat4 playspace(Vec3 camera, float yaw) {
  Mat4 m;
  const float c = std::cos(yaw), s = std::sin(yaw);
  m.at(0, 0) = c;
  m.at(2, 0) = -s;
  m.at(0, 2) = s;
  m.at(2, 2) = c;
  m.at(0, 3) = camera.x;
  m.at(1, 3) = camera.y - 1.7f;
  m.at(2, 3) = camera.z;
  return m;
}

VrInput::HandPose world_pose(const Mat4& origin, Quat orientation, Vec3 position) {
  const Pose p = matrix_to_pose(mat4_mul(origin, pose_to_matrix({position, orientation})));
  return {p.rotation, p.position};
}

// A call in which the runtime may use the engine's queue.
template <class Call>
XrResult with_queue(const XrState& state, Call call) {
  const auto queue = state.lock_queue();
  return call();
}

XrResult end_xr_frame(XrState& state, const XrCompositionLayerBaseHeader* layer) {
  XrFrameEndInfo info{XR_TYPE_FRAME_END_INFO};
  info.displayTime = state.predicted_display_time;
  info.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  info.layerCount = layer ? 1 : 0;
  info.layers = layer ? &layer : nullptr;
  state.frame_open = false;
  return with_queue(state, [&] { return state.functions().end_frame(state.session, &info); });
}

// Follows one event; a session that cannot begin or end is the result.
Status follow_event(XrState& state) {
  const XrFunctions& f = state.functions();
  if (state.event_buffer.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
    state.running = false;
    state.ended = true;
    return {};
  }
  if (state.event_buffer.type != XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) return {};
  const auto& changed = reinterpret_cast<const XrEventDataSessionStateChanged&>(state.event_buffer);
  switch (changed.state) {
    case XR_SESSION_STATE_READY: {
      XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
      begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
      if (XrResult r = f.begin_session(state.session, &begin); XR_FAILED(r)) return xr_failed(r);
      state.running = true;
      out_line("VR session started");
      return {};
    }
    case XR_SESSION_STATE_STOPPING:
      if (XrResult r = f.end_session(state.session); XR_FAILED(r)) return xr_failed(r);
      state.running = false;
      out_line("VR session paused");
      return {};
    case XR_SESSION_STATE_LOSS_PENDING:
    case XR_SESSION_STATE_EXITING:
      state.running = false;
      state.ended = true;
      out_line("VR session ended; the window keeps running");
      return {};
    default: return {};
  }
}

}  // namespace

Result<VrInput> xr_session_state_changed(XrState& state, Vec3 camera_position, float yaw) {
  VrInput input;
  if (state.ended) return input;
  const XrFunctions& f = state.functions();
  while (!state.ended) {
    state.event_buffer = {XR_TYPE_EVENT_DATA_BUFFER};
    const XrResult r = f.poll_event(state.instance->handle, &state.event_buffer);
    if (XR_FAILED(r)) return xr_failed(r);
    if (r == XR_EVENT_UNAVAILABLE) break;
    if (Status followed = follow_event(state); !followed) return std::unexpected(followed.error());
  }
  if (!state.running) {
    state.pending_frame = 2;
    return input;
  }

  XrFrameState frame{XR_TYPE_FRAME_STATE};
  if (XrResult r = f.wait_frame(state.session, nullptr, &frame); XR_FAILED(r)) return xr_failed(r);
  if (XrResult r = with_queue(state, [&] { return f.begin_frame(state.session, nullptr); }); XR_FAILED(r))
    return xr_failed(r);
  state.frame_open = true;
  state.predicted_display_time = frame.predictedDisplayTime;
  state.predicted_display_period = frame.predictedDisplayPeriod;
  state.pending_frame = frame.shouldRender ? 1 : 0;
  state.origin = playspace(camera_position, yaw);

  XrActiveActionSet active{state.action_set, XR_NULL_PATH};
  XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
  sync.countActiveActionSets = 1;
  sync.activeActionSets = &active;
  if (XrResult r = f.sync_actions(state.session, &sync); XR_FAILED(r)) return xr_failed(r);

  XrSpaceLocation head{XR_TYPE_SPACE_LOCATION};
  if (XrResult r = f.locate_space(state.view_space, state.world_space, state.predicted_display_time, &head);
      XR_FAILED(r))
    return xr_failed(r);
  // An orientation the runtime cannot vouch for keeps the last one it could.
  if (head.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT)
    state.head_orientation = quat_of(head.pose.orientation);
  const Vec3 head_position =
      head.locationFlags & XR_SPACE_LOCATION_POSITION_VALID_BIT ? vec_of(head.pose.position) : Vec3{};
  const VrInput::HandPose head_world = world_pose(state.origin, state.head_orientation, head_position);
  VrInput::Headset& headset = input.headset.emplace();
  headset.rotation = head_world.rotation;
  headset.position = head_world.position;

  for (int hand = 0; hand < 2; ++hand) {
    XrSpaceLocation grip{XR_TYPE_SPACE_LOCATION};
    if (XrResult r = f.locate_space(state.hands[hand].space, state.world_space, state.predicted_display_time, &grip);
        XR_FAILED(r))
      return xr_failed(r);
    std::optional<VrInput::HandPose>& pose = hand == 0 ? headset.left : headset.right;
    if ((grip.locationFlags & kPoseValid) == kPoseValid)
      pose = world_pose(state.origin, quat_of(grip.pose.orientation), vec_of(grip.pose.position));
    XrActionStateGetInfo get{XR_TYPE_ACTION_STATE_GET_INFO};
    get.subactionPath = state.hands[hand].hand;
    get.action = state.trigger_action;
    XrActionStateFloat trigger{XR_TYPE_ACTION_STATE_FLOAT};
    const float trigger_value = XR_SUCCEEDED(f.get_action_state_float(state.session, &get, &trigger))
                                    ? trigger.currentState : 0.0f;
    get.action = state.stick_action;
    XrActionStateVector2f stick{XR_TYPE_ACTION_STATE_VECTOR2F};
    const Vec2 stick_value = XR_SUCCEEDED(f.get_action_state_vector2f(state.session, &get, &stick))
                                 ? Vec2{stick.currentState.x, stick.currentState.y} : Vec2{};
    (hand == 0 ? headset.left_trigger : headset.right_trigger) = trigger_value;
    (hand == 0 ? headset.left_stick : headset.right_stick) = stick_value;
  }
  return input;
}

Mat4 eye_projection(const XrFovf& fov, float near) {
  const float l = std::tan(fov.angleLeft), r = std::tan(fov.angleRight);
  const float u = std::tan(fov.angleUp), d = std::tan(fov.angleDown);
  Mat4 m;
  m.m = {2 / (r - l), 0, 0, 0,
         0, 2 / (u - d), 0, 0,
         (r + l) / (r - l), (u + d) / (u - d), 0, -1,
         0, 0, near, 0};
  return m;
}

std::expected<std::optional<XrDrawCounts>, XrFrameError> run_xr_frame(XrState& state, EyeRecorder& recorder) {
  const uint8_t pending = state.pending_frame;
  state.pending_frame = 2;
  if (pending == 2) return std::nullopt;
  if (pending == 0) {
    if (XrResult r = end_xr_frame(state, nullptr); XR_FAILED(r)) return frame_failed(xr_result_text(r));
    return XrDrawCounts{};
  }
  const XrFunctions& f = state.functions();
  XrViewLocateInfo locate{XR_TYPE_VIEW_LOCATE_INFO};
  locate.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
  locate.displayTime = state.predicted_display_time;
  locate.space = state.world_space;
  XrViewState view_state{XR_TYPE_VIEW_STATE};
  std::vector<XrView> views;
  XrResult r = read_xr_list(views, XrView{XR_TYPE_VIEW}, [&](uint32_t capacity, uint32_t* count, XrView* data) {
    return f.locate_views(state.session, &locate, &view_state, capacity, count, data);
  });
  if (XR_FAILED(r)) return frame_failed(xr_result_text(r));

  const size_t n = std::min(views.size(), state.eyes.size());
  // Each eye's pose as the layer carries it, and its camera in the game world.
  std::vector<XrPosef> poses(n);
  std::vector<EyeCamera> cameras(n);
  for (size_t i = 0; i < n; ++i) {
    // An orientation the runtime cannot vouch for keeps the eye's last one.
    if (view_state.viewStateFlags & XR_VIEW_STATE_ORIENTATION_VALID_BIT)
      state.eye_orientations[i] = quat_of(views[i].pose.orientation);
    XrPosef& pose = poses[i];
    pose.orientation = xr_quat(state.eye_orientations[i]);
    pose.position = view_state.viewStateFlags & XR_VIEW_STATE_POSITION_VALID_BIT ? views[i].pose.position
                                                                                  : XrVector3f{0, 0, 0};
    const Mat4 world = mat4_mul(state.origin, pose_to_matrix({vec_of(pose.position), quat_of(pose.orientation)}));
    cameras[i] = EyeCamera{mat4_inverse(world), eye_projection(views[i].fov, state.near),
                           {world.at(0, 3), world.at(1, 3), world.at(2, 3)}};
  }
  if (n > 0) recorder.eyes_located(cameras);

  XrDrawCounts sum;
  std::vector<XrCompositionLayerProjectionView> layer_views;
  for (size_t i = 0; i < n; ++i) {
    EyeSwapchain& eye = state.eyes[i];
    uint32_t index = 0;
    if (r = with_queue(state, [&] { return f.acquire_swapchain_image(eye.swapchain, nullptr, &index); });
        XR_FAILED(r))
      return frame_failed(xr_result_text(r));
    XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
    wait.timeout = kSwapchainWaitLimit;
    r = f.wait_swapchain_image(eye.swapchain, &wait);
    if (XR_FAILED(r) || r == XR_TIMEOUT_EXPIRED) return frame_failed(xr_result_text(r));
    eye.waited = true;
    if (index >= eye.images.size()) return frame_failed("runtime gave an unknown image index");

    const XrPosef& pose = poses[i];
    EyeResult drawn = recorder.draw_eye(eye.images[index], eye.width, eye.height, cameras[i], i == 0);
    if (!drawn) return std::unexpected(drawn.error());
    if (r = with_queue(state, [&] { return f.release_swapchain_image(eye.swapchain, nullptr); }); XR_FAILED(r))
      return frame_failed(xr_result_text(r));
    eye.waited = false;
    sum.triangles += drawn->triangles;
    sum.draw_calls += drawn->draw_calls;
    sum.objects += drawn->objects;

    XrCompositionLayerProjectionView view{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW};
    view.pose = pose;
    view.fov = views[i].fov;
    view.subImage.swapchain = eye.swapchain;
    view.subImage.imageRect = {{0, 0}, {static_cast<int32_t>(eye.width), static_cast<int32_t>(eye.height)}};
    view.subImage.imageArrayIndex = 0;
    layer_views.push_back(view);
  }
  // A frame the runtime located no views for is ended empty: a layer needs views.
  XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
  layer.layerFlags = 0;
  layer.space = state.world_space;
  layer.viewCount = static_cast<uint32_t>(layer_views.size());
  layer.views = layer_views.data();
  const auto* header = reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer);
  r = end_xr_frame(state, layer_views.empty() ? nullptr : header);
  if (XR_FAILED(r)) return frame_failed(xr_result_text(r));
  return sum;
}

void stop_vr(std::unique_ptr<XrState>& state, std::string& vr_status, std::string_view text) {
  if (state) {
    const XrFunctions& f = state->functions();
    for (EyeSwapchain& eye : state->eyes)
      if (eye.waited) {
        with_queue(*state, [&] { return f.release_swapchain_image(eye.swapchain, nullptr); });
        eye.waited = false;
      }
    if (state->frame_open) end_xr_frame(*state, nullptr);
  }
  err_line("VR stopped, using the window: " + std::string(text));
  vr_status = "No headset";
  state.reset();
}

}  // namespace hv::engine
