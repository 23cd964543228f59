// The terrain at run time: the per-tick update and its build driver
// (results taken, grounding, edits followed, the camera placed once), the
// physics world's copy of the ground, the drawn tiles and the water.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/world_commands.h"
#include "engine/core/engine.h"
#include "engine/core/terrain_passes.h"
#include "engine/core/terrain_tick.h"
#include "engine/core/world_tick.h"
#include "engine/physics/detail_tiles.h"
#include "engine/physics/heightfield.h"
#include "engine/physics/world_queries.h"
#include "engine/core/view_scale.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/terrain_physics.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<HeightGrid> grid_of(uint32_t n, float spacing, float height) {
  auto g = std::make_shared<HeightGrid>();
  g->samples = n;
  g->spacing = spacing;
  g->heights.assign(size_t{n} * n, height);
  return g;
}

TerrainBuild built_land(std::shared_ptr<const HeightGrid> grid) {
  TerrainBuild b;
  b.heightfield = std::move(grid);
  return b;
}

class Runtime : public ::testing::Test {
 protected:
  // A described terrain whose build is under way, its result sent by the test.
  std::shared_ptr<Channel<TerrainBuildResult>> start_build(TerrainDesc desc) {
    auto results = std::make_shared<Channel<TerrainBuildResult>>();
    e.terrain.desc = desc;
    e.terrain.configured = true;
    e.terrain.building = true;
    e.terrain.build = PendingTerrainBuild{"key", Clock::now(), results};
    return results;
  }
  // Land built and taken in by one update.
  void ready(std::shared_ptr<const HeightGrid> grid, TerrainDesc desc = small_desc()) {
    start_build(desc)->send(built_land(std::move(grid)));
    update_terrain(e, false);
    ASSERT_TRUE(e.terrain.status.ready);
  }
  static TerrainDesc small_desc() {
    TerrainDesc d;
    d.size = 64;
    d.base = 2;
    d.view = 1000;
    d.tile = 64;
    return d;
  }
  Engine e;
};

TEST_F(Runtime, BuildResultsAreTakenWithoutWaiting) {
  auto results = start_build(small_desc());
  update_terrain(e, false);
  EXPECT_TRUE(e.terrain.status.building);
  EXPECT_FALSE(e.terrain.status.ready);
  EXPECT_TRUE(e.terrain.pending());
  results->send(fail("the heightmap is gone"));
  update_terrain(e, false);
  EXPECT_FALSE(e.terrain.status.building);
  EXPECT_FALSE(e.terrain.status.ready);
  EXPECT_FALSE(e.terrain.pending());
  ASSERT_EQ(e.recent_errors.size(), 1u);
  EXPECT_EQ(e.recent_errors[0], "terrain: the heightmap is gone");
}

TEST_F(Runtime, ABuilderThatEndsWithoutSendingIsReportedOnce) {
  start_build(small_desc())->close();
  update_terrain(e, false);
  update_terrain(e, false);
  EXPECT_EQ(e.recent_errors, (std::vector<std::string>{"terrain: builder stopped"}));
  EXPECT_FALSE(e.terrain.status.building);
}

TEST_F(Runtime, ABuiltTerrainGetsItsPhysicsGround) {
  ready(grid_of(65, 1, 3));
  const PhysicsWorld& w = e.physics;
  ASSERT_TRUE(w.terrain_body);
  ASSERT_TRUE(w.terrain_collider);
  EXPECT_EQ(w.terrain_generation, e.terrain.generation);
  EXPECT_TRUE(w.terrain_changed);
  EXPECT_EQ(w.terrain_base, 2.0f);
  EXPECT_EQ(w.terrain_height_range, (std::array<float, 2>{3, 3}));
  const auto pose = w.body_pose(*w.terrain_body);
  ASSERT_TRUE(pose);
  EXPECT_EQ(pose->first, (Vec3{0, 2, 0}));
  EXPECT_EQ(w.collider_user(*w.terrain_collider), kTerrainUserValue);
  EXPECT_NE(std::find(w.added_bodies.begin(), w.added_bodies.end(), *w.terrain_body), w.added_bodies.end());
  // The ray meets the exact ground, not the coarse collider.
  const std::optional<RayHit> hit = cast_ray(w, {1, 50, 1}, {0, -1, 0}, 100, std::nullopt, false);
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit->terrain);
  EXPECT_NEAR(hit->distance, 45, 1e-3);

  // New heights: the old body goes with its colliders, a new one comes.
  const BodyHandle old = *w.terrain_body;
  e.terrain.heights = grid_of(65, 1, 7);
  ++e.terrain.generation;
  update_terrain(e, false);
  EXPECT_FALSE(w.body_live(old));
  ASSERT_TRUE(w.terrain_body);
  EXPECT_EQ(w.terrain_height_range, (std::array<float, 2>{7, 7}));
  // Without heights there is no ground body at all.
  e.terrain.heights.reset();
  ++e.terrain.generation;
  update_terrain(e, false);
  EXPECT_FALSE(w.terrain_body);
  EXPECT_FALSE(w.terrain_heightfield);
}

