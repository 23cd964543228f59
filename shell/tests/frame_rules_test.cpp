// The frame loop's rules: interpolation between two simulation frames, the
// view and its frustum, mouse-look prediction, the loading clock, the mouse
// batches and the viewport pointer.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/rotation.h"
#include "engine/xr/pose_matrix.h"
#include "platform/threads/pool.h"
#include "render/records/instance_extraction.h"
#include "shell/frame/frame_clocks.h"
#include "shell/frame/interpolation.h"
#include "shell/frame/view.h"

namespace hv::shell {
namespace {

using render::FrameInstance;
using engine::Quat;
using engine::Vec3;
using namespace std::chrono_literals;

engine::RenderFrame frame_at(Clock::time_point t, uint64_t tick) {
  engine::RenderFrame f;
  f.made_at = t;
  f.tick = tick;
  return f;
}

TEST(Interpolation, AlphaNeverExtrapolates) {
  const Clock::time_point t0{};
  const engine::RenderFrame prev = frame_at(t0, 1), latest = frame_at(t0 + 100ms, 2);
  EXPECT_EQ(interpolation_alpha(t0 + 150ms, &prev, latest), 0.5f);
  EXPECT_EQ(interpolation_alpha(t0 + 400ms, &prev, latest), 1.0f);
  EXPECT_EQ(interpolation_alpha(t0 + 150ms, nullptr, latest), 1.0f);
  const engine::RenderFrame same = frame_at(t0 + 100ms - 50us, 2);
  EXPECT_EQ(interpolation_alpha(t0 + 100ms, &same, latest), 1.0f) << "a span of 0.1 ms or less";
}

TEST(Interpolation, EightUnitRuleMeshChangesAndTheShorterArc) {
  FrameInstance before, after;
  before.position = {0, 0, 0};
  after.position = {4, 0, 0};
  before.scale = {1, 1, 1};
  after.scale = {3, 3, 3};
  const std::vector<engine::EntityId> ids{7};
  const std::unordered_map<engine::EntityId, uint32_t> none;
  const FrameInstance mid = interpolate_instance(0, 7, after, ids, std::span(&before, 1), none, 0.25f);
  EXPECT_EQ(mid.position, (Vec3{1, 0, 0}));
  EXPECT_EQ(mid.scale, (Vec3{1.5f, 1.5f, 1.5f}));

  struct Case {
    const char* what;
    Vec3 latest_position;
    uint32_t latest_mesh;
  };
  const Case latest_only[] = {{"8.5 units is a teleport", {8.5f, 0, 0}, 0}, {"a new mesh", {1, 0, 0}, 3}};
  for (const Case& c : latest_only) {
    FrameInstance moved = after;
    moved.position = c.latest_position;
    moved.mesh = c.latest_mesh;
    EXPECT_EQ(interpolate_instance(0, 7, moved, ids, std::span(&before, 1), none, 0.5f), moved) << c.what;
  }
  // Exactly 8 units is still blended.
  FrameInstance eight = after;
  eight.position = {8, 0, 0};
  EXPECT_EQ(interpolate_instance(0, 7, eight, ids, std::span(&before, 1), none, 0.5f).position, (Vec3{4, 0, 0}));

  // The rotation takes the shorter arc half way: q and -q do not spin.
  const Quat q{0, std::sin(0.3f), 0, std::cos(0.3f)};
  FrameInstance turned = before;
  turned.rotation = q;
  FrameInstance flipped = before;
  flipped.rotation = Quat{-q.x, -q.y, -q.z, -q.w};
  const Quat blended = interpolate_instance(0, 7, flipped, ids, std::span(&turned, 1), none, 0.5f).rotation;
  EXPECT_NEAR(std::abs(blended.y), std::abs(q.y), 1e-5f);
  EXPECT_NEAR(std::abs(blended.w), std::abs(q.w), 1e-5f);
  // Half way from identity to 90 degrees about y is 45 degrees.
  FrameInstance quarter = before;
  quarter.rotation = Quat{0, std::sin(0.7853982f), 0, std::cos(0.7853982f)};
  FrameInstance unturned = before;
  unturned.rotation = Quat{};
  const Quat half = interpolate_instance(0, 7, quarter, ids, std::span(&unturned, 1), none, 0.5f).rotation;
  EXPECT_NEAR(half.y, std::sin(0.3926991f), 1e-5f);
  EXPECT_NEAR(half.w, std::cos(0.3926991f), 1e-5f);

  // An entity found through the id map after others were removed before it,
  // and one that is new.
  const std::vector<engine::EntityId> prev_ids{5, 7};
  const FrameInstance prev_records[2] = {FrameInstance{}, before};
  const std::unordered_map<engine::EntityId, uint32_t> index{{5, 0}, {7, 1}};
  EXPECT_EQ(interpolate_instance(0, 7, after, prev_ids, prev_records, index, 0.5f).position, (Vec3{2, 0, 0}));
  EXPECT_EQ(interpolate_instance(0, 9, after, prev_ids, prev_records, index, 0.5f), after);
}

TEST(Interpolation, TheCameraBlendsUnlessItJumps) {
  engine::Camera a, b;
  a.position = {0, 0, 0};
  b.position = {2, 0, 0};
  a.yaw = 0;
  b.yaw = 1;
  const engine::Camera mid = blend_camera(a, b, 0.5f);
  EXPECT_EQ(mid.position, (Vec3{1, 0, 0}));
  EXPECT_EQ(mid.yaw, 0.5f);
  b.position = {0, 9, 0};
  EXPECT_EQ(blend_camera(a, b, 0.5f).position, b.position);
  EXPECT_EQ(blend_camera(a, b, 0.5f).yaw, 1.0f);
}

// What did not move between the two frames is drawn exactly where it is at
// every point between them: a rounding off it would count as a change to
// all that is kept from frame to frame on its account, such as the sun's
// shadow layers, and have them drawn again.
TEST(Interpolation, WhatStaysStillIsDrawnExactlyWhereItIs) {
  struct Case {
    Vec3 position, scale;
    Quat rotation;
    float yaw, fov;
  };
  const Case cases[] = {
      {{-3, 0, -2}, {1, 1, 1}, Quat{}, 0.1f, 1.2f},
      {{0.1f, 1.5f, 7.3f}, {0.3f, 2.5f, 0.7f}, Quat{0, std::sin(0.35f), 0, std::cos(0.35f)}, -2.9f, 0.9f},
      {{1e5f + 0.25f, -12.25f, 1.5f}, {40, 1, 40}, Quat{0.5f, 0.5f, 0.5f, 0.5f}, 3.1f, 1.0471976f},
  };
  const std::vector<engine::EntityId> ids{7};
  const std::unordered_map<engine::EntityId, uint32_t> none;
  for (const Case& c : cases) {
    FrameInstance still;
    still.position = c.position;
    still.scale = c.scale;
    still.rotation = c.rotation;
    engine::Camera camera;
    camera.position = c.position;
    camera.yaw = c.yaw;
    camera.pitch = -c.yaw / 4;
    camera.fov = c.fov;
    for (const float alpha : {0.1f, 0.3f, 0.37f, 0.5f, 0.7f, 0.9f}) {
      EXPECT_EQ(interpolate_instance(0, 7, still, ids, std::span(&still, 1), none, alpha), still)
          << c.position.x << " at " << alpha;
      const engine::Camera blended = blend_camera(camera, camera, alpha);
      EXPECT_EQ(blended.position, camera.position) << c.position.x << " at " << alpha;
      EXPECT_EQ(blended.yaw, camera.yaw) << alpha;
      EXPECT_EQ(blended.pitch, camera.pitch) << alpha;
      EXPECT_EQ(blended.fov, camera.fov) << alpha;
    }
  }
}

TEST(Interpolation, ThePoolGivesWhatTheMainThreadGives) {
  const Clock::time_point t0{};
  engine::RenderFrame prev = frame_at(t0, 1), latest = frame_at(t0 + 16ms, 2);
  auto prev_instances = std::make_unique<render::FrameInstances>();
  auto latest_instances = std::make_unique<render::FrameInstances>();
  // Ids in another order than before, some gone and some new, so the id
  // map is needed.
  for (uint64_t i = 0; i < 10000; ++i) {
    prev.entity_ids.push_back(i);
    FrameInstance r;
    r.position = {float(i % 13), 0, float(i % 7)};
    r.rotation = Quat{0, std::sin(0.001f * float(i)), 0, std::cos(0.001f * float(i))};
    prev_instances->instances.push_back(r);
  }
  for (uint64_t i = 0; i < 10000; ++i) {
    const uint64_t id = (i * 7919) % 10500;
    latest.entity_ids.push_back(id);
    FrameInstance r;
    r.position = {float(id % 13) + 1, 0.5f, float(id % 7)};
    r.mesh = id % 97 == 0 ? 1 : 0;
    latest_instances->instances.push_back(r);
  }
  const FrameInstance first = latest_instances->instances[0];
  prev.extracted = std::move(prev_instances);
  latest.extracted = std::move(latest_instances);
  Interpolation serial, parallel;
  std::vector<FrameInstance> a, b;
  serial.run(&prev, latest, 0.3f, a, nullptr);
  WorkerPool pool(4, "hv-test-");
  parallel.run(&prev, latest, 0.3f, b, &pool);
  ASSERT_EQ(a.size(), 10000u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[0], first) << "its mesh changed";
  EXPECT_NEAR(a[1].position.x, 2.3f, 1e-5f);  // entity 7919, found through the map
  EXPECT_NEAR(a[1].position.y, 0.15f, 1e-6f);
}

// Ids with no instances, as a frame has that no extraction filled, or an
// extraction that gave fewer: only what both hold is drawn.
TEST(Interpolation, OnlyEntitiesWithAnInstanceAreDrawn) {
  const Clock::time_point t0{};
  engine::RenderFrame prev = frame_at(t0, 1), bare = frame_at(t0 + 16ms, 2);
  prev.entity_ids = bare.entity_ids = {1, 2, 3};
  auto held = std::make_unique<render::FrameInstances>();
  held->instances.resize(2);
  prev.extracted = std::move(held);
  Interpolation interpolation;
  std::vector<FrameInstance> out(5);
  interpolation.run(&prev, bare, 0.5f, out, nullptr);
  EXPECT_TRUE(out.empty());
  interpolation.run(nullptr, prev, 1, out, nullptr);
  EXPECT_EQ(out.size(), 2u);
  interpolation.run(&bare, prev, 0.5f, out, nullptr);
  EXPECT_EQ(out.size(), 2u);
}

TEST(View, ProjectionFrustumAndLook) {
  // Reversed depth: the near plane at depth 1, far points toward 0.
  const engine::Mat4 proj = reversed_projection(1.5707964f, 2.0f, 0.1f);
  const auto depth = [&](float z) {
    const float clip_z = proj.at(2, 2) * z + proj.at(2, 3);
    const float clip_w = proj.at(3, 2) * z + proj.at(3, 3);
    return clip_z / clip_w;
  };
  EXPECT_NEAR(depth(-0.1f), 1.0f, 1e-6f);
  EXPECT_NEAR(depth(-1000.0f), 0.0001f, 1e-6f);
  EXPECT_NEAR(proj.at(0, 0), 0.5f, 1e-6f);

  // From (0, 0, 5) looking down -z: the origin is inside, points behind or
  // far to the side are not.
  const engine::Mat4 view = flat_view({0, 0, 5}, 0, 0);
  const render::Frustum f = frustum_planes(view, proj);
  const auto inside = [&](Vec3 p) { return render::sphere_in_frustum(f, p, 0); };
  EXPECT_TRUE(inside({0, 0, 0}));
  EXPECT_TRUE(inside({0, 0, -10000}));  // no far plane
  EXPECT_FALSE(inside({0, 0, 6}));
  EXPECT_FALSE(inside({30, 0, 0}));
  EXPECT_TRUE(inside({9, 0, 0}));  // 90 degrees high at aspect 2: wide
  EXPECT_FALSE(inside({0, 6, 0}));
  for (const auto& plane : f.planes)
    EXPECT_NEAR(std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]), 1.0f, 1e-5f);

