#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/math/rotation.h"
#include "engine/physics/pose_math.h"

namespace hv::engine {
namespace {

using Angles = std::array<float, 3>;

void expect_angles(Angles got, Angles want) {
  for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "component " << i;
}

TEST(Rotation, IdentityIsZeroAngles) { expect_angles(quat_to_euler_degrees(Quat{}), {0, 0, 0}); }

TEST(Rotation, PureYawAndRoundTrips) {
  const Angles cases[] = {{0, 30, 0},   {90, 0, 0},     {-90, 0, 0},  {10, 20, 30},
                          {-45, 170, -120}, {80, -60, 15}, {0, -179, 0}, {12.5f, 0, -33.25f}};
  for (Angles a : cases) {
    SCOPED_TRACE(::testing::Message() << a[0] << ", " << a[1] << ", " << a[2]);
    expect_angles(quat_to_euler_degrees(quat_from_euler_degrees(a)), a);
  }
}

// At the poles only yaw and roll together are defined: the conversion gives
// the whole turn as yaw with roll 0, and the quaternion it stands for is the
// same rotation.
TEST(Rotation, PoleBranchFoldsRollIntoYaw) {
  for (float pitch : {90.0f, -90.0f}) {
    const Quat q = quat_from_euler_degrees({pitch, 20, 30});
    const Angles a = quat_to_euler_degrees(q);
    EXPECT_FLOAT_EQ(a[0], pitch);
    EXPECT_EQ(a[2], 0.0f);
    const Quat back = quat_from_euler_degrees(a);
    const float d = std::abs(q.x * back.x + q.y * back.y + q.z * back.z + q.w * back.w);
    EXPECT_NEAR(d, 1.0f, 1e-5f) << "pitch " << pitch << " yaw " << a[1];
  }
  // Straight up with yaw 20 and roll 30 turns 10 degrees the other way
  // when looking down.
  EXPECT_NEAR(quat_to_euler_degrees(quat_from_euler_degrees({90, 20, 30}))[1], -10.0f, 0.01f);
  EXPECT_NEAR(quat_to_euler_degrees(quat_from_euler_degrees({-90, 20, 30}))[1], 50.0f, 0.01f);
}

// Close to the pole 32-bit arithmetic loses the split between yaw and
// roll; the angles still come back within a few thousandths of a degree.
TEST(Rotation, NearThePoleAnglesStayClose) {
  const Angles a = quat_to_euler_degrees(quat_from_euler_degrees({89.5f, -60, 15}));
  EXPECT_NEAR(a[0], 89.5f, 0.01f);
  EXPECT_NEAR(a[1], -60.0f, 0.01f);
  EXPECT_NEAR(a[2], 15.0f, 0.01f);
}

TEST(Rotation, RandomRotationsSurviveTheRoundTrip) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> any(-1, 1);
  for (int i = 0; i < 2000; ++i) {
    Quat q{any(rng), any(rng), any(rng), any(rng)};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n < 0.1f) continue;
    q = {q.x / n, q.y / n, q.z / n, q.w / n};
    const Quat back = quat_from_euler_degrees(quat_to_euler_degrees(q));
    const float d = std::abs(q.x * back.x + q.y * back.y + q.z * back.z + q.w * back.w);
    ASSERT_NEAR(d, 1.0f, 2e-5f) << i;
  }
}

TEST(Rotation, RoundsToThreeDecimalsHalfAwayFromZero) {
  EXPECT_FLOAT_EQ(round3(12.3456f), 12.346f);
  EXPECT_FLOAT_EQ(round3(2.0625f), 2.063f);
  EXPECT_FLOAT_EQ(round3(-2.0625f), -2.063f);
  const float minus_zero = round3(-0.0004f);
  EXPECT_EQ(minus_zero, 0.0f);
  EXPECT_TRUE(std::signbit(minus_zero));
  EXPECT_FLOAT_EQ(quat_to_euler_degrees(quat_from_euler_degrees({0, 12.3456f, 0}))[1], 12.346f);
}

TEST(Rotation, YawOfNinetyDegrees) {
  const Quat q = quat_from_euler_degrees({0, 90, 0});
  EXPECT_FLOAT_EQ(q.x, 0);
  EXPECT_FLOAT_EQ(q.y, 0.7071068f);
  EXPECT_FLOAT_EQ(q.z, 0);
  EXPECT_FLOAT_EQ(q.w, 0.7071068f);
  const Quat r = quat_from_euler_radians(90 * kDegToRad, 0, 0);
  EXPECT_EQ(q, r);
}

