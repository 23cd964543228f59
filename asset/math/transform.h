#pragma once
// Small vector and matrix helpers of asset import. Matrices are 4 x 4 (or
// 3 x 3) single-precision and column-major: element (row r, column c) is
// m[c * 4 + r]. Quaternions are (x, y, z, w). Inline, because the vertex
// bake calls them for every vertex.

#include <array>
#include <cmath>

namespace hv::asset {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
using Mat3 = std::array<float, 9>;
using Mat4 = std::array<float, 16>;

inline constexpr Mat4 kIdentity4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      r[c * 4 + row] = a[0 * 4 + row] * b[c * 4 + 0] + a[1 * 4 + row] * b[c * 4 + 1] +
                       a[2 * 4 + row] * b[c * 4 + 2] + a[3 * 4 + row] * b[c * 4 + 3];
    }
  }
  return r;
}

// T(translation) x R(rotation) x S(scale). The quaternion is used as given,
// without normalising it first.
inline Mat4 trs_matrix(const Vec3& t, const Vec4& q, const Vec3& s) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const Vec3 c0 = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)};
  const Vec3 c1 = {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)};
  const Vec3 c2 = {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
  return {c0[0] * s[0], c0[1] * s[0], c0[2] * s[0], 0,  //
          c1[0] * s[1], c1[1] * s[1], c1[2] * s[1], 0,  //
          c2[0] * s[2], c2[1] * s[2], c2[2] * s[2], 0,  //
          t[0],         t[1],         t[2],         1};
}

// (m x (p, 1)).xyz
inline Vec3 transform_point(const Mat4& m, const Vec3& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],  //
          m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],  //
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

inline Vec3 transform_vector(const Mat3& m, const Vec3& v) {
  return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2],  //
          m[1] * v[0] + m[4] * v[1] + m[7] * v[2],  //
          m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}

inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// x scaled to length 1; a vector with no usable length (zero, not finite)
// becomes (0, 1, 0), so that a degenerate normal points up.
inline Vec3 unit_or_up(const Vec3& v) {
  const float r = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  Vec3 u{0, 0, 0};
  if (std::isfinite(r) && r > 0) u = {v[0] * r, v[1] * r, v[2] * r};
  if (u[0] == 0 && u[1] == 0 && u[2] == 0) return {0, 1, 0};
  return u;
}

}  // namespace hv::asset
