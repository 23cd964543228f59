// Scatter and points streamed around the camera by the terrain driver, the
// cells cleared under changed ground, the instanced batches handed to the
// frame, and the parking of the scene's far entities.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/terrain_scatter.h"
#include "engine/core/terrain_tick.h"
#include "engine/physics/heightfield.h"
#include "engine/physics/pose_math.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/tests/sim_fixture.h"
#include "engine/world/entity_desc.h"

namespace hv::engine {
namespace {

using Clock = std::chrono::steady_clock;

// A grid of n samples a side, one metre apart, spans n - 1 metres, so 1025 samples cover the 1024
// m that scatter_land asks for.
std::shared_ptr<HeightGrid> flat_land(uint32_t n, float height = 0) {
  auto g = std::make_shared<HeightGrid>();
  g->samples = n;
  g->spacing = 1;
  g->heights.assign(size_t{n} * n, height);
  return g;
}

// The size has to agree with the grid that build_land supplies by default. Rules keep their order
// here, and a rule's position in the list is the index in its CellKey.
TerrainDesc scatter_land(std::vector<ScatterDesc> rules) {
  TerrainDesc d;
  d.size = 1024;
  d.view = 200;
  d.tile = 256;
  d.scatter = std::move(rules);
  return d;
}

ScatterDesc rule_of(float density, float radius) {
  ScatterDesc r;
  r.density = density;
  r.radius = radius;
  return r;
}

// Land built and taken in by one update, the camera standing at (x, z).
void build_land(Engine& e, TerrainDesc desc, float x, float z, TerrainBuild build = {}) {
  // The finished build is put in the channel before the update runs, so one call to update_terrain
  // both takes it in and fills the first cells; no worker thread is involved. The ASSERT at the
  // end leaves only this helper, so a calling test carries on after a failure here.
  auto results = std::make_shared<Channel<TerrainBuildResult>>();
  e.terrain.desc = desc;
  e.terrain.configured = true;
  e.terrain.building = true;
  e.terrain.build = PendingTerrainBuild{"key", Clock::now(), results};
  // A caller may pass a build that carries only points layers; it still gets flat land under them.
  if (!build.heightfield) build.heightfield = flat_land(1025);
  results->send(std::move(build));
  e.camera.position = {x, 100, z};
  update_terrain(e, false);
  ASSERT_TRUE(e.terrain.status.ready);
}

// Height stays as build_land set it. Exactly one update runs, so a fill that needs several ticks
// is not finished when this returns.
void move_camera(Engine& e, float x, float z) {
  e.camera.position.x = x;
  e.camera.position.z = z;
  update_terrain(e, false);
}

// Counted from the cells themselves, as an independent check on the running total in
// status.scattered.
size_t entities_of(const std::map<CellKey, std::vector<EntityId>>& cells) {
  size_t n = 0;
  for (const auto& [key, ids] : cells) n += ids.size();
  return n;
}

TEST(TerrainScatterStream, FillsNearCellsOnceKeepsThemWhileTheCameraStaysAndDropsFarOnes) {
  Engine e;
  build_land(e, scatter_land({rule_of(0.5f, 40)}), 16, 16);
  Terrain& t = e.terrain;
  ASSERT_FALSE(t.scatter_cells.empty());
  for (const auto& [key, ids] : t.scatter_cells) {
    // Cells are 32 m wide and cell (0, 0) has its centre at (16, 16). A cell is wanted when its
    // centre lies within the layer's radius plus 16 m, here 40 + 16 = 56.
    EXPECT_LE(cell_centre_distance(key.x, key.z, 16, 16), 56.0f);
    for (EntityId id : ids) {
      EXPECT_TRUE(t.owned_entities.contains(id));
      EXPECT_TRUE(e.entities.get(id));
    }
  }
  EXPECT_EQ(t.status.scattered, entities_of(t.scatter_cells));
  EXPECT_TRUE(t.scatter_cells.contains(CellKey{0, 0, 0}));
  // The centre of this cell is (-16, 48), 32 m off on both axes and so about 45 m away, inside the
  // 56 m.
  EXPECT_TRUE(t.scatter_cells.contains(CellKey{0, -1, 1}));
  EXPECT_FALSE(t.scatter_cells.contains(CellKey{0, 2, 0})) << "centre 64 m away, beyond 16 + 40";

  // Moving inside the cell does no work at all.
  const auto before = t.scatter_cells;
  // An unchanged last id shows that no entity was even inserted and removed again, which comparing
  // the maps alone would not prove.
  const EntityId last = e.entities.last_id();
  move_camera(e, 30, 2);
  EXPECT_EQ(t.scatter_cells, before);
  EXPECT_EQ(e.entities.last_id(), last);

  // Far away, every old cell goes with its entities.
  move_camera(e, 300, 300);
  // The walk uses the copy taken earlier, because the live map no longer holds these keys.
  for (const auto& [key, ids] : before) {
    EXPECT_FALSE(t.scatter_cells.contains(key));
    for (EntityId id : ids) {
      EXPECT_FALSE(e.entities.get(id));
      EXPECT_FALSE(t.owned_entities.contains(id));
    }
  }
  // 300 / 32 is 9.375, so the camera now stands in cell 9 on both axes.
  EXPECT_TRUE(t.scatter_cells.contains(CellKey{0, 9, 9}));
  EXPECT_EQ(t.status.scattered, entities_of(t.scatter_cells));
}

// With radius 0 the limit is 16 m from the cell's centre. From (20, 12) the centre (16, 16) is
// under 6 m away and the cell fills; from (1, 1) it is about 21 m away, so even the cell the
// camera stands in stays empty.
TEST(TerrainScatterStream, ALayerOfRadiusZeroStillFillsTheCameraCellNearItsCentre) {
  Engine near, off;
  build_land(near, scatter_land({rule_of(1, 0)}), 20, 12);
  EXPECT_EQ(near.terrain.scatter_cells.size(), 1u);
  EXPECT_TRUE(near.terrain.scatter_cells.contains(CellKey{0, 0, 0}));
  build_land(off, scatter_land({rule_of(1, 0)}), 1, 1);
  EXPECT_TRUE(off.terrain.scatter_cells.empty()) << "the centre is 21 m away";
}

TEST(TerrainScatterStream, ManyCopiesComeAboutFiveHundredATickNearestCellsFirst) {
  Engine e;
  build_land(e, scatter_land({rule_of(5, 100)}), 16, 16);
  Terrain& t = e.terrain;
  const size_t first = t.status.scattered;
  EXPECT_GE(first, kScatterEntitiesPerTick);
  // The per-tick figure is where filling stops, not a hard ceiling: the count may pass it, but by
  // less than this margin.
  EXPECT_LT(first, kScatterEntitiesPerTick + 64 * 53);
  // scatter_cell holds a value only once the fill around the camera is complete. While it is
  // empty, the next update goes on filling even though the camera has not moved.
  EXPECT_FALSE(t.scatter_cell) << "cells are left for the next tick";
  float filled_far = 0;
  for (const auto& [key, ids] : t.scatter_cells)
    filled_far = std::max(filled_far, cell_centre_distance(key.x, key.z, 16, 16));
  // Reach is 100 + 16 = 116 m. A cell 4 columns away is already 128 m off, so -5 to 5 covers every
  // wanted cell.
  for (int cz = -5; cz <= 5; ++cz)
    for (int cx = -5; cx <= 5; ++cx) {
      const float d = cell_centre_distance(cx, cz, 16, 16);
      if (d <= 116 && !t.scatter_cells.contains(CellKey{0, cx, cz})) {
        // A cell still missing may be as far as the farthest filled one, since equal distances
        // have no fixed order, but not nearer.
        EXPECT_GE(d, filled_far);
      }
    }
  // Starts at 1 because build_land has already run one update. The cap of 20 keeps a fill that
  // doesn't finish from hanging the test.
  int ticks = 1;
  while (!t.scatter_cell && ticks < 20) {
    update_terrain(e, false);
    ++ticks;
  }
  EXPECT_GT(ticks, 2);
  EXPECT_TRUE(t.scatter_cell);
  size_t wanted = 0;
  for (int cz = -5; cz <= 5; ++cz)
    for (int cx = -5; cx <= 5; ++cx) wanted += cell_centre_distance(cx, cz, 16, 16) <= 116;
  // With a single layer there is one key per cell, so the map's size can be compared directly with
  // the number of cells in reach.
  EXPECT_EQ(t.scatter_cells.size(), wanted);
  EXPECT_EQ(t.status.scattered, entities_of(t.scatter_cells));
}

TEST(TerrainScatterStream, ALayerWhoseEntityFailsIsReportedOnceAndTheOthersGoOn) {
  Engine e;
  ScatterDesc broken = rule_of(1, 40);
  broken.entity.mesh = "no_such_mesh";
  build_land(e, scatter_land({broken, rule_of(1, 40)}), 16, 16);
  // Going to cell (2, 0) and back makes the driver fill cells twice more, which gives the broken
  // layer fresh chances to be reported again.
  move_camera(e, 80, 16);
  move_camera(e, 16, 16);
  std::vector<std::string> reports;
  for (const std::string& m : e.recent_errors)
    if (m.starts_with("terrain scatter[")) reports.push_back(m);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].starts_with("terrain scatter[0]: ")) << reports[0];
  EXPECT_TRUE(e.terrain.failed_layers.contains(0));
  // The index is the rule's place in the list: layer 0 failed, so only keys of layer 1 may remain.
  for (const auto& [key, ids] : e.terrain.scatter_cells) EXPECT_EQ(key.index, 1u);
  EXPECT_FALSE(e.terrain.scatter_cells.empty());
}

