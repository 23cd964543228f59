/*
 * Checks how an entity's body kind, requested shape, mesh, bounds and scale turn into a physics
 * collider. plan_entity_shape first decides, without a world, between a primitive with its sizes
 * and a need for a mesh shape. The tests on a PhysicsFixture add entities, call sync to create
 * bodies and colliders, then read them through the world, so sync has to come before entry. Mesh
 * shapes pass through two caches in the world, one for unscaled and one for scaled shapes, whose
 * sharing, limit and pruning are tested here. Height grids are built directly, without an entity.
 */
#include <gtest/gtest.h>

#include <variant>

#include "engine/physics/collider_shapes.h"
#include "engine/physics/heightfield.h"
#include "engine/tests/physics_fixture.h"

namespace hv::engine {
namespace {

using testing::kCapsule;
using testing::kCone;
using testing::kCube;
using testing::kCylinder;
using testing::kPlane;
using testing::kSphere;
using testing::kTorus;
using testing::PhysicsFixture;

constexpr Vec3 kUnitMin{-0.5f, -0.5f, -0.5f}, kUnitMax{0.5f, 0.5f, 0.5f};

PrimitiveShape primitive(const EntityShapePlan& plan) { return std::get<PrimitiveShape>(plan.shape); }

void expect_vec3_near(Vec3 a, Vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-6f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-6f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-6f) << what;
}

TEST(ColliderShapes, TheShapeTableHolds) {
  struct Case {
    const char* what;
    BodyKind body;
    ShapeKind shape;
    uint32_t mesh;
    // Bounds of the mesh before scaling. Half extents are half of (max - min) times scale: the
    // unit box at scale {2, 1, 3} gives {1, 0.5, 1.5}.
    Vec3 min, max, scale;
    // Written as type, half extents, radius, half height. A capsule's half height covers its
    // straight part alone: bounds from -1 to 1 with radius 0.5 leave 1 - 0.5 = 0.5.
    PrimitiveShape expected;
    // Offset of the collider from the entity. The plane's slab is 0.1 thick and drops by 0.05, so
    // that its top stays at y = 0.
    Vec3 translation;
  };
  // Round shapes take the larger scaled extent as radius, so a sphere at scale {1, 3, 1} has 1.5.
  // A flat static capsule keeps radius 2 and a segment of 0, while a character's radius is cut to
  // its half height of 0.1. A character's box gives up 0.125 on each side to its border: 0.5 -
  // 0.125 = 0.375. Sizes also have a floor: scale 0 held at 0.001 would give 0.0005, yet the
  // static box ends at 0.005 and the tiny character sphere at 0.01.
  const Case cases[] = {
      {"auto cube is a box", BodyKind::Dynamic, ShapeKind::Auto, kCube, kUnitMin, kUnitMax, {2, 1, 3},
       {ShapeType::Cuboid, {1, 0.5f, 1.5f}, 0, 0}, {}},
      {"auto sphere", BodyKind::Static, ShapeKind::Auto, kSphere, kUnitMin, kUnitMax, {1, 3, 1},
       {ShapeType::Ball, {}, 1.5f, 0}, {}},
      {"auto cylinder", BodyKind::Static, ShapeKind::Auto, kCylinder, kUnitMin, kUnitMax, {2, 4, 1},
       {ShapeType::Cylinder, {}, 1, 2}, {}},
      {"auto capsule", BodyKind::Static, ShapeKind::Auto, kCapsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f},
       {1, 1, 1}, {ShapeType::Capsule, {}, 0.5f, 0.5f}, {}},
      {"auto cone ignores the mesh box", BodyKind::Static, ShapeKind::Auto, kCone, {-3, 0, -3},
       {3, 9, 3}, {2, 4, 1}, {ShapeType::Cone, {}, 1, 2}, {}},
      {"static plane is a slab under its face", BodyKind::Static, ShapeKind::Auto, kPlane,
       {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {10, 1, 10}, {ShapeType::Cuboid, {5, 0.05f, 5}, 0, 0},
       {0, -0.05f, 0}},
      {"an off-centre box sits at its centre", BodyKind::Static, ShapeKind::Box, 7, {0, 0, 0},
       {1, 2, 1}, {1, 1, 1}, {ShapeType::Cuboid, {0.5f, 1, 0.5f}, 0, 0}, {0.5f, 1, 0.5f}},
      {"flat capsule has no segment", BodyKind::Static, ShapeKind::Capsule, kCube, {-2, -0.1f, -2},
       {2, 0.1f, 2}, {1, 1, 1}, {ShapeType::Capsule, {}, 2, 0}, {}},
      {"scale 0 is held at 0.001", BodyKind::Static, ShapeKind::Box, kCube, kUnitMin, kUnitMax,
       {0, 1, 1}, {ShapeType::Cuboid, {0.005f, 0.5f, 0.5f}, 0, 0}, {}},
      {"character box is bordered", BodyKind::Character, ShapeKind::Box, kCube, {-0.5f, -1, -0.5f},
       {0.5f, 1, 0.5f}, {1, 1, 1}, {ShapeType::BorderedCuboid, {0.375f, 0.875f, 0.375f}, 0.125f, 0}, {}},
      {"character capsule held to its height", BodyKind::Character, ShapeKind::Capsule, kCube,
       {-2, -0.1f, -2}, {2, 0.1f, 2}, {1, 1, 1}, {ShapeType::Capsule, {}, 0.1f, 0}, {}},
      {"character auto is a capsule", BodyKind::Character, ShapeKind::Auto, kCube, {-0.5f, -1, -0.5f},
       {0.5f, 1, 0.5f}, {1, 1, 1}, {ShapeType::Capsule, {}, 0.5f, 0.5f}, {}},
      {"character floor is 0.01", BodyKind::Character, ShapeKind::Sphere, kCube, kUnitMin, kUnitMax,
       {0.001f, 0.001f, 0.001f}, {ShapeType::Ball, {}, 0.01f, 0}, {}},
  };
  for (const Case& c : cases) {
    const EntityShapePlan plan = plan_entity_shape(c.body, c.shape, c.mesh, c.min, c.max, c.scale);
    ASSERT_TRUE(std::holds_alternative<PrimitiveShape>(plan.shape)) << c.what;
    const PrimitiveShape p = primitive(plan);
    EXPECT_EQ(p.type, c.expected.type) << c.what;
    expect_vec3_near(p.half_extents, c.expected.half_extents, c.what);
    EXPECT_NEAR(p.radius, c.expected.radius, 1e-6f) << c.what;
    EXPECT_NEAR(p.half_height, c.expected.half_height, 1e-6f) << c.what;
    expect_vec3_near(plan.translation, c.translation, c.what);
  }
}

TEST(ColliderShapes, MirroringIsIgnoredAndMeshesPickHullOrTriangles) {
  const EntityShapePlan a = plan_entity_shape(BodyKind::Static, ShapeKind::Box, kCube, kUnitMin, kUnitMax, {-2, 1, 1});
  const EntityShapePlan b = plan_entity_shape(BodyKind::Static, ShapeKind::Box, kCube, kUnitMin, kUnitMax, {2, 1, 1});
  EXPECT_EQ(primitive(a), primitive(b));

  struct Case {
    BodyKind body;
    ShapeKind shape;
    uint32_t mesh;
    bool mesh_shape, convex;
  };
  // Auto asks for a mesh shape when the mesh has no matching primitive, except for a character,
  // which gets a primitive. When a mesh shape is used, dynamic and character bodies get a convex
  // hull, static and kinematic ones their triangles.
  const Case cases[] = {
      {BodyKind::Dynamic, ShapeKind::Auto, kTorus, true, true},
      {BodyKind::Static, ShapeKind::Auto, kTorus, true, false},
      {BodyKind::Kinematic, ShapeKind::Auto, 9, true, false},
      {BodyKind::Dynamic, ShapeKind::Mesh, kCube, true, true},
      {BodyKind::Character, ShapeKind::Auto, kTorus, false, false},
      {BodyKind::Character, ShapeKind::Mesh, kTorus, true, true},
      {BodyKind::Static, ShapeKind::Auto, kCapsule, false, false},
  };
  for (const Case& c : cases) {
    const EntityShapePlan plan = plan_entity_shape(c.body, c.shape, c.mesh, kUnitMin, kUnitMax, {1, 1, 1});
    const auto* need = std::get_if<MeshShapeNeed>(&plan.shape);
    EXPECT_EQ(need != nullptr, c.mesh_shape) << int(c.body) << " " << c.mesh;
    if (need) {
      EXPECT_EQ(need->convex, c.convex);
    }
  }
}

TEST(ColliderShapes, BuiltShapesHaveTheirSizeAndVolume) {
  const SharedShape box = make_primitive_shape({ShapeType::Cuboid, {1, 2, 3}, 0, 0});
  Vec3 lo, hi;
  shape_bounds(*box, lo, hi);
  EXPECT_NEAR(hi.x, 1, 1e-5);
  EXPECT_NEAR(hi.z, 3, 1e-5);
  EXPECT_NEAR(shape_volume(*box), 48, 1e-9);
  const SharedShape bordered = make_primitive_shape({ShapeType::BorderedCuboid, {0.375f, 0.875f, 0.375f}, 0.125f, 0});
  shape_bounds(*bordered, lo, hi);
  EXPECT_NEAR(hi.x, 0.5, 1e-5) << "the border grows the inner box to its outer size";
  EXPECT_NEAR(hi.y, 1.0, 1e-5);
  // A dynamic body without a mass weighs its volume at density 1.
  PhysicsFixture f;
  const EntityId e = f.add(BodyKind::Dynamic, kCube, {0, 0, 0}, {2, 1, 1});
  f.sync();
  EXPECT_NEAR(*f.world.body_mass(f.entry(e).body), 2.0f, 1e-5f);
  // A mass set on the record takes effect at the next sync and replaces the one from volume.
  f.rec(e).mass = 7;
  f.sync();
  EXPECT_NEAR(*f.world.body_mass(f.entry(e).body), 7.0f, 1e-5f);
}

TEST(ColliderShapes, TorusGetsAHullWhenDynamicAndItsTrianglesWhenStatic) {
  PhysicsFixture f;
  const EntityId dyn = f.add(BodyKind::Dynamic, kTorus, {0, 0, 0});
  const EntityId fixed = f.add(BodyKind::Static, kTorus, {5, 0, 0});
  f.sync();
  EXPECT_EQ(shape_type(*f.world.collider_shape(f.entry(dyn).collider)), ShapeType::ConvexHull);
  EXPECT_EQ(shape_type(*f.world.collider_shape(f.entry(fixed).collider)), ShapeType::TriangleMesh);
  // The hull keeps the torus's outer size.
  const Aabb box = *f.world.collider_aabb(f.entry(dyn).collider);
  EXPECT_NEAR(box.max.x - box.min.x, 1.0f, 0.1f);
}

TEST(ColliderShapes, OneShapeServesEveryEntityWithTheSameMeshAndScale) {
  PhysicsFixture f;
  const EntityId a = f.add(BodyKind::Static, kTorus, {0, 0, 0}, {2, 2, 2});
  const EntityId b = f.add(BodyKind::Static, kTorus, {5, 0, 0}, {2, 2, 2});
  const EntityId c = f.add(BodyKind::Static, kTorus, {9, 0, 0}, {3, 2, 2});
  f.sync();
  EXPECT_EQ(f.world.collider_shape(f.entry(a).collider), f.world.collider_shape(f.entry(b).collider));
  EXPECT_NE(f.world.collider_shape(f.entry(a).collider), f.world.collider_shape(f.entry(c).collider));
  // All three are static and need the same triangles, so one mesh shape serves two scaled ones,
  // {2, 2, 2} and {3, 2, 2}.
  EXPECT_EQ(f.world.shape_caches.mesh.size(), 1u);
  EXPECT_EQ(f.world.shape_caches.scaled.size(), 2u);
}

TEST(ColliderShapes, The4097thDistinctScaleEmptiesTheScaledCache) {
  PhysicsFixture f;
  std::vector<EntityId> ids;
  // Scales run from 1 to 5.095 in steps of 0.001, all distinct, which fills the cache to its
  // limit; the later 9 matches none of them.
  for (int i = 0; i < 4096; ++i)
    ids.push_back(f.add(BodyKind::Static, kTorus, {float(i), 0, 0}, {1 + i * 0.001f, 1, 1}));
  f.sync();
  ASSERT_EQ(f.world.shape_caches.scaled.size(), 4096u);
  f.add(BodyKind::Static, kTorus, {-5, 0, 0}, {9, 1, 1});
  f.sync();
  EXPECT_EQ(f.world.shape_caches.scaled.size(), 1u) << "emptied whole, then the new one built";
  // The entities built before keep their shapes.
  EXPECT_NE(f.world.collider_shape(f.entry(ids[0]).collider), nullptr);
}

TEST(ColliderShapes, AMeshWithoutAShapeGivesNoBodyAndIsNotRetried) {
  PhysicsFixture f;
  Mesh tiny;
  tiny.vertices = {Vertex{{0, 0, 0}}, Vertex{{1, 0, 0}}, Vertex{{0, 1, 0}}};
  tiny.indices = {0, 1, 2};
  f.meshes.push_back(build_mesh_shape(tiny));
  const uint32_t id = static_cast<uint32_t>(f.meshes.size() - 1);
  const EntityId e = f.add(BodyKind::Static, id, {0, 0, 0}, {1, 1, 1}, ShapeKind::Mesh);
  f.sync();
  EXPECT_FALSE(f.world.entries.contains(e));
  // The cache key is the mesh asset's address with the hull flag, false here because a static body
  // uses triangles. The null entry stored under it records that the build was tried and gave
  // nothing.
  const MeshShapeKey key{f.meshes[id].get(), false};
  ASSERT_TRUE(f.world.shape_caches.mesh.contains(key));
  EXPECT_EQ(f.world.shape_caches.mesh.at(key).shape, nullptr) << "the failure is cached";
  f.sync();
  EXPECT_FALSE(f.world.entries.contains(e));
}

TEST(ColliderShapes, CachesForgetMeshesNothingElseHolds) {
  // Dynamic bodies get a hull; static and kinematic ones the triangle mesh,
  // which reads the asset in place.
  for (BodyKind body : {BodyKind::Dynamic, BodyKind::Static, BodyKind::Kinematic}) {
    PhysicsFixture f;
    Mesh box;
    // A closed tetrahedron: four corners, four faces. It has volume, so a hull can be built from
    // it as well as a triangle mesh.
    box.vertices = {Vertex{{0, 0, 0}}, Vertex{{1, 0, 0}}, Vertex{{0, 1, 0}}, Vertex{{0, 0, 1}}};
    box.indices = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};
    f.meshes.push_back(build_mesh_shape(box));
    const uint32_t id = static_cast<uint32_t>(f.meshes.size() - 1);
    const EntityId e = f.add(body, id, {0, 0, 0});
    f.sync();
    ASSERT_TRUE(f.world.entries.contains(e));
    EXPECT_EQ(f.world.shape_caches.mesh.size(), 1u);
    // While the mesh table holds the mesh, a sync that removes its entity keeps it.
    f.entities.swap_remove(e);
    f.sync();
    EXPECT_EQ(f.world.shape_caches.mesh.size(), 1u) << static_cast<int>(body);
    // The mesh table replaces the mesh: nothing holds the old one. (Pruning
    // follows a sync that removed something.)
    f.meshes[id] = build_mesh_shape(box);
    // The first replacement left one stale cache entry. This entity makes a second for the new
    // mesh; removing it and replacing the mesh again leaves both unheld, and the sync that sees
    // the removal must drop both.
    const EntityId other = f.add(body, id, {0, 0, 0});
    f.sync();
    f.entities.swap_remove(other);
    f.meshes[id] = build_mesh_shape(box);
    f.sync();
    EXPECT_TRUE(f.world.shape_caches.mesh.empty()) << static_cast<int>(body);
    EXPECT_TRUE(f.world.shape_caches.scaled.empty()) << static_cast<int>(body);
  }
}