TEST_F(Runtime, ADynamicBodyComesToRestOnTheGround) {
  ready(grid_of(65, 1, 3));
  EntityRecord box;
  box.position = {0, 12, 0};
  box.body = BodyKind::Dynamic;
  const EntityId id = e.entities.insert("box", box);
  e.seconds_per_tick = 1.0f / 60;
  for (int i = 0; i < 240; ++i) {
    update_terrain(e, false);
    e.physics.sync_and_step(e.entities, e.mesh_shapes);
    tick_world(e);
  }
  const EntityRecord* r = e.entities.get(id);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->position.y, 2 + 3 + 0.5f, 0.05f);  // base + ground + half the cube
}

TEST_F(Runtime, QueuedEntitiesStandOnTheLowestGroundUnderThem) {
  auto slope = grid_of(65, 1, 0);
  for (uint32_t z = 0; z < 65; ++z)
    for (uint32_t x = 0; x < 65; ++x) slope->heights[z * 65 + x] = static_cast<float>(x) * 0.5f;
  const uint32_t no_mesh = 100000;
  EntityRecord wide, bare, outside;
  wide.position = {0, 1, 0};
  wide.scale = {4, 1, 4};  // the cube's footprint: x from -2 to 2
  bare = wide;
  bare.mesh = no_mesh;
  outside.position = {40, 1, 0};
  const EntityId a = e.entities.insert("wide", wide);
  const EntityId b = e.entities.insert("bare", bare);
  const EntityId c = e.entities.insert("outside", outside);
  for (EntityId id : {a, b, c}) e.terrain.ground_when_built(id);
  e.terrain.ground_when_built(999);  // gone: skipped
  ready(slope);
  // Ground at x is (x + 32) * 0.5 above base 2.
  EXPECT_FLOAT_EQ(e.entities.get(a)->position.y, 1 + 2 + 15);
  EXPECT_FLOAT_EQ(e.entities.get(b)->position.y, 1 + 2 + 16);
  EXPECT_FLOAT_EQ(e.entities.get(c)->position.y, 1);
  EXPECT_TRUE(e.terrain.ground_queue.empty());
}

TEST_F(Runtime, TheCameraIsRaisedOnceOnTheFirstReadyTick) {
  e.camera.position = {0, -10, 0};
  ready(grid_of(65, 1, 3));
  EXPECT_FLOAT_EQ(e.camera.position.y, 2 + 3 + 1.7f);
  e.camera.position.y = -10;
  update_terrain(e, false);
  EXPECT_EQ(e.camera.position.y, -10.0f);
}

TEST_F(Runtime, ACameraAboveTheGroundOrOutsideStaysWhereItIs) {
  for (Vec3 at : {Vec3{0, 50, 0}, Vec3{100, -10, 0}}) {
    Engine fresh;
    std::swap(e, fresh);
    e.camera.position = at;
    ready(grid_of(65, 1, 3));
    EXPECT_EQ(e.camera.position, at);
  }
}

TEST_F(Runtime, HeightEditsAreFollowedAQuarterSecondAfterTheLast) {
  ready(grid_of(65, 1, 3));
  const uint64_t before = e.terrain.generation;
  e.terrain.pending_cells = CellRect{1, 1, 2, 2};
  e.terrain.last_height_edit = Clock::now();
  update_terrain(e, false);
  EXPECT_EQ(e.terrain.generation, before);
  EXPECT_TRUE(e.terrain.pending_cells);
  e.terrain.last_height_edit = Clock::now() - std::chrono::milliseconds(260);
  update_terrain(e, false);
  EXPECT_EQ(e.terrain.generation, before + 1);
  EXPECT_FALSE(e.terrain.pending_cells);
  EXPECT_EQ(e.physics.terrain_generation, before + 1);
}

