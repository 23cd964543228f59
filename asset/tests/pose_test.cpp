// Clip sampling, pose blending and node matrices.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "asset/anim/pose.h"

namespace hv::asset {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A model of `nodes` nodes with one clip of one channel.
ImportedModel one_channel(AnimChannel ch, float duration, std::size_t nodes = 2) {
  ImportedModel m;
  m.nodes.resize(nodes);
  m.nodes[0].translation = {9, 9, 9};
  AnimClip clip;
  clip.channels.push_back(std::move(ch));
  clip.duration = duration;
  m.clips.push_back(std::move(clip));
  return m;
}

AnimChannel channel(ChannelPath path, Interpolation interp, std::vector<float> times, std::vector<Vec4> values) {
  AnimChannel ch;
  ch.path = path;
  ch.interpolation = interp;
  ch.times = std::move(times);
  ch.values = std::move(values);
  return ch;
}

float x_at(const ImportedModel& m, float time, bool looping = false) { return sample_clip(m, 0, time, looping)[0].translation[0]; }

TEST(SampleClip, LoopingWrapsTheTime) {
  // x follows the time itself, so the sampled x is the wrapped time.
  const ImportedModel m = one_channel(
      channel(ChannelPath::Translation, Interpolation::Linear, {0, 2}, {{0, 0, 0, 0}, {2, 0, 0, 0}}), 2);
  EXPECT_EQ(x_at(m, 5, true), 1.0f);
  EXPECT_EQ(x_at(m, -0.5f, true), 1.5f);
  EXPECT_EQ(x_at(m, 4, true), 0.0f);
  EXPECT_EQ(x_at(m, 5, false), 2.0f);
  EXPECT_EQ(x_at(m, -0.5f, false), 0.0f);
  // Duration 0: no wrapping, the last key stands.
  const ImportedModel still = one_channel(
      channel(ChannelPath::Translation, Interpolation::Linear, {0, 2}, {{0, 0, 0, 0}, {2, 0, 0, 0}}), 0);
  EXPECT_EQ(x_at(still, 3, true), 2.0f);
  // A clip index past the clips: the rest pose.
  EXPECT_EQ(sample_clip(m, 1, 1, false), rest_pose(m));
  EXPECT_EQ(sample_clip(m, 1, 1, false)[0].translation, (Vec3{9, 9, 9}));
}

TEST(SampleClip, StepLinearAndCubicSpline) {
  const ImportedModel step = one_channel(
      channel(ChannelPath::Translation, Interpolation::Step, {0, 1}, {{10, 0, 0, 0}, {20, 0, 0, 0}}), 1);
  EXPECT_EQ(x_at(step, 0.99f), 10.0f);
  EXPECT_EQ(x_at(step, 1), 20.0f);
  EXPECT_EQ(x_at(step, 0), 10.0f);  // a time equal to the first key takes the first key

  const ImportedModel linear = one_channel(
      channel(ChannelPath::Translation, Interpolation::Linear, {1, 3, 5}, {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}}), 5);
  EXPECT_EQ(x_at(linear, 2), 2.0f);
  EXPECT_EQ(x_at(linear, 4.5f), 1.0f);

  // Cubic spline: in-tangent, value, out-tangent per key. Outside the keys
  // the value itself stands, never a tangent.
  const ImportedModel cubic = one_channel(channel(ChannelPath::Translation, Interpolation::CubicSpline, {0, 2},
                                                  {{7, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0},
                                                   {1, 0, 0, 0}, {2, 0, 0, 0}, {7, 0, 0, 0}}),
                                          2);
  EXPECT_EQ(x_at(cubic, -1), 0.0f);
  EXPECT_EQ(x_at(cubic, 3), 2.0f);
  // s = 0.5, dt = 2: p0 0.5 + m0 * 0.125 * 2 + p1 * 0.5 + m1 * -0.125 * 2.
  EXPECT_FLOAT_EQ(x_at(cubic, 1), 0.5f * 0 + 0.25f * 1 + 0.5f * 2 - 0.25f * 1);
}

