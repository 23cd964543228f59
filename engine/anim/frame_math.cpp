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
  return quat_from_basis(c0, c1, c2);
}

asset::Mat4 matrix_inverse(const asset::Mat4& m) {
  // The engine's own 4 x 4 keeps the same column-major layout.
  Mat4 in;
  in.m = m;
  return mat4_inverse(in).m;
}

}  // namespace hv::engine