TEST(TerrainScatterStream, InstancedLayersMakeSortedSharedBatchesThatReachTheFrame) {
  // The full fixture is used instead of a bare Engine because the batches are followed through
  // fill_render_frame into the mailbox.
  testing::SimFixture f;
  Engine& e = f.sim.engine;
  ScatterDesc spheres = rule_of(2, 40);
  spheres.instanced = true;
  spheres.fade = std::array<float, 2>{20, 40};
  spheres.entity.mesh = "sphere";
  spheres.entity.color = std::string("#ff0000");
  ScatterDesc cubes = rule_of(1, 40);
  cubes.instanced = true;
  // Taken before the land exists, so that the growth afterwards can be matched against the terrain
  // chunks alone. One entity per copy would show up as a surplus.
  const size_t entities_before_land = e.entities.size();
  build_land(e, scatter_land({spheres, cubes}), 16, 16);
  Terrain& t = e.terrain;
  ASSERT_FALSE(t.instanced_cells.empty());
  EXPECT_TRUE(t.scatter_cells.empty());
  EXPECT_EQ(e.entities.size() - entities_before_land, t.chunks.size()) << "no entity per copy";
  ASSERT_EQ(t.instanced_batches.size(), t.instanced_cells.size());
  // Ordering by mesh, then material, puts batches that share both next to each other.
  EXPECT_TRUE(std::is_sorted(t.instanced_batches.begin(), t.instanced_batches.end(), [](const auto& a, const auto& b) {
    return std::pair(a->mesh, a->material) < std::pair(b->mesh, b->material);
  }));
  // In a sorted list, different meshes at the two ends show that both layers contributed.
  EXPECT_NE(t.instanced_batches.front()->mesh, t.instanced_batches.back()->mesh);
  size_t copies = 0;
  for (const auto& [key, batch] : t.instanced_cells) {
    copies += batch->instances.size();
    // The centre and radius must enclose every copy's position, or a test of the batch as a whole
    // could miss some of its copies.
    for (const ScatterInstance& i : batch->instances)
      EXPECT_LE(length(Vec3{i.x, i.y, i.z} - batch->center), batch->radius);
    if (key.index == 0) {
      EXPECT_EQ(batch->fade_start, 20);
      EXPECT_EQ(batch->max_distance, 40);
      EXPECT_GT(batch->color.x, 0.9f);
      EXPECT_LT(batch->color.y, 0.1f);
    } else {
      // The cubes rule sets neither fade nor mesh: a maximum distance of 0 stands for no limit
      // given, and mesh 0 is what an entity without a mesh name gets.
      EXPECT_EQ(batch->max_distance, 0);
      EXPECT_EQ(batch->mesh, 0u);
    }
  }
  EXPECT_EQ(t.status.instanced, copies);
  EXPECT_EQ(t.status.instanced_cells, t.instanced_cells.size());
  EXPECT_EQ(t.status.scattered, 0u);

  fill_render_frame(f.sim);
  std::unique_ptr<RenderFrame> frame = f.sim.mailbox->take_latest();
  ASSERT_TRUE(frame);
  // The elements are compared as pointers, so the frame must share the driver's batches and not
  // hold equal copies of them.
  EXPECT_EQ(frame->scatter, t.instanced_batches);

  // Far away the old batches go and the list stays sorted.
  const auto old = t.instanced_batches;
  // The copied list keeps the old batches alive during the move, so a new batch cannot reuse an
  // old address and be mistaken for it in the search below.
  move_camera(e, 400, 16);
  for (const auto& batch : old)
    EXPECT_EQ(std::find(t.instanced_batches.begin(), t.instanced_batches.end(), batch), t.instanced_batches.end());
  EXPECT_EQ(t.instanced_batches.size(), t.instanced_cells.size());
  EXPECT_TRUE(std::is_sorted(t.instanced_batches.begin(), t.instanced_batches.end(), [](const auto& a, const auto& b) {
    return std::pair(a->mesh, a->material) < std::pair(b->mesh, b->material);
  }));
}