TEST(SampleClip, RotationsTakeTheShorterArc) {
  AnimChannel ch = channel(ChannelPath::Rotation, Interpolation::Linear, {0, 1}, {{0, 0, 0, 1}, {0, 0, 0, -1}});
  const ImportedModel m = one_channel(ch, 1);
  EXPECT_EQ(sample_clip(m, 0, 0.5f, false)[0].rotation, (Vec4{0, 0, 0, 1}));
  // A quarter turn about z halfway: an eighth turn.
  const float h = std::sqrt(0.5f);
  const ImportedModel turn = one_channel(
      channel(ChannelPath::Rotation, Interpolation::Linear, {0, 1}, {{0, 0, 0, 1}, {0, 0, h, h}}), 1);
  const Vec4 r = sample_clip(turn, 0, 0.5f, false)[0].rotation;
  EXPECT_NEAR(r[2], std::sin(3.14159265f / 8), 1e-5f);
  EXPECT_NEAR(r[3], std::cos(3.14159265f / 8), 1e-5f);
}

TEST(SampleClip, ChannelsThatCannotApplyAreSkipped) {
  ImportedModel m = one_channel(channel(ChannelPath::Translation, Interpolation::Linear, {0}, {{1, 1, 1, 0}}), 0);
  m.clips[0].channels[0].node = 7;
  EXPECT_EQ(sample_clip(m, 0, 0, false), rest_pose(m));
  m.clips[0].channels[0].node = 0;
  m.clips[0].channels[0].interpolation = Interpolation::CubicSpline;  // 1 value for 1 key: too few
  EXPECT_EQ(sample_clip(m, 0, 0, false), rest_pose(m));
}

TEST(SampleClip, BadKeyTimesAndTimesNeverIndexBeforeTheFirstKey) {
  const std::vector<Vec4> values = {{10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}};
  // A sampling time that is not a number: the first key.
  const ImportedModel fine = one_channel(channel(ChannelPath::Translation, Interpolation::Linear, {0, 1, 2}, values), 2);
  EXPECT_EQ(x_at(fine, kNaN), 10.0f);
  // A first key time that is not a number: the first key.
  const ImportedModel nan_first =
      one_channel(channel(ChannelPath::Translation, Interpolation::Linear, {kNaN, 1, 2}, values), 2);
  EXPECT_EQ(x_at(nan_first, 0.5f), 10.0f);
  EXPECT_EQ(x_at(nan_first, 1.5f), 25.0f);
  for (Interpolation interp : {Interpolation::Step, Interpolation::Linear}) {
    const ImportedModel nan_all = one_channel(channel(ChannelPath::Translation, interp, {kNaN, kNaN, kNaN}, values), 0);
    EXPECT_EQ(x_at(nan_all, 0.5f), 10.0f);
  }
  // An infinite key time gives no fraction to blend by: the earlier key.
  const float inf = std::numeric_limits<float>::infinity();
  const ImportedModel infinite =
      one_channel(channel(ChannelPath::Translation, Interpolation::Linear, {-inf, 1}, {values[0], values[1]}), 1);
  EXPECT_EQ(x_at(infinite, 0), 10.0f);
  // Keys out of order never blend outside the pair found.
  const ImportedModel unsorted =
      one_channel(channel(ChannelPath::Translation, Interpolation::Linear, {0, 5, 1, 2}, {values[0], values[1],
                                                                                          values[2], values[0]}),
                  2);
  for (float t : {0.5f, 1.5f, 1.9f}) {
    const float x = x_at(unsorted, t);
    EXPECT_TRUE(x >= 10 && x <= 30) << t << " gave " << x;
  }
}

TEST(SampleClip, ARotationOfNoLengthKeepsTheRestRotation) {
  ImportedModel m = one_channel(
      channel(ChannelPath::Rotation, Interpolation::Step, {0, 1}, {{0, 0, 0, 0}, {0, 0, 0, 0}}), 1);
  m.nodes[0].rotation = {0, 1, 0, 0};
  EXPECT_EQ(sample_clip(m, 0, 0.5f, false)[0].rotation, (Vec4{0, 1, 0, 0}));
  // A cubic spline that cancels out to zero too.
  ImportedModel cubic = one_channel(channel(ChannelPath::Rotation, Interpolation::CubicSpline, {0, 1},
                                            {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0},
                                             {0, 0, 0, 0}, {0, 0, 0, -1}, {0, 0, 0, 0}}),
                                    1);
  cubic.nodes[0].rotation = {1, 0, 0, 0};
  EXPECT_EQ(sample_clip(cubic, 0, 0.5f, false)[0].rotation, (Vec4{1, 0, 0, 0}));
  // A rotation of some length is made unit.
  ImportedModel scaled = one_channel(channel(ChannelPath::Rotation, Interpolation::Step, {0}, {{0, 0, 0, 2}}), 0);
  EXPECT_EQ(sample_clip(scaled, 0, 0, false)[0].rotation, (Vec4{0, 0, 0, 1}));
}

