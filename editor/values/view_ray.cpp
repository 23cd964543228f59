#include "editor/values/view_ray.h"

#include <algorithm>
#include <cmath>

namespace hv::editor {

CameraBasis camera_basis(float yaw, float pitch) {
  const float sa = std::sin(yaw), ca = std::cos(yaw), sb = std::sin(pitch), cb = std::cos(pitch);
  return {{-sa * cb, sb, -ca * cb}, {ca, 0, -sa}, {sa * sb, cb, ca * sb}};
}

ViewOffsets pick_offsets(float fov, const ScreenRect& view, float px, float py) {
  const float w = std::max(view.width(), 1.0f), h = std::max(view.height(), 1.0f);
  const float t = std::tan(fov / 2);
  return {(2 * (px - view.x0) / w - 1) * t * w / h, (1 - 2 * (py - view.y0) / h) * t};
}

Vec3f pick_direction(const engine::Camera& camera, const ScreenRect& view, float px, float py) {
  const ViewOffsets o = pick_offsets(camera.fov, view, px, py);
  const CameraBasis b = camera_basis(camera.yaw, camera.pitch);
  Vec3f d;
  for (int i = 0; i < 3; ++i) d[i] = b.forward[i] + o.x * b.right[i] + o.y * b.up[i];
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (len > 0)
    for (float& c : d) c /= len;
  return d;
}

}  // namespace hv::editor