TEST(ColliderShapes, AHeightGridCoversItsSpanCentredOnItsOrigin) {
  auto grid = std::make_shared<HeightGrid>();
  grid->samples = 2;
  grid->spacing = 10;
  // Two samples 10 apart span 10, so x and z run from -5 to 5. Heights are not centred: y runs
  // from 1 to 4 as given.
  grid->heights = {1, 2, 3, 4};
  const Result<SharedShape> shape = build_heightfield_collider(grid);
  ASSERT_TRUE(shape);
  Vec3 lo, hi;
  shape_bounds(**shape, lo, hi);
  EXPECT_NEAR(lo.x, -5, 1e-5);
  EXPECT_NEAR(hi.z, 5, 1e-5);
  EXPECT_NEAR(lo.y, 1, 1e-5);
  EXPECT_NEAR(hi.y, 4, 1e-5);

  auto bad = std::make_shared<HeightGrid>();
  bad->samples = 1;
  bad->heights = {0};
  EXPECT_FALSE(build_heightfield_collider(bad));
}

TEST(ColliderShapes, ARemovedHeightCellLetsThingsFallThrough) {
  PhysicsFixture f;
  auto grid = std::make_shared<HeightGrid>();
  // Five samples a side make four cells, 0 to 3, over a span of 8 from -4 to 4; index 4 is
  // therefore outside.
  grid->samples = 5;
  grid->spacing = 2;
  grid->heights.assign(25, 0);
  const SharedShape ground = *build_heightfield_collider(grid);
  BodyDesc tb;
  tb.user = kTerrainUserValue;
  const BodyHandle terrain = f.world.create_body(tb);
  ColliderDesc c;
  c.shape = ground;
  c.friction = 0.8f;
  c.user = kTerrainUserValue;
  ASSERT_TRUE(f.world.insert_collider(c, terrain));
  // Cell (0, 0) spans x and z from -4 to -2.
  ASSERT_TRUE(set_heightfield_cell_removed(ground, 0, 0, true));
  EXPECT_TRUE(heightfield_cell_removed(ground, 0, 0));
  EXPECT_FALSE(set_heightfield_cell_removed(ground, 4, 0, true)) << "outside the grid";
  const EntityId over_hole = f.add(BodyKind::Dynamic, 1, {-3, 1, -3}, {0.5f, 0.5f, 0.5f});
  const EntityId over_ground = f.add(BodyKind::Dynamic, 1, {1, 1, 1}, {0.5f, 0.5f, 0.5f});
  f.step(90);
  EXPECT_LT(f.rec(over_hole).position.y, -2.0f);
  // A body 0.5 high resting on ground at y = 0 has its centre at 0.25.
  EXPECT_NEAR(f.rec(over_ground).position.y, 0.25f, 0.05f);
}

}  // namespace
}  // namespace hv::engine
