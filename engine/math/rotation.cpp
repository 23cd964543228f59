#include "engine/math/rotation.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "asset/anim/pose.h"
#include "asset/math/transform.h"
#include "engine/text/text_forms.h"
#include "json/text/numbers.h"

namespace hv::engine {

float round3(float value) { return std::round(value * 1000.0f) / 1000.0f; }

std::array<float, 3> quat_to_euler_degrees(Quat q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float a = 2.0f * (w * z + x * y);
  const float b = 1.0f - 2.0f * (x * x + z * z);
  const float c = std::sqrt(a * a + b * b);
  const float pitch = std::atan2(2.0f * (w * x - y * z), c);
  float yaw, roll;
  if (c > 1.9073486e-6f) {
    yaw = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
    roll = std::atan2(a, b);
  } else {
    yaw = std::atan2(2.0f * (w * y - x * z), 1.0f - 2.0f * (y * y + z * z));
    roll = 0.0f;
  }
  return {round3(pitch * kRadToDeg), round3(yaw * kRadToDeg), round3(roll * kRadToDeg)};
}

Quat quat_from_euler_radians(float yaw, float pitch, float roll) {
  const float sx = std::sin(pitch * 0.5f), cx = std::cos(pitch * 0.5f);
  const float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
  const float sz = std::sin(roll * 0.5f), cz = std::cos(roll * 0.5f);
  // Ry * Rx * Rz expanded.
  return {sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz,
          cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz};
}

Quat quat_from_euler_degrees(std::array<float, 3> d) {
  return quat_from_euler_radians(d[1] * kDegToRad, d[0] * kDegToRad, d[2] * kDegToRad);
}

Quat quat_from_rotation_arc(Vec3 from, Vec3 to) {
  constexpr float eps = std::numeric_limits<float>::epsilon();
  const float d = dot(from, to);
  if (d > 1.0f - 2.0f * eps) return Quat{};
  if (d < -(1.0f - 2.0f * eps)) {
    // Half turn about an axis orthogonal to `from`.
    const float s = std::signbit(from.z) ? -1.0f : 1.0f;
    const float k = -1.0f / (s + from.z);
    const Vec3 axis{from.x * from.y * k, s + from.y * from.y * k, -from.y};
    const float sh = std::sin(std::numbers::pi_v<float> / 2), ch = std::cos(std::numbers::pi_v<float> / 2);
    return {axis.x * sh, axis.y * sh, axis.z * sh, ch};
  }
  const Vec3 c = cross(from, to);
  const float w = 1.0f + d;
  const float len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z + w * w);
  return {c.x / len, c.y / len, c.z / len, w / len};
}

Quat quat_from_basis(Vec3 x, Vec3 y, Vec3 z) {
  // Element (row r, column c): column c's component r; the trace method.
  const float m00 = x.x, m10 = x.y, m20 = x.z;
  const float m01 = y.x, m11 = y.y, m21 = y.z;
  const float m02 = z.x, m12 = z.y, m22 = z.z;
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

Quat quat_slerp(Quat a, Quat b, float s) {
  const asset::Vec4 r = asset::slerp({a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w}, s);
  return {r[0], r[1], r[2], r[3]};
}

Mat4 mat4_mul(const Mat4& a, const Mat4& b) {
  Mat4 r;
  r.m = asset::multiply(a.m, b.m);
  return r;
}

Mat4 mat4_inverse(const Mat4& mat) {
  const auto& m = mat.m;
  std::array<float, 16> inv{};
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
           m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
           m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
           m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
           m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
            m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
           m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
           m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
            m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
            m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
           m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
           m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
            m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
            m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  const float inv_det = 1.0f / det;
  Mat4 out;
  for (int i = 0; i < 16; ++i) out.m[static_cast<size_t>(i)] = inv[static_cast<size_t>(i)] * inv_det;
  return out;
}

std::string vec3_text(Vec3 v, int decimals) {
  auto one = [&](float f) { return decimals >= 0 ? float_fixed_text(f, decimals) : json::format_plain(f); };
  return "[" + one(v.x) + ", " + one(v.y) + ", " + one(v.z) + "]";
}

}  // namespace hv::engine
