// Picks against what a frame drew, on the built-in shapes: the nearest
// surface wins whatever the bounding spheres say, a torus is missed
// through its hole, faces show from the front unless double-sided, and
// turned, stretched and mirrored instances are met where they are drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/mesh/builtin_meshes.h"
#include "render/cull/drawn_pick.h"

namespace hv::render {
namespace {

using engine::Vec3;

constexpr std::uint32_t kCubeShape = 0, kPlaneShape = 2, kTorusShape = 5;

class DrawnPick : public ::testing::Test {
 protected:
  void SetUp() override {
    shapes_ = engine::builtin_meshes();
    for (const engine::Mesh& m : shapes_) {
      float r = 0;
      for (const engine::Vertex& v : m.vertices) r = std::max(r, engine::length(v.position));
      meshes_.push_back({&m, r});
    }
  }

  static FrameInstance at(std::uint32_t mesh, Vec3 position, std::uint32_t id, Vec3 scale = {1, 1, 1}) {
    FrameInstance f;
    f.mesh = mesh;
    f.position = position;
    f.scale = scale;
    f.pick_id = id;
    return f;
  }

  std::optional<DrawnHit> pick(const std::vector<FrameInstance>& drawn, Vec3 from, Vec3 dir,
                               std::vector<std::uint8_t> two_sided = {}) const {
    return pick_drawn(drawn, meshes_, two_sided, {from, dir, 0.05f});
  }

