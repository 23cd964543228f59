/*
 * Turns pointer positions into world directions and world points back into screen positions,
 * through the same camera basis and the same tan(fov / 2) scale, so that picking and projecting
 * agree. Going out, a pixel becomes offsets that weigh the right and up axes added to forward;
 * coming back, a point's offset from the camera is dotted with those axes and divided by its
 * depth.
 */
#include "editor/values/view_ray.h"

#include <algorithm>
#include <cmath>

namespace hv::editor {

// The three axes are of unit length and perpendicular at any angle, which lets project_ndc use
// plain dot products as coordinates. Yaw 0 and pitch 0 give forward (0, 0, -1), right (1, 0, 0)
// and up (0, 1, 0).
CameraBasis camera_basis(float yaw, float pitch) {
  const float sa = std::sin(yaw), ca = std::cos(yaw), sb = std::sin(pitch), cb = std::cos(pitch);
  return {{-sa * cb, sb, -ca * cb}, {ca, 0, -sa}, {sa * sb, cb, ca * sb}};
}

ViewOffsets pick_offsets(float fov, const ScreenRect& view, float px, float py) {
  const float w = std::max(view.width(), 1.0f), h = std::max(view.height(), 1.0f);
  const float t = std::tan(fov / 2);
  // With an 800 x 600 view at the origin, the pixel (800, 300) gives x = 4/3 t and y = 0.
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

namespace {

struct Projected {
  float ndc_x = 0, ndc_y = 0;
};

std::optional<Projected> project_ndc(const ScreenRect& view, const engine::Camera& camera, const Vec3f& p) {
  const CameraBasis b = camera_basis(camera.yaw, camera.pitch);
  const Vec3f d{p[0] - camera.position.x, p[1] - camera.position.y, p[2] - camera.position.z};
  auto dot = [&](const Vec3f& v) { return d[0] * v[0] + d[1] * v[1] + d[2] * v[2]; };
  const float depth = dot(b.forward);
  // Tested before the division by depth below; the negated form also turns away a NaN depth.
  if (!(depth > camera.near_distance)) return std::nullopt;
  const float w = std::max(view.width(), 1.0f), h = std::max(view.height(), 1.0f);
  const float t = std::tan(camera.fov / 2);
  return Projected{dot(b.right) / (t * depth * (w / h)), dot(b.up) / (t * depth)};
}

std::array<float, 2> screen_of(const ScreenRect& view, const Projected& p) {
  const float w = std::max(view.width(), 1.0f), h = std::max(view.height(), 1.0f);
  return {view.x0 + w * (p.ndc_x * 0.5f + 0.5f), view.y0 + h * (0.5f - p.ndc_y * 0.5f)};
}

}  // namespace

std::optional<std::array<float, 2>> project_point(const ScreenRect& view, const engine::Camera& camera,
                                                  const Vec3f& point) {
  const std::optional<Projected> p = project_ndc(view, camera, point);
  if (!p) return std::nullopt;
  return screen_of(view, *p);
}

std::optional<std::array<float, 2>> presence_screen_pos(const ScreenRect& view, const engine::Camera& camera,
                                                        const PresencePoint& point) {
  // Fractions outside 0 to 1 are not turned away here, unlike world points off the view.
  if (point.kind == PresencePoint::Kind::View)
    return std::array<float, 2>{view.x0 + point.at[0] * view.width(), view.y0 + point.at[1] * view.height()};
  const std::optional<Projected> p = project_ndc(view, camera, point.at);
  // Also written so that NaN counts as outside.
  if (!p || !(std::fabs(p->ndc_x) <= 1) || !(std::fabs(p->ndc_y) <= 1)) return std::nullopt;
  return screen_of(view, *p);
}

}  // namespace hv::editor