TEST_F(Runtime, MessagesArePublishedInOrderAndTheRecentListKeepsFifty) {
  for (int i = 0; i < 60; ++i) e.terrain.messages.push_back("terrain: note " + std::to_string(i));
  update_terrain(e, false);
  EXPECT_TRUE(e.terrain.messages.empty());
  ASSERT_EQ(e.recent_errors.size(), 50u);
  EXPECT_EQ(e.recent_errors.front(), "terrain: note 10");
  EXPECT_EQ(e.recent_errors.back(), "terrain: note 59");
}

TEST_F(Runtime, TimingsAreMeasuredEveryTickAndTheWorstIsKept) {
  update_terrain(e, false);
  EXPECT_EQ(e.terrain.status.stream.at_s, 0.0f);  // no scene applied yet
  EXPECT_GE(e.terrain.status.stream.total_ms, e.terrain.status.stream.physics_ms);
  e.terrain.status.worst_stream.total_ms = 1e9f;
  e.terrain.build_started = Clock::now() - std::chrono::seconds(2);
  update_terrain(e, true);
  EXPECT_GE(e.terrain.status.stream.at_s, 2.0f);
  EXPECT_EQ(e.terrain.status.worst_stream.total_ms, 1e9f);
  EXPECT_FALSE(e.terrain.paused);
}

TEST_F(Runtime, TheStatusListsItsNineteenFieldsInOrder) {
  ready(grid_of(65, 1, 3));
  const json::Value s = terrain_status_json(e.terrain);
  std::vector<std::string> keys;
  for (const json::Member& m : s.members()) keys.emplace_back(m.name());
  EXPECT_EQ(keys, (std::vector<std::string>{"ready", "building", "build_ms", "tiles", "scattered", "rivers", "lakes",
                                            "instanced", "instanced_cells", "streamed_in", "streamed_out",
                                            "stream_pending", "detail_tiles", "detail_loading", "detail_skipped",
                                            "detail_mb", "detail_budget_mb", "stream", "worst_stream"}));
  std::vector<std::string> timing;
  for (const json::Member& m : s.find("stream")->members()) timing.emplace_back(m.name());
  EXPECT_EQ(timing, (std::vector<std::string>{"total_ms", "entities_ms", "tiles_ms", "scatter_ms", "physics_ms",
                                              "at_s"}));
  EXPECT_EQ(s.find("ready")->as_bool(), true);
  EXPECT_EQ(s.find("tiles")->as_double(), 1.0);
}

// ---- tiles ----

TEST_F(Runtime, TilesFollowTheCameraAndReuseTheirMeshes) {
  TerrainDesc d = small_desc();
  d.tile = 16;  // 64 m of land: levels 0 to 2
  e.camera.position = {-30, 10, -30};
  ready(grid_of(65, 1, 3), d);
  const size_t tiles = e.terrain.chunks.size();
  ASSERT_GT(tiles, 1u);
  EXPECT_EQ(e.terrain.status.tiles, tiles);
  for (const auto& [key, chunk] : e.terrain.chunks) {
    EXPECT_TRUE(made_by_terrain(e, chunk.entity));
    const EntityRecord* r = e.entities.get(chunk.entity);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mesh, chunk.mesh);
    EXPECT_EQ(r->position.y, 2.0f);
    EXPECT_EQ(r->roughness, 0.95f);
    EXPECT_EQ(r->material, 0u);
  }
  // Standing still selects nothing anew; a quarter tile is still standing.
  const size_t meshes = e.mesh_shapes.size();
  e.camera.position.x += 4;
  update_terrain(e, false);
  EXPECT_EQ(e.terrain.last_view->x, -30.0f);
  // Across the land: the new tiles take the old tiles' meshes.
  e.camera.position = {30, 10, 30};
  update_terrain(e, false);
  EXPECT_EQ(e.terrain.last_view->x, 30.0f);
  EXPECT_EQ(e.mesh_shapes.size(), meshes);
  EXPECT_FALSE(e.terrain.chunks_pending);
  // A dirty rectangle that only touches the corner tile's edge rebuilds it
  // (a new entity) into the slot it freed.
  const auto before = e.terrain.chunks;
  e.terrain.pending_rebuild = WorldRect{32, 32, 40, 40};
  update_terrain(e, false);
  size_t rebuilt = 0;
  for (const auto& [key, chunk] : e.terrain.chunks) {
    const auto old = before.find(key);
    if (old != before.end() && old->second.entity != chunk.entity) ++rebuilt;
  }
  EXPECT_GE(rebuilt, 1u);
  EXPECT_LT(rebuilt, before.size());
  EXPECT_EQ(e.mesh_shapes.size(), meshes);
}