TEST(TerrainScatterStream, ClearingARectangleOnACellEdgeClearsBothSidesAndTheNextTickRefills) {
  Engine e;
  ScatterDesc drawn = rule_of(1, 60);
  drawn.instanced = true;
  build_land(e, scatter_land({rule_of(1, 60), drawn}), 16, 16);
  Terrain& t = e.terrain;
  ASSERT_TRUE(t.scatter_cells.contains(CellKey{0, 0, 0}));
  ASSERT_TRUE(t.scatter_cells.contains(CellKey{0, 1, 0}));
  ASSERT_TRUE(t.instanced_cells.contains(CellKey{1, 1, 0}));
  // Both id lists are copied, since the clearing erases map entries and a reference into them
  // would dangle.
  const std::vector<EntityId> gone = t.scatter_cells.at(CellKey{0, 1, 0});
  const std::vector<EntityId> kept = t.scatter_cells.at(CellKey{0, -1, 0});
  // A rectangle of no area at (32, 0) still touches cells 0 and 1 in x and cells -1 and 0 in z.
  // Edges count as touched on both sides, because ground changed on a border affects copies in
  // either cell.
  refresh_terrain_cells(t, e, {32, 0, 32, 0});  // the corner point of four cells
  for (const CellKey& k : {CellKey{0, 0, 0}, CellKey{0, 1, 0}, CellKey{0, 0, -1}, CellKey{0, 1, -1}}) {
    EXPECT_FALSE(t.scatter_cells.contains(k));
    EXPECT_FALSE(t.instanced_cells.contains(CellKey{1, k.x, k.z}));
  }
  EXPECT_EQ(t.scatter_cells.at(CellKey{0, -1, 0}), kept);
  EXPECT_EQ(t.instanced_batches.size(), t.instanced_cells.size());
  for (EntityId id : gone) EXPECT_FALSE(e.entities.get(id));
  // Both markers are reset along with the cells. Otherwise the next update would see the camera in
  // the same cell and leave the cleared ones empty.
  EXPECT_FALSE(t.scatter_cell);
  EXPECT_FALSE(t.points_cell);
  update_terrain(e, false);
  EXPECT_TRUE(t.scatter_cells.contains(CellKey{0, 1, 0}));
  EXPECT_TRUE(t.instanced_cells.contains(CellKey{1, 1, 0}));
  // Only the counts can be compared, as the refilled copies are new entities with new ids.
  EXPECT_EQ(t.scatter_cells.at(CellKey{0, 1, 0}).size(), gone.size()) << "the same placement again";
}