  engine::Camera latest, drawn;
  latest.yaw = 1;
  latest.pitch = 1.5f;
  predict_look(drawn, latest, {100, -400});
  EXPECT_NEAR(drawn.yaw, 0.75f, 1e-6f);
  EXPECT_EQ(drawn.pitch, kPitchLimit);
}

// The head's view while a headset runs: the quaternion's matrix, the view
// that undoes the head's pose, and the square projection of the window's
// frame.
TEST(View, HeadPoseViewAndHeadsetProjection) {
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* what;
    Quat q;
    std::array<Vec3, 3> columns;
  };
  for (const Case& c : {Case{"identity", {0, 0, 0, 1}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}},
                        Case{"90 degrees about y", {0, h, 0, h}, {Vec3{0, 0, -1}, Vec3{0, 1, 0}, Vec3{1, 0, 0}}},
                        Case{"90 degrees about x", {h, 0, 0, h}, {Vec3{1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, -1, 0}}},
                        Case{"180 degrees about z", {0, 0, 1, 0}, {Vec3{-1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}}}}) {
    SCOPED_TRACE(c.what);
    const std::array<Vec3, 3> m = quat_to_mat3(c.q);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(m[k].x, c.columns[k].x, 1e-6f);
      EXPECT_NEAR(m[k].y, c.columns[k].y, 1e-6f);
      EXPECT_NEAR(m[k].z, c.columns[k].z, 1e-6f);
    }
  }

  // Any head pose: the view is the inverse of the head's transform.
  const Quat turned = engine::quat_from_euler_degrees({20, -35, 10});
  const Vec3 head{1.5f, 1.7f, -4};
  const engine::Mat4 view = head_view(head, turned);
  const engine::Mat4 inverse = engine::mat4_inverse(engine::pose_to_matrix({head, turned}));
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(view.m[i], inverse.m[i], 1e-5f) << i;
  // The point a metre ahead of the head lies straight down -z in the view.
  const std::array<Vec3, 3> axes = quat_to_mat3(turned);
  const Vec3 ahead = head - axes[2];
  const auto apply = [&](const engine::Mat4& m, Vec3 p, int row) {
    return m.at(row, 0) * p.x + m.at(row, 1) * p.y + m.at(row, 2) * p.z + m.at(row, 3);
  };
  EXPECT_NEAR(apply(view, ahead, 0), 0, 1e-5f);
  EXPECT_NEAR(apply(view, ahead, 1), 0, 1e-5f);
  EXPECT_NEAR(apply(view, ahead, 2), -1, 1e-5f);

  // Square, about 108.9 degrees across; depth 1 at the near plane.
  const engine::Mat4 proj = headset_projection(0.05f);
  EXPECT_EQ(proj.at(0, 0), proj.at(1, 1));
  const float half = std::atan(1 / proj.at(0, 0));
  EXPECT_NEAR(2 * half * engine::kRadToDeg, 108.9f, 0.1f);
  EXPECT_NEAR(proj.at(2, 3) / (proj.at(3, 2) * -0.05f), 1.0f, 1e-6f);
}

