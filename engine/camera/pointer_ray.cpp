/*
 * Builds the camera's three axes from its angles and leans forward by the point's offset.
 */
#include "engine/camera/pointer_ray.h"

#include <cmath>

namespace hv::engine {

Vec3 pointer_direction(const Camera& camera, Vec2 at, float aspect) {
  const float a = aspect > 0 ? aspect : 16.0f / 9.0f;
  const float t = std::tan(camera.fov / 2);
  const float sy = std::sin(camera.yaw), cy = std::cos(camera.yaw);
  const float sp = std::sin(camera.pitch), cp = std::cos(camera.pitch);
  const Vec3 forward{-sy * cp, sp, -cy * cp};
  const Vec3 right{cy, 0, -sy};
  const Vec3 up{sy * sp, cp, cy * sp};
  // With a 90 degree field and aspect 1, t is 1, so x = 1 leans 45 degrees right.
  return normalize(forward + right * (at.x * t * a) + up * (at.y * t));
}

}  // namespace hv::engine
