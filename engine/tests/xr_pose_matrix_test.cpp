#include "engine/xr/pose_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/rotation.h"

namespace hv::engine {
namespace {

void expect_matrix_near(const Mat4& a, const Mat4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

// q and -q are the same rotation.
void expect_same_rotation(Quat a, Quat b) {
  const float sign = (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(a.x, sign * b.x, 1e-5f);
  EXPECT_NEAR(a.y, sign * b.y, 1e-5f);
  EXPECT_NEAR(a.z, sign * b.z, 1e-5f);
  EXPECT_NEAR(a.w, sign * b.w, 1e-5f);
}

Quat normalized(Quat q) {
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

TEST(XrPoseMatrix, IdentityPoseIsTheIdentityMatrix) {
  EXPECT_EQ(pose_to_matrix({}), Mat4{});
  const Pose back = matrix_to_pose(Mat4{});
  EXPECT_EQ(back.rotation, (Quat{0, 0, 0, 1}));
  EXPECT_EQ(back.position, (Vec3{0, 0, 0}));
}

TEST(XrPoseMatrix, PoseToMatrixRotatesThenTranslates) {
  // A quarter turn about +y takes +x to -z.
  const float h = std::sqrt(0.5f);
  const Mat4 m = pose_to_matrix({{1, 2, 3}, {0, h, 0, h}});
  EXPECT_NEAR(m.at(0, 0), 0, 1e-6f);
  EXPECT_NEAR(m.at(2, 0), -1, 1e-6f);
  EXPECT_NEAR(m.at(0, 2), 1, 1e-6f);
  EXPECT_EQ(m.at(0, 3), 1);
  EXPECT_EQ(m.at(1, 3), 2);
  EXPECT_EQ(m.at(2, 3), 3);
  EXPECT_EQ(m.at(3, 0), 0);
  EXPECT_EQ(m.at(3, 3), 1);
  // Length does not matter: the quaternion is normalised first.
  expect_matrix_near(pose_to_matrix({{1, 2, 3}, {0, 3, 0, 3}}), m);
}

TEST(XrPoseMatrix, RoundTripsTakeEachOfTheFourBranches) {
  const struct {
    const char* name;
    Quat q;
  } cases[] = {
      {"w largest", {0.1f, 0.2f, 0.1f, 0.96f}},
      {"x largest", {0.9f, 0.2f, 0.3f, 0.1f}},
      {"y largest", {0.2f, 0.9f, 0.3f, 0.1f}},
      {"z largest", {0.2f, 0.3f, 0.9f, 0.1f}},
      {"half turn about x", {1, 0, 0, 0}},
      {"half turn about z", {0, 0, 1, 0}},
      {"not normalised", {0, 0, 5, 5}},
      {"negative w", {0.3f, -0.2f, 0.1f, -0.9f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pose back = matrix_to_pose(pose_to_matrix({{4, -5, 6}, c.q}));
    expect_same_rotation(back.rotation, normalized(c.q));
    EXPECT_EQ(back.position, (Vec3{4, -5, 6}));
  }
}

TEST(XrPoseMatrix, ScaleIsRemovedAndAMirrorFlipsTheFirstAxis) {
  const Quat q = normalized({0.2f, 0.4f, 0.1f, 0.9f});
  const Mat4 r = pose_to_matrix({{1, 2, 3}, q});
  Mat4 scaled = r;
  for (int row = 0; row < 3; ++row) {
    scaled.at(row, 0) *= 2;
    scaled.at(row, 1) *= 3;
    scaled.at(row, 2) *= 0.5f;
  }
  expect_same_rotation(matrix_to_pose(scaled).rotation, q);
  // Mirrored by a negative scale of the first axis: the first axis flipped
  // back gives the proper rotation.
  Mat4 mirrored = r;
  for (int row = 0; row < 3; ++row) mirrored.at(row, 0) *= -2;
  const Pose p = matrix_to_pose(mirrored);
  expect_same_rotation(p.rotation, q);
  EXPECT_EQ(p.position, (Vec3{1, 2, 3}));
  // Mirrored in the second axis: the result is a proper rotation whose
  // first axis is the flipped one.
  Mat4 mirrored_y = r;
  for (int row = 0; row < 3; ++row) mirrored_y.at(row, 1) *= -1;
  const Mat4 back = pose_to_matrix(matrix_to_pose(mirrored_y));
  for (int row = 0; row < 3; ++row) {
    EXPECT_NEAR(back.at(row, 0), -r.at(row, 0), 1e-5f);
    EXPECT_NEAR(back.at(row, 1), -r.at(row, 1), 1e-5f);
    EXPECT_NEAR(back.at(row, 2), r.at(row, 2), 1e-5f);
  }
}

TEST(XrPoseMatrix, ProductAppliesTheRightMatrixFirst) {
  const float h = std::sqrt(0.5f);
  const Mat4 turn = pose_to_matrix({{0, 0, 0}, {0, h, 0, h}});
  const Mat4 move = pose_to_matrix({{1, 0, 0}, {0, 0, 0, 1}});
  // turn x move: the point moved to +x, then turned to -z.
  const Mat4 tm = mat4_mul(turn, move);
  EXPECT_NEAR(tm.at(0, 3), 0, 1e-6f);
  EXPECT_NEAR(tm.at(2, 3), -1, 1e-6f);
  // move x turn: turned in place, then moved to +x.
  const Mat4 mt = mat4_mul(move, turn);
  EXPECT_NEAR(mt.at(0, 3), 1, 1e-6f);
  EXPECT_NEAR(mt.at(2, 3), 0, 1e-6f);
  expect_matrix_near(mat4_mul(Mat4{}, tm), tm);
  expect_matrix_near(mat4_mul(tm, Mat4{}), tm);
}

}  // namespace
}  // namespace hv::engine
