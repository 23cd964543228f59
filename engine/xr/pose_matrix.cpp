#include "engine/xr/pose_matrix.h"

#include <cmath>
#include <limits>

namespace hv::engine {

Mat4 pose_to_matrix(const Pose& pose) {
  const Quat& q = pose.rotation;
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  const float x = q.x / n, y = q.y / n, z = q.z / n, w = q.w / n;
  Mat4 m;
  m.m = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
         2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,
         2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0,
         pose.position.x, pose.position.y, pose.position.z, 1};
  return m;
}

Pose matrix_to_pose(const Mat4& m) {
  Vec3 c0{m.at(0, 0), m.at(1, 0), m.at(2, 0)};
  Vec3 c1{m.at(0, 1), m.at(1, 1), m.at(2, 1)};
  Vec3 c2{m.at(0, 2), m.at(1, 2), m.at(2, 2)};
  const float d = dot(c0, cross(c1, c2));
  const float s = std::isnan(d) ? std::numeric_limits<float>::quiet_NaN() : std::signbit(d) ? -1.0f : 1.0f;
  c0 = c0 * (1 / (s * length(c0)));
  c1 = c1 * (1 / length(c1));
  c2 = c2 * (1 / length(c2));
  const float m00 = c0.x, m10 = c0.y, m20 = c0.z;
  const float m01 = c1.x, m11 = c1.y, m21 = c1.z;
  const float m02 = c2.x, m12 = c2.y, m22 = c2.z;
  Quat q;
  if (m22 <= 0) {
    if (m11 - m00 <= 0) {
      const float t = 1 - m22 - (m11 - m00), f = 0.5f / std::sqrt(t);
      q = {std::sqrt(t) / 2, (m01 + m10) * f, (m02 + m20) * f, (m21 - m12) * f};
    } else {
      const float t = 1 - m22 + (m11 - m00), f = 0.5f / std::sqrt(t);
      q = {(m01 + m10) * f, std::sqrt(t) / 2, (m12 + m21) * f, (m02 - m20) * f};
    }
  } else if (m11 + m00 <= 0) {
    const float t = 1 + m22 - (m11 + m00), f = 0.5f / std::sqrt(t);
    q = {(m02 + m20) * f, (m12 + m21) * f, std::sqrt(t) / 2, (m10 - m01) * f};
  } else {
    const float t = 1 + m22 + (m11 + m00), f = 0.5f / std::sqrt(t);
    q = {(m21 - m12) * f, (m02 - m20) * f, (m10 - m01) * f, std::sqrt(t) / 2};
  }
  return {{m.at(0, 3), m.at(1, 3), m.at(2, 3)}, q};
}

}  // namespace hv::engine
