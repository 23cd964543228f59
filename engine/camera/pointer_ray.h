#pragma once
// The ray through a point of the view: what a click at the pointer picks.

#include "engine/camera/camera.h"
#include "engine/math/vec.h"

namespace hv::engine {

// The unit direction from the camera through the view point `at` (-1 to 1,
// x to the right, y up), for the camera's yaw, pitch and vertical field of
// view and the view's width over height (16/9 while it is 0 or less).
Vec3 pointer_direction(const Camera& camera, Vec2 at, float aspect);

}  // namespace hv::engine