TEST(TerrainScatterStream, ABrushEditRestingAQuarterSecondReplacesTheCopiesOverIt) {
  Engine e;
  build_land(e, scatter_land({rule_of(1, 60)}), 16, 16);
  Terrain& t = e.terrain;
  const std::vector<EntityId> over = t.scatter_cells.at(CellKey{0, 0, 0});
  // Cell (-2, 0) covers x from -64 to -32, well clear of the edit, yet its centre is 64 m away and
  // so within 60 + 16.
  const std::vector<EntityId> aside = t.scatter_cells.at(CellKey{0, -2, 0});
  // Samples 520..530 are world 8..18, one sample more on each side 7..19.
  t.pending_cells = CellRect{520, 520, 530, 530};
  // Dating the edit a second back makes it count as rested without the test having to sleep.
  t.last_height_edit = Clock::now() - std::chrono::seconds(1);
  update_terrain(e, false);
  EXPECT_NE(t.scatter_cells.at(CellKey{0, 0, 0}), over) << "placed again under new ids";
  EXPECT_EQ(t.scatter_cells.at(CellKey{0, -2, 0}), aside);
}

TEST(TerrainScatterStream, PointsPlaceTheirSpeciesAndReportAMissingOneOnce) {
  Engine e;
  TerrainDesc desc = scatter_land({});
  desc.base = 10;
  PointsDesc entry;
  entry.file = "trees.csv";
  entry.radius = 40;
  entry.sink = 0.5f;
  entry.species["oak"] = EntityDesc{};
  entry.species["oak"].scale = std::array<float, 3>{1, 3, 1};
  desc.points.push_back(entry);
  PointsLayer set;
  set.species = {"oak", "fern"};
  // The last number of each instance is an index into the set's species: 0 is oak, 1 is fern. The
  // cells below list indices into this array, and the third instance belongs to cell 6 because 200
  // / 32 is 6.25.
  set.instances = {{5, 1, 6, std::numbers::pi_v<float> / 2, 2, 0}, {7, 1, 7, 0, 1, 1}, {200, 1, 200, 0, 1, 0}};
  set.cells[PointCell{0, 0}] = {0, 1};
  set.cells[PointCell{6, 6}] = {2};
  TerrainBuild build;
  build.points_layers.push_back(set);
  build_land(e, desc, 16, 16, std::move(build));
  Terrain& t = e.terrain;
  ASSERT_EQ(t.point_cells.size(), 1u);
  const std::vector<EntityId> ids = t.point_cells.at(CellKey{0, 0, 0});
  ASSERT_EQ(ids.size(), 1u) << "the fern has no entity";
  const EntityRecord* oak = e.entities.get(ids[0]);
  ASSERT_TRUE(oak);
  EXPECT_EQ(oak->position, (Vec3{5, 10.5f, 6}));
  // The species' scale (1, 3, 1) times the instance's own factor 2.
  EXPECT_EQ(oak->scale, (Vec3{2, 6, 2}));
  const Vec3 forward = rotate(oak->rotation, {1, 0, 0});
  // A quarter turn about the vertical axis carries +x to -z.
  EXPECT_NEAR(forward.z, -1, 1e-6);
  EXPECT_EQ(t.status.scattered, 1u);
  move_camera(e, 200, 200);
  EXPECT_FALSE(e.entities.get(ids[0]));
  EXPECT_TRUE(t.point_cells.contains(CellKey{0, 6, 6}));
  // Returning fills cell (0, 0) again and meets the fern a second time, yet the message must still
  // appear once.
  move_camera(e, 16, 16);
  const std::string missing = "terrain points[0] (trees.csv): species fern has no entity in species";
  EXPECT_EQ(std::count(e.recent_errors.begin(), e.recent_errors.end(), missing), 1);
}

