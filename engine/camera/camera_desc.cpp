/*
 * Applies a camera description to the live camera and gives the JSON form that reads one. The
 * order of the steps matters, as look_at is worked out from the position set just before it and
 * overwrites yaw and pitch.
 */
#include "engine/camera/camera_desc.h"

#include <algorithm>
#include <cmath>

#include "engine/math/rotation.h"

namespace hv::engine {

void apply_camera_desc(const CameraDesc& d, Camera& cam) {
  if (d.position) cam.position = Vec3{(*d.position)[0], (*d.position)[1], (*d.position)[2]};
  if (d.yaw) cam.yaw = *d.yaw * kDegToRad;
  if (d.pitch) cam.pitch = *d.pitch * kDegToRad;
  if (d.look_at) {
    const Vec3 to = Vec3{(*d.look_at)[0], (*d.look_at)[1], (*d.look_at)[2]} - cam.position;
    const float inverse = 1.0f / length(to);
    // A point at the camera itself has length 0 and an infinite inverse, so the old angles stay.
    if (std::isfinite(inverse) && inverse > 0) {
      const Vec3 n = to * inverse;
      // Yaw 0 faces -z, hence the minus signs: a point straight along +x gives yaw -90 degrees.
      cam.yaw = std::atan2(-n.x, -n.z);
      cam.pitch = std::asin(std::clamp(n.y, -1.0f, 1.0f));
    }
  }
  if (d.fov) cam.fov = std::clamp(*d.fov, 10.0f, 150.0f) * kDegToRad;
  if (d.fly) cam.fly = *d.fly;
  if (d.speed) cam.speed = *d.speed > 0 ? *d.speed : 0.0f;  // NaN too
  if (d.walk) cam.walk = *d.walk;
  if (d.mouse_lock) cam.mouse_lock = *d.mouse_lock;
}

json::Form<CameraDesc> json_form(json::Tag<CameraDesc>) {
  using C = CameraDesc;
  static const auto form = json::record<C>("CameraDesc", {
      {"position", &C::position},
      {"look_at", &C::look_at},
      {"yaw", &C::yaw},
      {"pitch", &C::pitch},
      {"fov", &C::fov},
      {"fly", &C::fly},
      {"speed", &C::speed},
      {"walk", &C::walk},
      {"mouse_lock", &C::mouse_lock},
  });
  return form;
}

}  // namespace hv::engine