TEST_F(Runtime, ASpentBudgetBuildsOneBatchATickNearestFirstAndKeepsTheOldTiles) {
  TerrainDesc d = small_desc();
  d.size = 256;
  d.tile = 16;  // 256 m of land: levels 0 to 4
  e.camera.position = {-120, 10, -120};
  ready(grid_of(257, 1, 3), d);
  const auto whole = e.terrain.chunks;
  ASSERT_GT(whole.size(), 8u);
  ASSERT_FALSE(e.terrain.chunks_pending);

  // Across the land with no time left: one tile per worker thread a tick,
  // the nearest first, while the tiles they replace stay in place.
  e.terrain_budget_ms = 0.0f;
  e.camera.position = {120, 10, 120};
  const size_t batch = static_cast<size_t>(std::max(global_pool().threads(), 1));
  auto new_tiles = [&] {
    std::vector<TileKey> keys;
    for (const auto& [key, chunk] : e.terrain.chunks)
      if (!whole.contains(key)) keys.push_back(key);
    return keys;
  };
  update_terrain(e, false);
  ASSERT_TRUE(e.terrain.chunks_pending);
  const std::vector<TileKey> first = new_tiles();
  ASSERT_EQ(first.size(), batch);
  const float side = 256.0f / static_cast<float>(1u << first[0].level);
  for (const TileKey& k : first) {
    // The corner under the camera is built before any tile farther off.
    const float cx = -128 + (static_cast<float>(k.x) + 0.5f) * side, cz = -128 + (static_cast<float>(k.z) + 0.5f) * side;
    EXPECT_LT(std::hypot(120 - cx, 120 - cz), 128.0f) << k.level << " " << k.x << " " << k.z;
  }
  // Every point of the land is still drawn by some tile.
  auto covered = [&](float x, float z) {
    for (const auto& [key, chunk] : e.terrain.chunks) {
      const float s = 256.0f / static_cast<float>(1u << key.level);
      const float x0 = -128 + static_cast<float>(key.x) * s, z0 = -128 + static_cast<float>(key.z) * s;
      if (x >= x0 && x <= x0 + s && z >= z0 && z <= z0 + s) return true;
    }
    return false;
  };
  for (float x = -120; x <= 120; x += 30)
    for (float z = -120; z <= 120; z += 30) EXPECT_TRUE(covered(x, z)) << x << " " << z;

  int ticks = 1;
  while (e.terrain.chunks_pending && ticks < 1000) {
    const size_t before = new_tiles().size();
    update_terrain(e, false);
    ++ticks;
    EXPECT_LE(new_tiles().size(), before + batch);
  }
  EXPECT_FALSE(e.terrain.chunks_pending);
  EXPECT_GT(ticks, 1);

  // Without a budget the same walk back is one pass.
  e.terrain_budget_ms.reset();
  e.camera.position = {-120, 10, -120};
  update_terrain(e, false);
  EXPECT_FALSE(e.terrain.chunks_pending);
  EXPECT_EQ(e.terrain.chunks.size(), whole.size());
}

TEST_F(Runtime, SmallLandIsOneTileAndAFarCameraSeesNone) {
  ready(grid_of(65, 1, 3));  // 64 m across, tiles of 64 m
  ASSERT_EQ(e.terrain.chunks.size(), 1u);
  EXPECT_EQ(e.terrain.chunks.begin()->first, (TileKey{0, 0, 0}));
  e.terrain.desc->view = 10;
  e.camera.position = {500, 10, 0};
  update_terrain(e, false);
  EXPECT_TRUE(e.terrain.chunks.empty());
  EXPECT_TRUE(e.terrain.owned_entities.empty());
}