TEST(Rotation, ArcBetweenDirections) {
  EXPECT_EQ(quat_from_rotation_arc({0, 1, 0}, {0, 1, 0}), Quat{});

  const Quat half = quat_from_rotation_arc({0, 0, 1}, {0, 0, -1});
  EXPECT_EQ(half.x, 0.0f);
  EXPECT_TRUE(std::signbit(half.x));
  EXPECT_FLOAT_EQ(half.y, 1.0f);
  EXPECT_EQ(half.z, 0.0f);
  EXPECT_TRUE(std::signbit(half.z));
  EXPECT_NEAR(half.w, 0.0f, 1e-7f);

  // A quarter turn from +x to +y is about +z.
  const Quat q = quat_from_rotation_arc({1, 0, 0}, {0, 1, 0});
  EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
  EXPECT_FLOAT_EQ(q.x, 0);

  // Opposite directions with a negative z take the other branch and still
  // give a half turn about an axis orthogonal to `from`.
  const Vec3 from = normalize({0.3f, 0.4f, -0.5f});
  const Quat back = quat_from_rotation_arc(from, -from);
  EXPECT_NEAR(back.x * from.x + back.y * from.y + back.z * from.z, 0.0f, 1e-6f);
  EXPECT_NEAR(back.x * back.x + back.y * back.y + back.z * back.z, 1.0f, 1e-5f);
}

TEST(Rotation, MatrixInverse) {
  Mat4 m;
  // Column-major: a scale, a shear and a translation.
  m.m = {2, 0, 0, 0, 0.5f, 3, 0, 0, 0, 1, 4, 0, 5, -6, 7, 1};
  const Mat4 inv = mat4_inverse(m);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m.at(r, k) * inv.at(k, c);
      EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
    }
  EXPECT_EQ(mat4_inverse(Mat4{}), Mat4{});
}

TEST(Rotation, SlerpTakesTheShorterArc) {
  // q and -q are the same rotation: no spin between them.
  const Quat q{0, std::sin(0.3f), 0, std::cos(0.3f)};
  const Quat blended = quat_slerp(q, Quat{-q.x, -q.y, -q.z, -q.w}, 0.5f);
  EXPECT_NEAR(std::abs(blended.y), std::abs(q.y), 1e-5f);
  EXPECT_NEAR(std::abs(blended.w), std::abs(q.w), 1e-5f);
  const Quat quarter{0, std::sin(0.7853982f), 0, std::cos(0.7853982f)};
  const struct {
    float s;
    float half_angle;
  } cases[] = {{0, 0}, {0.5f, 0.3926991f}, {0.25f, 0.19634954f}, {1, 0.7853982f}};
  for (const auto& c : cases) {
    const Quat r = quat_slerp(Quat{}, quarter, c.s);
    EXPECT_NEAR(r.y, std::sin(c.half_angle), 1e-5f) << c.s;
    EXPECT_NEAR(r.w, std::cos(c.half_angle), 1e-5f) << c.s;
    EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0f, 1e-5f) << c.s;
  }
}

// Each branch of the trace method: the identity, then half turns about X, Y
// and Z (whose largest diagonal element picks the branch), and a general
// turn.
TEST(Rotation, TheBasisOfARotationGivesItBack) {
  const float h = std::sqrt(0.5f);
  const Quat cases[] = {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, h, 0, h},
                        quat_from_euler_degrees({30, -50, 120})};
  for (const Quat& q : cases) {
    const Quat r = quat_from_basis(rotate(q, {1, 0, 0}), rotate(q, {0, 1, 0}), rotate(q, {0, 0, 1}));
    const float sign = r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(r.x * sign, q.x, 1e-5f) << q.x << " " << q.y << " " << q.z << " " << q.w;
    EXPECT_NEAR(r.y * sign, q.y, 1e-5f) << q.x << " " << q.y << " " << q.z << " " << q.w;
    EXPECT_NEAR(r.z * sign, q.z, 1e-5f) << q.x << " " << q.y << " " << q.z << " " << q.w;
    EXPECT_NEAR(r.w * sign, q.w, 1e-5f) << q.x << " " << q.y << " " << q.z << " " << q.w;
  }
}

TEST(Rotation, VectorText) {
  EXPECT_EQ(vec3_text({1, 2.5f, -3}), "[1, 2.5, -3]");
  EXPECT_EQ(vec3_text({1, 2.5f, -3}, 2), "[1.00, 2.50, -3.00]");
  EXPECT_EQ(vec3_text({0.1f, 1e-7f, 123456789.0f}), "[0.1, 0.0000001, 123456790]");
}

}  // namespace
}  // namespace hv::engine
