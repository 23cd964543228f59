/*
 * Sets the angles first, then steps back from the target against the view direction they give.
 */
#include "engine/camera/orbit_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/math/rotation.h"

namespace hv::engine {

void orbit_camera(Camera& camera, Vec3 target, float yaw_degrees, float pitch_degrees, float distance) {
  camera.yaw = yaw_degrees * kDegToRad;
  camera.pitch = std::clamp(pitch_degrees, -89.0f, 89.0f) * kDegToRad;
  const float d = distance > 0 ? distance : 0;
  const float sy = std::sin(camera.yaw), cy = std::cos(camera.yaw);
  const float sp = std::sin(camera.pitch), cp = std::cos(camera.pitch);
  // With yaw 0, pitch 0 and distance 5 the camera stands at target.z + 5 and looks along -z, at
  // the target.
  camera.position = {target.x + sy * cp * d, target.y - sp * d, target.z + cy * cp * d};
}

}  // namespace hv::engine