// Parking one entity: the rule of distances, by state.
TEST(EntityParking, StepsByTable) {
  // Entities leave beyond 1.1 times the radius and come back below the radius itself. Between 100
  // and 110 each keeps its present state, so a camera hovering near the limit doesn't make it flip
  // back and forth.
  struct Case {
    const char* what;
    bool in_world;
    float distance;
    bool moves;
  };
  const float radius = 100;
  const std::vector<Case> cases = {
      {"in, nearer than 1.1 radius", true, 109, false},
      {"in, at 1.1 radius", true, 110, false},
      {"in, beyond 1.1 radius", true, 111, true},
      {"parked, at the radius", false, 100, false},
      {"parked, between radius and 1.1 radius", false, 105, false},
      {"parked, below the radius", false, 99, true},
  };
  for (const Case& c : cases) {
    EntityTable table;
    EntityRecord r;
    // Height must not count: at 110 m with 5 m of height the true distance would be about 110.1,
    // past the limit, yet that case expects no move.
    r.position = {c.distance, 5, 0};
    // The first field, released, is true while the entity is in the table and false while it is
    // parked. A parked one has id 0 here.
    StreamedEntity s{c.in_world, 0, r, "rock"};
    if (c.in_world) s.id = table.insert("rock", r);
    const EntityId before = s.id;
    StreamWork work{Clock::now(), 0, StreamBudget{}};
    uint32_t deferred = 0;
    // The result says whether the entry is still worth keeping, not whether it moved; the move
    // shows in released and in work.moves.
    EXPECT_TRUE(s.step(table, 0, 0, radius, work, deferred)) << c.what;
    EXPECT_EQ(s.released != c.in_world, c.moves) << c.what;
    EXPECT_EQ(work.moves, c.moves ? 1u : 0u) << c.what;
    EXPECT_EQ(deferred, 0u);
    EXPECT_EQ(table.size(), s.released ? 1u : 0u) << c.what;
    if (c.moves && s.released) {
      EXPECT_GT(s.id, before) << "a new id on return";
      EXPECT_EQ(table.name(s.id), "rock");
      EXPECT_EQ(table.get(s.id)->position, r.position);
    }
  }
}