// The view distance follows the quality tier's render scale once a device
// has published it.
TEST_F(Runtime, TheViewDistanceFollowsThePublishedRenderScale) {
  ready(grid_of(65, 1, 3));
  e.terrain.desc->view = 600;
  e.camera.position = {400, 10, 0};
  update_terrain(e, false);
  EXPECT_EQ(e.terrain.chunks.size(), 1u);
  publish_view_scale(0.5f);
  e.camera.position = {400, 11, 0};  // a new look, past the skip distance
  e.terrain.last_view.reset();
  update_terrain(e, false);
  const size_t at_half = e.terrain.chunks.size();
  publish_view_scale(1.0f);
  EXPECT_EQ(at_half, 0u);
}

TEST_F(Runtime, BadLayersAndMaterialsAreReported) {
  TerrainDesc d = small_desc();
  d.material = "nowhere";
  ready(grid_of(65, 1, 3), d);
  ASSERT_EQ(e.terrain.chunks.size(), 1u);
  ASSERT_EQ(e.recent_errors.size(), 1u);
  EXPECT_EQ(e.recent_errors[0].rfind("terrain material: ", 0), 0u) << e.recent_errors[0];

  Engine fresh;
  std::swap(e, fresh);
  d = small_desc();
  d.layers.push_back(LayerDesc{.color = std::string("not a colour")});
  ready(grid_of(65, 1, 3), d);
  EXPECT_TRUE(e.terrain.chunks.empty());
  EXPECT_TRUE(e.terrain.chunks_pending);
  update_terrain(e, false);
  ASSERT_EQ(e.recent_errors.size(), 2u);
  EXPECT_EQ(e.recent_errors[1].rfind("terrain layers: ", 0), 0u) << e.recent_errors[1];
}

// ---- water ----

TEST_F(Runtime, TheWaterPlaneSnapsTo64MetresAndIsWideEnough) {
  struct Case {
    float camera_x, view, size, want_x, want_scale;
  };
  for (const Case c : {Case{95, 500, 1000, 64, 40000}, Case{97, 500, 1000, 128, 40000},
                       Case{-95, 500, 30000, -64, 66000}}) {
    Engine fresh;
    std::swap(e, fresh);
    TerrainDesc d = small_desc();
    d.view = c.view;
    d.size = c.size;
    d.water = WaterDesc{.level = 4, .color = std::string("no such colour")};
    e.camera.position = {c.camera_x, 50, 0};
    ready(grid_of(65, 1, 3), d);
    ASSERT_TRUE(e.terrain.water_entity);
    const EntityRecord* r = e.entities.get(*e.terrain.water_entity);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->position, (Vec3{c.want_x, 4, 0}));
    EXPECT_EQ(r->scale, (Vec3{c.want_scale, 1, c.want_scale}));
    EXPECT_EQ(r->color, (Vec3{0.0122865f, 0.0761854f, 0.1247718f}));
    EXPECT_EQ(r->roughness, 0.06f);
    EXPECT_EQ(e.entities.name(*e.terrain.water_entity), "water");
    EXPECT_TRUE(e.recent_errors.empty());
  }
  // A removed plane comes back.
  e.entities.swap_remove(*e.terrain.water_entity);
  update_terrain(e, false);
  EXPECT_TRUE(e.entities.get(*e.terrain.water_entity));
}