  std::vector<engine::Mesh> shapes_;
  std::vector<PickMesh> meshes_;
};

TEST_F(DrawnPick, TheNearestSurfaceAlongTheRay) {
  // A wide ground under a small cube and a torus: looking down at each.
  const std::vector<FrameInstance> drawn{at(kPlaneShape, {0, 0, 0}, 1, {40, 1, 40}), at(kCubeShape, {3, 0.5f, 0}, 2),
                                         at(kTorusShape, {0, 1.5f, 0}, 3)};
  struct Case {
    const char* why;
    Vec3 from, dir;
    std::uint32_t want;
    float distance;
  };
  const Case cases[] = {
      {"the cube's top, inside the ground's larger sphere", {3, 10, 0}, {0, -1, 0}, 2, 9},
      {"the torus's ring from above", {0.35f, 10, 0}, {0, -1, 0}, 3, 10 - 1.65f},
      {"through the torus's hole to the ground", {0, 10, 0}, {0, -1, 0}, 1, 10},
      {"the ring's edge from the side", {-5, 1.5f, 0}, {1, 0, 0}, 3, 5 - 0.5f},
      {"the ground beside everything", {10, 10, 10}, {0, -2, 0}, 1, 10},
      {"the sky", {0, 10, 0}, {0, 1, 0.2f}, 0, 0},
      {"the ground from below shows nothing", {10, -1, 10}, {0, 1, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<DrawnHit> hit = pick(drawn, c.from, c.dir);
    if (c.want == 0) {
      EXPECT_FALSE(hit) << c.why;
      continue;
    }
    ASSERT_TRUE(hit) << c.why;
    EXPECT_EQ(hit->pick_id, c.want) << c.why;
    EXPECT_NEAR(hit->distance, c.distance, 1e-3) << c.why;
  }
}

TEST_F(DrawnPick, WhatIsNotDrawnIsNotMet) {
  FrameInstance hidden = at(kCubeShape, {0, 0, 0}, 4);
  hidden.flags = 0;
  const FrameInstance nameless = at(kCubeShape, {0, 0, -3}, 0);
  const FrameInstance unmade = at(99, {0, 0, -6}, 5);
  const FrameInstance behind = at(kCubeShape, {0, 0, 20}, 6);
  const std::vector<FrameInstance> drawn{hidden, nameless, unmade, behind, at(kCubeShape, {0, 0, -9}, 7)};
  const std::optional<DrawnHit> hit = pick(drawn, {0, 0, 10}, {0, 0, -1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->pick_id, 7u) << "only the last cube is drawn ahead and named";
  EXPECT_NEAR(hit->point.z, -8.5f, 1e-4);
  // A nearer cube that the eye is inside, nearer than the near distance.
  const std::vector<FrameInstance> around{at(kCubeShape, {0, 0, 10}, 8, {0.05f, 0.05f, 0.05f}), at(kCubeShape, {0, 0, -9}, 7)};
  EXPECT_EQ(pick(around, {0, 0, 10}, {0, 0, -1})->pick_id, 7u);
}

TEST_F(DrawnPick, TheLandStopsTheRayAndNamesNothing) {
  // A tile of land with a cube standing on it and one buried under it.
  FrameInstance land = at(kPlaneShape, {0, 0, 0}, 0, {20, 1, 20});
  land.flags = kInstanceVisible | kInstanceLand;
  const std::vector<FrameInstance> drawn{land, at(kCubeShape, {4, 0.5f, 0}, 2), at(kCubeShape, {-4, -3, 0}, 3)};
  struct Case {
    const char* why;
    Vec3 from;
    std::uint32_t want;  // 0: the land
    float distance;
  };
  const Case cases[] = {
      {"the cube on the land", {4, 10, 0}, 2, 9},
      {"the land itself", {0, 10, 0}, 0, 10},
      {"the land hides the cube buried under it", {-4, 10, 0}, 0, 10},
  };
  for (const Case& c : cases) {
    const std::optional<DrawnHit> hit = pick(drawn, c.from, {0, -1, 0});
    ASSERT_TRUE(hit) << c.why;
    EXPECT_EQ(hit->pick_id, c.want) << c.why;
    EXPECT_NEAR(hit->distance, c.distance, 1e-3) << c.why;
  }
}

TEST_F(DrawnPick, TurnedStretchedMirroredAndTwoSided) {
  // A cube stretched to 4 along its x, turned 90 degrees about y: it runs along z.
  FrameInstance bar = at(kCubeShape, {0, 0, 0}, 1, {4, 1, 1});
  bar.rotation = {0, std::sin(0.785398f), 0, std::cos(0.785398f)};
  EXPECT_EQ(pick({bar}, {0, 10, 1.8f}, {0, -1, 0})->pick_id, 1u) << "along z, where it was turned to";
  EXPECT_FALSE(pick({bar}, {1.8f, 10, 0}, {0, -1, 0})) << "not along x";
  EXPECT_NEAR(pick({bar}, {0, 0, 10}, {0, 0, -1})->distance, 8, 1e-3) << "its end face";
  // Mirrored, its faces turn over: the renderer culls the near ones and
  // shows the far ones from inside, and that is what is met.
  const FrameInstance mirrored = at(kCubeShape, {0, 0, 0}, 2, {-1, 1, 1});
  EXPECT_NEAR(pick({mirrored}, {0, 10, 0}, {0, -1, 0})->distance, 10.5f, 1e-4);
  EXPECT_NEAR(pick({mirrored}, {10, 0, 0}, {-1, 0, 0})->distance, 10.5f, 1e-4);
  // A plane seen from below shows only with a double-sided material; the
  // instance's own material stands for the mesh's.
  FrameInstance leaf = at(kPlaneShape, {0, 0, 0}, 3, {2, 1, 2});
  EXPECT_FALSE(pick({leaf}, {0, -5, 0}, {0, 1, 0}));
  leaf.material = 4;
  EXPECT_NEAR(pick({leaf}, {0, -5, 0}, {0, 1, 0}, {0, 0, 0, 0, 1})->distance, 5, 1e-4);
  EXPECT_FALSE(pick({leaf}, {0, -5, 0}, {0, 1, 0}, {1, 0, 0, 0, 0})) << "the mesh's material is not used";
}

}  // namespace
}  // namespace hv::render
