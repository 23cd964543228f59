#pragma once
// The flat-screen camera's view and projection (right-handed, looking down
// -z; reversed depth with an infinite far plane), the frustum planes the
// frame is culled against, and the look turned by mouse motion the
// simulation has not applied yet.

#include <array>
#include <span>

#include "engine/camera/camera.h"
#include "engine/math/vec.h"
#include "render/cull/frame_cull.h"

namespace hv::shell {

// Radians of turn per unit of raw mouse motion, and the pitch limit.
inline constexpr float kLookPerCount = 0.0025f;
inline constexpr float kPitchLimit = 1.55f;

// Looks along (-sin yaw cos pitch, sin pitch, -cos yaw cos pitch) from `eye`.
engine::Mat4 flat_view(engine::Vec3 eye, float yaw, float pitch);
// Depth 1 at the near plane, falling to 0 at infinity.
engine::Mat4 reversed_projection(float fov, float aspect, float near);

// Left, right, bottom, top and near planes of proj x view, normalised.
render::Frustum frustum_planes(const engine::Mat4& view, const engine::Mat4& proj);

// Columns of the rotation matrix of a unit quaternion.
std::array<engine::Vec3, 3> quat_to_mat3(engine::Quat q);

// The view from a head at `position` turned by `rotation` (the inverse of
// its translation after its rotation).
engine::Mat4 head_view(engine::Vec3 position, engine::Quat rotation);
// While a headset session runs the window's frame is prepared with a square
// field of view of about 108.9 degrees, whatever the window's shape.
inline constexpr float kHeadsetFocal = 0.71511185f;
engine::Mat4 headset_projection(float near);

// The latest frame's yaw and pitch turned by the unacknowledged motion,
// into the camera drawn.
void predict_look(engine::Camera& drawn, const engine::Camera& latest, engine::Vec2 unacknowledged);

// Width over height, each at least one pixel.
float window_aspect(unsigned width, unsigned height);

}  // namespace hv::shell
