/*
 * Builds the matrices a frame is drawn with and the planes it is culled by, each from its
 * arguments alone. A view comes from yaw and pitch or from a head's quaternion, and both ways put
 * the camera's axes in the matrix rows. The planes are read from projection times view, so they
 * are in world space and rely on the projection's reversed depth.
 */
#include "shell/frame/view.h"

#include <algorithm>
#include <cmath>

#include "engine/math/rotation.h"

namespace hv::shell {

using engine::Mat4;
using engine::Vec3;

Mat4 flat_view(Vec3 eye, float yaw, float pitch) {
  const Vec3 f{-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
  // With f straight up or down this cross product is zero and has no direction; kPitchLimit, 1.55,
  // stops short of that quarter turn, about 1.571.
  const Vec3 r = engine::normalize(engine::cross(f, Vec3{0, 1, 0}));
  const Vec3 u = engine::cross(r, f);
  Mat4 m;
  const Vec3 rows[3] = {r, u, -f};
  for (int row = 0; row < 3; ++row) {
    m.at(row, 0) = rows[row].x;
    m.at(row, 1) = rows[row].y;
    m.at(row, 2) = rows[row].z;
    m.at(row, 3) = -engine::dot(rows[row], eye);
  }
  return m;
}

Mat4 reversed_projection(float fov, float aspect, float near) {
  const float g = std::cos(fov / 2) / std::sin(fov / 2);
  Mat4 m;
  // Filled column by column: clip z is near and clip w is -z, so with near 0.1 a point 0.1 ahead
  // gets depth 1 and one 10 ahead gets 0.01.
  m.m = {g / aspect, 0, 0, 0, 0, g, 0, 0, 0, 0, 0, -1, 0, 0, near, 0};
  return m;
}

render::Frustum frustum_planes(const Mat4& view, const Mat4& proj) {
  const Mat4 m = engine::mat4_mul(proj, view);
  const auto row = [&](int r) { return std::array<float, 4>{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
  const std::array<float, 4> r1 = row(0), r2 = row(1), r3 = row(2), r4 = row(3);
  const auto combine = [](const std::array<float, 4>& a, const std::array<float, 4>& b, float sign) {
    std::array<float, 4> p{};
    for (int i = 0; i < 4; ++i) p[i] = a[i] + sign * b[i];
    const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (len > 0)
      for (float& v : p) v /= len;
    return p;
  };
  render::Frustum f;
  // Points inside give values of at least 0: r4 + r1 says x >= -w. The near plane is r4 - r3
  // because reversed depth has z = w there.
  f.planes = {combine(r4, r1, 1), combine(r4, r1, -1), combine(r4, r2, 1), combine(r4, r2, -1), combine(r4, r3, -1)};
  return f;
}

std::array<Vec3, 3> quat_to_mat3(engine::Quat q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return {Vec3{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
          Vec3{2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
          Vec3{2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
}

Mat4 head_view(Vec3 position, engine::Quat rotation) {
  // A rotation's inverse is its transpose: the rows are the columns of R,
  // and the translation is -R^T p.
  const std::array<Vec3, 3> r = quat_to_mat3(rotation);
  Mat4 m;
  for (int row = 0; row < 3; ++row) {
    m.at(row, 0) = r[size_t(row)].x;
    m.at(row, 1) = r[size_t(row)].y;
    m.at(row, 2) = r[size_t(row)].z;
    m.at(row, 3) = -engine::dot(r[size_t(row)], position);
  }
  return m;
}

Mat4 headset_projection(float near) {
  Mat4 m;
  m.m = {kHeadsetFocal, 0, 0, 0, 0, kHeadsetFocal, 0, 0, 0, 0, 0, -1, 0, 0, near, 0};
  return m;
}

void predict_look(engine::Camera& drawn, const engine::Camera& latest, engine::Vec2 unacknowledged) {
  // Set from latest, not added to drawn, so repeated calls don't count the same motion twice; 100
  // counts of x lower yaw by 0.25.
  drawn.yaw = latest.yaw - unacknowledged.x * kLookPerCount;
  drawn.pitch = std::clamp(latest.pitch - unacknowledged.y * kLookPerCount, -kPitchLimit, kPitchLimit);
}

float window_aspect(unsigned width, unsigned height) {
  return static_cast<float>(std::max(width, 1u)) / static_cast<float>(std::max(height, 1u));
}

}  // namespace hv::shell
