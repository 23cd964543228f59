#pragma once
// The small matrix and plane arithmetic the scene's views are fitted with:
// 4 x 4 f32 matrices stored column by column, right-handed views looking
// down -z.

#include <array>

#include "asset/math/transform.h"
#include "render/records/scene_records.h"

namespace hv::render {

using Vec3f = std::array<float, 3>;

Mat4f mat_identity();
inline Mat4f mat_mul(const Mat4f& a, const Mat4f& b) { return asset::multiply(a, b); }
Vec4f mat_apply(const Mat4f& m, const Vec4f& v);
// Cofactors over the determinant; a zero determinant gives non-finite values.
Mat4f mat_inverse(const Mat4f& m);
// Row r of a column-major matrix.
Vec4f mat_row(const Mat4f& m, int r);

// -1, 0 or 1 as a sorts before, with or after b in the total order of
// floats (negative not-a-number first, then -inf ... -0, +0 ... +inf, then
// positive not-a-number).
int float_total_compare(float a, float b);

float vec_length(Vec3f v);
inline Vec3f vec_cross(Vec3f a, Vec3f b) { return asset::cross(a, b); }
inline float vec_dot(Vec3f a, Vec3f b) { return asset::dot(a, b); }
// `v` divided by its length, or `fallback` when the length is zero, infinite or not a number.
Vec3f normalized_or(Vec3f v, Vec3f fallback);

// A right-handed view from `eye` looking along `forward` (unit), with x =
// normalise(forward x up) and y = x x forward.
Mat4f look_to(Vec3f eye, Vec3f forward, Vec3f up);

// A plane divided by the length of its xyz part when that is above 0.
Vec4f normalized_plane(Vec4f plane);
// Row 3 + row 0, row 3 - row 0, row 3 + row 1, row 3 - row 1, then row 3 -
// row 2: the left, right, bottom, top and near planes of a reversed-depth
// camera, each normalised.
std::array<Vec4f, 5> camera_planes(const Mat4f& view_proj);
// Left, right, bottom, top, then near (row 2: depth at least 0) and far
// (row 3 - row 2) of a forward-depth shadow view, each normalised.
std::array<Vec4f, 6> shadow_view_planes(const Mat4f& view_proj);

// dot(plane.xyz, centre) + plane.w >= -radius for every plane.
template <size_t N>
bool sphere_inside(const std::array<Vec4f, N>& planes, Vec3f centre, float radius) {
  for (const Vec4f& p : planes) {
    if (p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3] < -radius) return false;
  }
  return true;
}

// The bounding sphere of one instance: the model's translation, and the
// longest of its three axes times the mesh radius.
Vec4f instance_sphere(const GpuInstance& instance, float mesh_radius);

}  // namespace hv::render
