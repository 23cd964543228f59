#pragma once
// The camera placed on a sphere around a point and turned to look at it:
// what the script camera's orbit does.

#include "engine/camera/camera.h"
#include "engine/math/vec.h"

namespace hv::engine {

// Yaw and pitch in degrees; the pitch is held within -89..89 so the camera
// stays off the poles, and a negative distance puts it on the target. Only
// the position, yaw and pitch change.
void orbit_camera(Camera& camera, Vec3 target, float yaw_degrees, float pitch_degrees, float distance);

}  // namespace hv::engine