TEST(LerpPoses, WeightsClampAndLengthsMeet) {
  Pose a(3), b(5);
  for (auto& t : b) t.translation = {4, 0, 0};
  EXPECT_EQ(lerp_poses(a, b, 1.5f).size(), 3u);
  EXPECT_EQ(lerp_poses(a, b, 1.5f)[0].translation, (Vec3{4, 0, 0}));
  EXPECT_EQ(lerp_poses(a, b, -1)[0].translation, (Vec3{0, 0, 0}));
  EXPECT_EQ(lerp_poses(a, b, 0.25f)[2].translation, (Vec3{1, 0, 0}));
  // Layers weighted 1, 1 and 2 share as 1/4, 1/4 and 1/2.
  Pose l1(1), l2(1), l3(1);
  l1[0].translation = {4, 0, 0};
  l2[0].translation = {0, 4, 0};
  l3[0].translation = {0, 0, 4};
  Pose running = l1;
  float total = 1;
  for (auto [pose, w] : {std::pair{l2, 1.0f}, std::pair{l3, 2.0f}}) {
    total += w;
    running = lerp_poses(running, pose, w / total);
  }
  EXPECT_FLOAT_EQ(running[0].translation[0], 1);
  EXPECT_FLOAT_EQ(running[0].translation[1], 1);
  EXPECT_FLOAT_EQ(running[0].translation[2], 2);
}

Vec3 origin_of(const Mat4& m) { return {m[12], m[13], m[14]}; }

TEST(NodeMatrices, ParentTimesChildInAnyOrder) {
  // Node 0 is a child of node 2, listed before it.
  std::vector<ImportedNode> nodes(3);
  nodes[0].parent = 2;
  nodes[0].translation = {1, 0, 0};
  nodes[2].translation = {0, 5, 0};
  nodes[2].rotation = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};  // a quarter turn about z
  nodes[2].scale = {2, 2, 2};
  const std::vector<Mat4> m = node_matrices(nodes, rest_pose(ImportedModel{.nodes = nodes}));
  ASSERT_EQ(m.size(), 3u);
  const Vec3 o = origin_of(m[0]);
  EXPECT_NEAR(o[0], 0, 1e-6);
  EXPECT_NEAR(o[1], 7, 1e-6);
  EXPECT_EQ(origin_of(m[1]), (Vec3{0, 0, 0}));
  // A pose shorter than the nodes: the rest transform for the others.
  Pose short_pose(1);
  short_pose[0].translation = {3, 0, 0};
  const Vec3 moved = origin_of(node_matrices(nodes, short_pose)[0]);
  EXPECT_NEAR(moved[1], 11, 1e-5);
}

TEST(NodeMatrices, ParentCyclesAndStrayParentsEndTheWalk) {
  std::vector<ImportedNode> nodes(4);
  nodes[0].parent = 1;
  nodes[1].parent = 0;
  nodes[2].parent = 99;
  nodes[3].parent = 3;
  for (std::size_t i = 0; i < 4; ++i) nodes[i].translation = {1, 0, 0};
  const std::vector<Mat4> m = node_matrices(nodes, {});
  ASSERT_EQ(m.size(), 4u);
  // The walk from 0 collects 0, 1, 0, 1, 0 (more than four) and comes down
  // from the identity: node 1 ends with four steps, node 0 with five.
  EXPECT_EQ(origin_of(m[0])[0], 5.0f);
  EXPECT_EQ(origin_of(m[1])[0], 4.0f);
  EXPECT_EQ(origin_of(m[2])[0], 1.0f);
  EXPECT_EQ(origin_of(m[3])[0], 5.0f);
  EXPECT_TRUE(node_matrices({}, {}).empty());
}

}  // namespace
}  // namespace hv::asset