TEST(EntityParking, ParkingKeepsChangesAndForgetsAVanishedEntity) {
  EntityTable table;
  EntityRecord r;
  StreamedEntity s{true, table.insert("crate", r), r, "crate"};
  // The changes go to the table, not to the record held by s. The step has to judge distance by
  // the live position and copy the live state back before removing the entity.
  table.get_mut(s.id)->position = {500, 1, 0};
  table.get_mut(s.id)->color = {1, 0, 0};
  StreamWork work{Clock::now(), 0, StreamBudget{}};
  uint32_t deferred = 0;
  ASSERT_TRUE(s.step(table, 0, 0, 100, work, deferred));
  EXPECT_FALSE(s.released);
  EXPECT_EQ(s.record.color, (Vec3{1, 0, 0})) << "the change made in the world is kept";
  EXPECT_TRUE(table.empty());
  StreamedEntity gone{true, table.insert("x", r), r, "x"};
  table.swap_remove(gone.id);
  // An entity removed by someone else makes step return false, so it is neither parked nor brought
  // back later.
  EXPECT_FALSE(gone.step(table, 0, 0, 100, work, deferred));
}

TEST(EntityParking, APassEveryQuarterSecondWithinItsBudgetAndNothingWhenPaused) {
  Engine e;  // no terrain: streaming works all the same
  e.seconds_per_tick = 0.1f;
  Terrain& t = e.terrain;
  // Parking starts beyond 11 m, so all ten entities, at 100 to 109 m from the origin, are due to
  // leave.
  t.streaming_radius = 10;
  t.stream_budget = {1, 1, 0};
  for (int i = 0; i < 10; ++i) {
    EntityRecord r;
    r.position = {100.0f + static_cast<float>(i), 0, 0};
    t.stream_entity(e.entities.insert("far", r), r, "far");
  }
  // Paused ticks leave everything as it is.
  update_terrain(e, true);
  EXPECT_EQ(e.entities.size(), 10u);
  EXPECT_EQ(t.stream_timer, 0);
  // One move a pass; the rest wait and the pass comes again next tick.
  for (uint32_t pass = 1; pass <= 10; ++pass) {
    update_terrain(e, false);
    EXPECT_EQ(t.status.streamed_out, pass);
    EXPECT_EQ(t.status.streamed_in, 10 - pass);
    EXPECT_EQ(t.status.stream_pending, 10 - pass);
    EXPECT_EQ(e.entities.size(), 10 - pass);
  }
  EXPECT_EQ(t.stream_timer, 0.25f);
  // The camera comes near: after a quarter second of ticks they return.
  e.camera.position = {104, 0, 0};
  // Ticks of 0.1 s take the timer from 0.25 to 0.15 and 0.05, and the third runs it out. All ten
  // entities are then within 5 m, but the budget lets one back and leaves nine pending.
  update_terrain(e, false);
  update_terrain(e, false);
  EXPECT_EQ(e.entities.size(), 0u) << "the timer has not run out";
  update_terrain(e, false);
  EXPECT_EQ(e.entities.size(), 1u);
  EXPECT_EQ(t.status.stream_pending, 9u);
}

}  // namespace
}  // namespace hv::engine
