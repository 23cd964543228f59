#include "engine/anim/frame_math.h"

#include "engine/math/rotation.h"

namespace hv::engine {

Quat matrix_rotation(const asset::Mat4& m) {
  Vec3 c0{m[0], m[1], m[2]}, c1{m[4], m[5], m[6]}, c2{m[8], m[9], m[10]};
  const float det = dot(c0, cross(c1, c2));
  c0 = c0 * (1.0f / length(c0));
  c1 = c1 * (1.0f / length(c1));
  c2 = c2 * (1.0f / length(c2));
  if (det < 0) c0 = -c0;
  // Element (row r, column c): column c's component r.
  const float m00 = c0.x, m10 = c0.y, m20 = c0.z;
  const float m01 = c1.x, m11 = c1.y, m21 = c1.z;
  const float m02 = c2.x, m12 = c2.y, m22 = c2.z;
  const float trace = m00 + m11 + m22;
  Quat q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q;
}

asset::Mat4 matrix_inverse(const asset::Mat4& m) {
  // The engine's own 4 x 4 keeps the same column-major layout.
  Mat4 in;
  in.m = m;
  return mat4_inverse(in).m;
}

}  // namespace hv::engine
