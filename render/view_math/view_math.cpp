/*
 * Builds view matrices, takes culling planes out of view-projection matrices and bounds instances
 * with spheres to test against them. The plane functions read matrix rows, add or subtract them
 * and normalise the result, so a plane's value at a point is a distance that can be compared with
 * a sphere's radius.
 */
#include "render/view_math/view_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/math/rotation.h"

namespace hv::render {

Mat4f mat_identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Vec4f mat_apply(const Mat4f& m, const Vec4f& v) {
  Vec4f r{};
  for (int row = 0; row < 4; ++row) {
    // A column's four elements lie together, so walking along a row steps by 4.
    r[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * v[3];
  }
  return r;
}

Vec4f mat_row(const Mat4f& m, int r) { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }

Mat4f mat_inverse(const Mat4f& m) {
  engine::Mat4 e;
  e.m = m;
  return engine::mat4_inverse(e).m;
}

int float_total_compare(float a, float b) {
  // Makes integer order match float order: a negative float has its lower 31 bits flipped, so a
  // larger magnitude gives a smaller integer. -0 becomes -1 and +0 stays 0, so -0 sorts first.
  const auto key = [](float f) {
    int32_t i;
    std::memcpy(&i, &f, 4);
    return i ^ ((i >> 31) & 0x7fffffff);
  };
  const int32_t ka = key(a), kb = key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

float vec_length(Vec3f v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Vec3f normalized_or(Vec3f v, Vec3f fallback) {
  const float len = vec_length(v);
  // The negated test also catches a NaN length, which fails every ordered comparison.
  if (!(len > 0) || !std::isfinite(len)) return fallback;
  return {v[0] / len, v[1] / len, v[2] / len};
}

Mat4f look_to(Vec3f eye, Vec3f forward, Vec3f up) {
  // Looking straight along `up` makes the cross product zero. With forward (0, -1, 0) the fallback
  // x then gives y = (0, 0, -1), still a unit axis.
  const Vec3f x = normalized_or(vec_cross(forward, up), {1, 0, 0});
  const Vec3f y = vec_cross(x, forward);
  const Vec3f z{-forward[0], -forward[1], -forward[2]};
  return {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0,
          -vec_dot(x, eye), -vec_dot(y, eye), -vec_dot(z, eye), 1};
}

Vec4f normalized_plane(Vec4f p) {
  const float len = vec_length({p[0], p[1], p[2]});
  if (len > 0) {
    // w is divided as well, or the plane would move.
    for (float& v : p) v /= len;
  }
  return p;
}

namespace {
Vec4f add_rows(const Vec4f& a, const Vec4f& b, float sign) {
  return {a[0] + sign * b[0], a[1] + sign * b[1], a[2] + sign * b[2], a[3] + sign * b[3]};
}
}  // namespace

// A point is in view when -w <= x <= w, so row 3 plus or minus row 0, applied to it, is at least
// 0. The same holds for y with row 1.
std::array<Vec4f, 5> camera_planes(const Mat4f& vp) {
  const Vec4f r0 = mat_row(vp, 0), r1 = mat_row(vp, 1), r2 = mat_row(vp, 2), r3 = mat_row(vp, 3);
  return {normalized_plane(add_rows(r3, r0, 1)), normalized_plane(add_rows(r3, r0, -1)),
          normalized_plane(add_rows(r3, r1, 1)), normalized_plane(add_rows(r3, r1, -1)),
          normalized_plane(add_rows(r3, r2, -1))};
}

std::array<Vec4f, 6> shadow_view_planes(const Mat4f& vp) {
  const Vec4f r0 = mat_row(vp, 0), r1 = mat_row(vp, 1), r2 = mat_row(vp, 2), r3 = mat_row(vp, 3);
  return {normalized_plane(add_rows(r3, r0, 1)), normalized_plane(add_rows(r3, r0, -1)),
          normalized_plane(add_rows(r3, r1, 1)), normalized_plane(add_rows(r3, r1, -1)),
          normalized_plane(r2),                  normalized_plane(add_rows(r3, r2, -1))};
}

Vec4f instance_sphere(const GpuInstance& instance, float mesh_radius) {
  const Mat4f& m = instance.model;
  const float axis = std::max({vec_length({m[0], m[1], m[2]}), vec_length({m[4], m[5], m[6]}),
                               vec_length({m[8], m[9], m[10]})});
  return {m[12], m[13], m[14], axis * mesh_radius};
}

}  // namespace hv::render