TEST(FrameClocks, LoadingClockHoldsUntilTheFirstFrame) {
  LoadingClock clock;
  Clock::time_point t{};
  clock.last = t;
  for (int i = 0; i < 100; ++i) clock.advance(t += 100ms, false);
  EXPECT_EQ(clock.time, LoadingClock::kHold);
  EXPECT_TRUE(clock.active);
  // Each frame adds at most 0.05 s: 2.0 s is not reached before 16 frames
  // (one more for the float sum's rounding).
  int frames = 0;
  while (clock.active && frames < 100) {
    clock.advance(t += 1s, true);
    ++frames;
  }
  EXPECT_GE(frames, 16);
  EXPECT_LE(frames, 17);
  EXPECT_FALSE(clock.active);
}

TEST(FrameClocks, MouseBatchesAndThePointer) {
  MouseBatches batches;
  EXPECT_FALSE(batches.take({0, 0}, true));
  // The pointer's motion before a capture is sent but drawn as no look.
  const auto pointer = batches.take({7, 7}, false);
  const auto first = batches.take({1, 2}, true);
  const auto second = batches.take({3, -1}, true);
  ASSERT_TRUE(pointer && first && second);
  EXPECT_EQ(first->sequence, 2u);
  EXPECT_EQ(second->sequence, 3u);
  EXPECT_EQ(batches.unacknowledged(), (engine::Vec2{4, 1}));
  batches.acknowledge(2);
  EXPECT_EQ(batches.unacknowledged(), (engine::Vec2{3, -1}));
  batches.acknowledge(5);
  EXPECT_EQ(batches.pending(), 0u);
  // Let go, the look is drawn ahead until the frame blended from holds its
  // last captured batch (3): the pointer's motion after it is no look.
  ASSERT_TRUE(batches.take({5, 5}, false));
  const struct {
    bool captured;
    uint64_t blended_from;
    bool ahead;
  } looks[] = {{true, 4, true}, {false, 0, true}, {false, 2, true}, {false, 3, false}, {false, 4, false}};
  for (const auto& l : looks)
    EXPECT_EQ(batches.look_ahead(l.captured, l.blended_from), l.ahead) << l.captured << " " << l.blended_from;
  EXPECT_FALSE(MouseBatches{}.look_ahead(false, 0));

  const ViewportRect rect{100, 50, 300, 250};
  const auto centre = viewport_pointer(false, engine::Vec2{200, 150}, rect, 1.5f);
  EXPECT_EQ(centre.inside, 1u);
  EXPECT_EQ(centre.x, 0);
  EXPECT_EQ(centre.y, 0);
  const auto corner = viewport_pointer(false, engine::Vec2{100, 50}, rect, 1.5f);
  EXPECT_EQ(corner.x, -1);
  EXPECT_EQ(corner.y, 1);
  EXPECT_EQ(viewport_pointer(false, engine::Vec2{99, 50}, rect, 1.5f).inside, 0u);
  EXPECT_EQ(viewport_pointer(false, std::nullopt, rect, 1.5f).inside, 0u);
  const auto captured = viewport_pointer(true, std::nullopt, rect, 1.5f);
  EXPECT_EQ(captured.inside, 1u);

  PointerTeller teller;
  EXPECT_TRUE(teller.tell(centre));
  EXPECT_FALSE(teller.tell(centre));
  EXPECT_TRUE(teller.tell(corner));
  engine::app::Pointer outside;
  outside.aspect = 1.5f;
  EXPECT_TRUE(teller.tell(outside));
  outside.x = 0.5f;  // moving outside tells nothing
  EXPECT_FALSE(teller.tell(outside));
  outside.aspect = 2;
  EXPECT_TRUE(teller.tell(outside));

  StatusBeat beat;
  const Clock::time_point t{};
  EXPECT_TRUE(beat.due(t));
  EXPECT_FALSE(beat.due(t + 249ms));
  EXPECT_TRUE(beat.due(t + 250ms));
}

}  // namespace
}  // namespace hv::shell