TEST(WaterMeshes, ALakeIsADiscOf64Triangles) {
  const Mesh m = lake_mesh({.x = 10, .z = -5, .radius = 8, .level = 1});
  ASSERT_EQ(m.vertices.size(), 65u);
  ASSERT_EQ(m.indices.size(), 64u * 3);
  EXPECT_EQ(m.vertices[0].position, (Vec3{10, 1, -5}));
  EXPECT_EQ(m.vertices[0].uv, (Vec2{2, 2}));
  EXPECT_EQ((std::vector<uint32_t>(m.indices.begin(), m.indices.begin() + 3)), (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ((std::vector<uint32_t>(m.indices.end() - 3, m.indices.end())), (std::vector<uint32_t>{0, 1, 64}));
}

TEST(WaterMeshes, RiverTrianglesAllTurnLikeTheLake) {
  RiverWater river;
  river.points = {{0, 1, 0}, {10, 1, 0}, {10, 1, 10}};
  river.reach = 2;
  const Mesh m = river_mesh(river);
  ASSERT_EQ(m.vertices.size(), 6u);
  ASSERT_EQ(m.indices.size(), 12u);
  EXPECT_EQ(m.vertices[0].position, (Vec3{0, 1, -2}));
  EXPECT_EQ(m.vertices[1].position, (Vec3{0, 1, 2}));
  EXPECT_EQ(m.vertices[5].uv, (Vec2{1, 5}));
  const Mesh lake = lake_mesh({.radius = 1});
  auto turn = [](const Mesh& mesh, size_t t) {
    const Vec3 a = mesh.vertices[mesh.indices[t]].position, b = mesh.vertices[mesh.indices[t + 1]].position,
               c = mesh.vertices[mesh.indices[t + 2]].position;
    return (c.x - a.x) * (b.z - a.z) - (c.z - a.z) * (b.x - a.x);
  };
  ASSERT_GT(turn(lake, 0), 0);
  for (size_t t = 0; t < m.indices.size(); t += 3) EXPECT_GE(turn(m, t), 0) << t;
  // One point: its two vertices, no triangles.
  river.points.resize(1);
  EXPECT_EQ(river_mesh(river).vertices.size(), 2u);
  EXPECT_TRUE(river_mesh(river).indices.empty());
}

TEST_F(Runtime, RiversAndLakesAreRebuiltIntoTheirOldMeshSlots) {
  auto water = std::make_shared<WaterFeatures>();
  RiverWater river;
  river.points = {{0, 1, 0}, {5, 1, 0}};
  river.reach = 1;
  water->rivers = {river, river, river};
  water->lakes = {LakeWater{.radius = 3}};
  ready(grid_of(65, 1, 3));
  e.terrain.water = water;
  ++e.terrain.generation;
  update_terrain(e, false);
  EXPECT_EQ(e.terrain.status.rivers, 3u);
  EXPECT_EQ(e.terrain.status.lakes, 1u);
  ASSERT_EQ(e.terrain.water_entities.size(), 4u);
  EXPECT_EQ(e.entities.name(e.terrain.water_entities[0]), "river");
  EXPECT_EQ(e.entities.name(e.terrain.water_entities[3]), "lake");
  EXPECT_EQ(e.entities.get(e.terrain.water_entities[0])->position, (Vec3{0, 2, 0}));
  const std::vector<uint32_t> slots = e.terrain.water_mesh_slots;
  const size_t meshes = e.mesh_shapes.size();
  water->rivers.resize(1);
  water->lakes.clear();
  ++e.terrain.generation;
  update_terrain(e, false);
  ASSERT_EQ(e.terrain.water_entities.size(), 1u);
  EXPECT_EQ(e.entities.get(e.terrain.water_entities[0])->mesh, slots[0]);
  EXPECT_EQ(e.terrain.water_mesh_slots, slots);
  EXPECT_EQ(e.mesh_shapes.size(), meshes);
  EXPECT_EQ(e.terrain.owned_entities.size(), e.terrain.chunks.size() + 1);
}


// ---- detail colliders ----

// A coarse grid of 17 samples 10 m apart and a detail grid of 33 samples
// 5 m apart in 2 x 2 tiles of 17; tile (0, 0) loaded at height 1.
std::shared_ptr<const DetailTiles> one_detail_tile() {
  auto d = std::make_shared<DetailTiles>();
  d->samples = 33;
  d->spacing = 5;
  d->tiles_per_side = 2;
  d->tile_step = 16;
  d->tile_side = 17;
  d->lowest = -1;
  d->highest = 4;
  auto grid = std::make_shared<const HeightGrid>(HeightGrid{17, std::vector<float>(17 * 17, 1.0f), 5});
  d->loaded[0] = std::make_shared<const DetailTile>(DetailTile{grid, *build_heightfield_collider(grid)});
  return d;
}

TEST_F(Runtime, DetailTilesGetCollidersAndTheCoarseCellsUnderThemGo) {
  ready(grid_of(17, 10, 0));
  PhysicsWorld& w = e.physics;
  e.terrain.detail.snapshot = one_detail_tile();
  w.terrain_regions.clear();
  update_terrain(e, false);
  ASSERT_EQ(w.detail_colliders.size(), 1u);
  const ColliderHandle c = w.detail_colliders.begin()->second;
  EXPECT_EQ(w.collider_user(c), kTerrainUserValue);
  EXPECT_EQ(w.terrain_detail, e.terrain.detail.snapshot);
  EXPECT_EQ(w.terrain_height_range, (std::array<float, 2>{-1, 4}));
  ASSERT_EQ(w.terrain_regions.size(), 1u);
  EXPECT_EQ(w.terrain_regions[0], (Aabb{{-80, 1, -80}, {0, 6, 0}}));
  const SharedShape coarse = w.collider_shape(*w.terrain_collider);
  // Cells wholly over the loaded tile are holes; the next column keeps its
  // triangles, its far corner lying in the tile that is not loaded.
  EXPECT_TRUE(heightfield_cell_removed(coarse, 0, 0));
  EXPECT_TRUE(heightfield_cell_removed(coarse, 7, 7));
  EXPECT_FALSE(heightfield_cell_removed(coarse, 8, 7));
  EXPECT_FALSE(heightfield_cell_removed(coarse, 7, 8));
  // The ray steps over the detail heights.
  const std::optional<RayHit> hit = cast_ray(w, {-40, 50, -40}, {0, -1, 0}, 100, std::nullopt, false);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 2 + 1, 1e-3);

  // New heights: a new body, and the tile's collider is back at once.
  ++e.terrain.generation;
  update_terrain(e, false);
  EXPECT_EQ(w.detail_colliders.size(), 1u);
  EXPECT_TRUE(heightfield_cell_removed(w.collider_shape(*w.terrain_collider), 3, 3));

  // Detail off: its collider goes and every cell under it comes back.
  e.terrain.detail.snapshot.reset();
  update_terrain(e, false);
  EXPECT_TRUE(w.detail_colliders.empty());
  EXPECT_FALSE(w.terrain_detail);
  EXPECT_FALSE(heightfield_cell_removed(w.collider_shape(*w.terrain_collider), 3, 3));
}

TEST(GroundQueries, GridDetailAndNormals) {
  HeightGrid g{3, std::vector<float>(9, 0.0f), 1};
  g.heights[4] = 9;
  EXPECT_EQ(sample_height(g, 0, 0), 9.0f);
  EXPECT_EQ(sample_height(g, 0.5f, 0), 4.5f);
  EXPECT_EQ(sample_height(g, 10, 10), 0.0f);
  const auto d = one_detail_tile();
  // On the shared edge of the loaded and the missing tile (x = 0) the
  // loaded one answers; just past it not all four points are loaded.
  EXPECT_EQ(d->sample_index(16, 3), 1.0f);
  EXPECT_EQ(d->sample(-0.5f, -40), 1.0f);
  EXPECT_FALSE(d->sample(0, -40));  // needs point 17, in the missing tile
  EXPECT_EQ(ground_local_height(g, d.get(), -0.5f, -0.5f), 1.0f);
  EXPECT_TRUE(d->tile_at(-40, -40));
  EXPECT_FALSE(d->tile_at(40, -40));
  EXPECT_FALSE(d->tile_at(-81, -40));
  const HeightGrid flat{5, std::vector<float>(25, 2.0f), 1};
  EXPECT_EQ(ground_normal(flat, 0, 0), (Vec3{0, 1, 0}));
}

// Two by two tiles of 17 samples 5 m apart, none loaded yet.
DetailTiles two_by_two_tiles() {
  DetailTiles d;
  d.samples = 33;
  d.spacing = 5;
  d.tiles_per_side = 2;
  d.tile_step = 16;
  d.tile_side = 17;
  return d;
}

// A 17 by 17 tile grid all at height `h`.
std::shared_ptr<const HeightGrid> flat_tile_heights(float h) {
  return std::make_shared<const HeightGrid>(HeightGrid{17, std::vector<float>(17 * 17, h), 5});
}

// Each tile loaded at a height of its own, so the answer tells which tile
// gave it.
TEST(GroundQueries, ADetailCellComesFromATileThatHoldsAllFourCorners) {
  struct Case {
    std::vector<std::pair<uint64_t, float>> loaded;
    float x, z;
    std::optional<float> height;
  };
  const Case cases[] = {
      {{{0, 1}}, -40, -40, 1},                                // inside the loaded tile
      {{{0, 1}}, 40, -40, std::nullopt},                      // inside a missing one
      {{{0, 1}}, 2, -40, std::nullopt},                       // the far column is in the missing tile
      {{{1, 2}}, 2, -40, 2},                                  // the loaded tile's first column
      {{{1, 2}}, -3, -40, std::nullopt},                      // the near column is in the missing tile
      {{{0, 1}, {1, 2}}, -3, -40, 1},                         // the shared edge from the cell's own tile
      {{{0, 1}, {1, 2}}, 2, -40, 2},
      {{{3, 4}}, 2, 2, 4},                                    // the first corner of the diagonal tile
      {{{2, 3}}, -40, 2, 3},                                  // the first row of the tile below
      {{{2, 3}}, -40, -3, std::nullopt},
      {{{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 80, 80, 4},          // the land's far corner
      {{{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 81, 0, std::nullopt},  // past the land
  };
  for (const Case& c : cases) {
    DetailTiles d = two_by_two_tiles();
    for (const auto& [key, height] : c.loaded)
      d.loaded[key] = std::make_shared<const DetailTile>(DetailTile{flat_tile_heights(height), nullptr});
    EXPECT_EQ(d.sample(c.x, c.z), c.height) << c.x << ", " << c.z << " with " << c.loaded.size() << " tiles";
  }
}

// One reader kept over many points, as a tile mesh keeps it, answers each
// point as a fresh look-up does, whichever tile the point before it was in:
// a loaded tile, a missing one, or one listed without heights.
TEST(GroundQueries, AReaderKeptAcrossTilesAnswersAsFreshLookUps) {
  DetailTiles d = two_by_two_tiles();
  d.loaded[0] = std::make_shared<const DetailTile>(DetailTile{flat_tile_heights(1), nullptr});
  d.loaded[1] = std::make_shared<const DetailTile>(DetailTile{nullptr, nullptr});
  d.loaded[3] = std::make_shared<const DetailTile>(DetailTile{flat_tile_heights(4), nullptr});
  const std::pair<float, float> walk[] = {{-40, -40}, {40, -40}, {-40, 40}, {-40, -40}, {40, 40}, {2, -40},
                                          {-3, -40},  {40, 40}, {2, 2},     {-40, 40},  {-3, 2}, {81, 0},
                                          {-40, -40}, {0, 0},   {40, -40},  {80, 80},   {-2, -2}};
  DetailReader reader(&d);
  for (const auto& [x, z] : walk) {
    EXPECT_EQ(reader.sample(x, z), d.sample(x, z)) << x << ", " << z;
    EXPECT_EQ(reader.tile_at(x, z), d.tile_at(x, z)) << x << ", " << z;
  }
  EXPECT_TRUE(reader.tile_at(40, -40));  // listed without heights, still covering its square
  EXPECT_FALSE(reader.sample(40, -40));
  EXPECT_FALSE(reader.tile_at(-40, 40));
  EXPECT_EQ(reader.sample(40, 40), 4.0f);
}

TEST_F(Runtime, AColliderInFrontOfTheGroundWins) {
  ready(grid_of(65, 1, 0));
  EntityRecord slab;
  slab.position = {0, 2, 0};  // its top at 2.5, the ground at 2
  slab.scale = {4, 1, 4};
  slab.body = BodyKind::Static;
  const EntityId id = e.entities.insert("slab", slab);
  e.physics.sync_and_step(e.entities, e.mesh_shapes);
  std::optional<RayHit> hit = cast_ray(e.physics, {0, 10, 0}, {0, -1, 0}, 100, std::nullopt, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entity, id);
  EXPECT_FALSE(hit->terrain);
  // With the slab left out the ground is met.
  hit = cast_ray(e.physics, {0, 10, 0}, {0, -1, 0}, 100, id, false);
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit->terrain);
  EXPECT_NEAR(hit->distance, 8, 1e-3);
}

}  // namespace
}  // namespace hv::engine
