/*
 * Builds engines without a window and checks their starting values, mesh registration, error
 * reporting and moves. A mesh id is an index shared by the name table and the collision shapes,
 * and the built-in shapes take 0 to 13, so the first registered mesh gets 14. Registering a mesh
 * updates names and shapes at once and puts the geometry in mesh_uploads, which the tests read to
 * see what is waiting. Reported errors go to stderr, a short recent list and the event log, each
 * with its own limit. The last tests move whole engines and check that contents travel while each
 * engine keeps its own parts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/engine/audio_engine.h"
#include "engine/anim/anim_state.h"
#include "engine/anim/model_playback.h"
#include "engine/anim/motion.h"
#include "engine/core/engine.h"
#include "engine/mesh/builtin_meshes.h"
#include "engine/net/net_session.h"
#include "engine/terrain/terrain.h"

namespace hv::engine {
namespace {

// A right triangle in the z = 0 plane. Its size shows up as vertices[1].position.x and as the x
// and y of bounds_max, which is how the tests tell one version of a mesh from another.
Mesh triangle_mesh(float size = 1) {
  Mesh m;
  m.vertices = {{{0, 0, 0}}, {{size, 0, 0}}, {{0, size, 0}}};
  m.indices = {0, 1, 2};
  return m;
}

TEST(Engine, StartsWithTheInitialValues) {
  Engine e;
  EXPECT_EQ(e.tick, 0u);
  EXPECT_EQ(e.time, 0.0f);
  // The step stays 0 until someone sets it, so code that divides by it must set it first.
  EXPECT_EQ(e.seconds_per_tick, 0.0f);
  EXPECT_EQ(e.time_scale, 1.0f);
  EXPECT_EQ(e.project_root, ".");
  EXPECT_EQ(e.screenshots_dir, "screenshots");
  EXPECT_TRUE(e.entities.empty());
  EXPECT_EQ(e.entities.last_id(), 0u);
  EXPECT_TRUE(e.recent_errors.empty());
  EXPECT_EQ(e.event_log.capacity, 10000u);
  // Numbering starts at 1, so no record carries the sequence number 0.
  EXPECT_EQ(e.event_log.next_seq, 1u);
  EXPECT_EQ(e.audio.status, "no window");
  EXPECT_FALSE(e.audio.device_open);
  EXPECT_FALSE(e.terrain.configured);
  EXPECT_FALSE(e.terrain.pending());
  EXPECT_EQ(e.language.current, "en");
  EXPECT_EQ(e.language.default_code, "en");
  // texts is reached through a pointer, which must already point to an empty table in a new
  // engine.
  EXPECT_TRUE(e.language.texts->empty());
  EXPECT_EQ(e.input.action_map.actions.size(), 6u);
  EXPECT_EQ(e.input.action_map.axes.size(), 4u);
  EXPECT_TRUE(e.ui.open.empty());
  EXPECT_TRUE(e.ui.values.is_object() && e.ui.values.empty());
  EXPECT_TRUE(e.mesh_uploads.empty());
  EXPECT_TRUE(e.assets.material_updates.empty());

  EXPECT_EQ(e.camera.position, (Vec3{0, 2, 8}));
  EXPECT_EQ(e.camera.yaw, 0.0f);
  // Camera angles are in radians: -0.15 is about 8.6 degrees downwards and 1.0471976 is 60
  // degrees.
  EXPECT_EQ(e.camera.pitch, -0.15f);
  EXPECT_EQ(e.camera.fov, 1.0471976f);
  EXPECT_EQ(e.camera.speed, 6.0f);
  EXPECT_TRUE(e.camera.fly);
  EXPECT_FALSE(e.camera.walk);
  EXPECT_FALSE(e.camera.mouse_lock);
  EXPECT_EQ(e.camera.near_distance, 0.05f);
  EXPECT_EQ(e.camera.far_distance, 120.0f);

  EXPECT_EQ(e.sky.hour, 12.0f);
  EXPECT_EQ(e.sky.day_minutes, 24.0f);
  EXPECT_EQ(e.sky.latitude, 45.0f);
  EXPECT_EQ(e.sky.day_of_year, 80u);
  EXPECT_FALSE(e.sky.enabled);
  EXPECT_EQ(e.sky.weather, "clear");
  EXPECT_FALSE(e.sky.paused);
}

TEST(Engine, EnvironmentStartsWithTheDefaultLighting) {
  // The environment is copied out, so it outlives the temporary engine.
  const Environment env = Engine().lighting.environment;
  // The direction is stored with length 1. The numbers written here have a length of about 0.942,
  // so they must be normalized before comparing.
  const Vec3 sun = normalize({0.45f, 0.75f, 0.35f});
  EXPECT_NEAR(env.light_direction.x, sun.x, 1e-6);
  EXPECT_NEAR(env.light_direction.y, sun.y, 1e-6);
  EXPECT_NEAR(env.light_direction.z, sun.z, 1e-6);
  EXPECT_EQ(env.light_color, (Vec3{1, 0.94f, 0.86f}));
  EXPECT_EQ(env.light_intensity, 3.2f);
  EXPECT_EQ(env.sky_top, (Vec3{0.16f, 0.32f, 0.72f}));
  EXPECT_EQ(env.sky_horizon, (Vec3{0.62f, 0.72f, 0.86f}));
  EXPECT_EQ(env.ground, (Vec3{0.26f, 0.22f, 0.18f}));
  EXPECT_EQ(env.ambient, 0.55f);
  EXPECT_EQ(env.fog, 0.0025f);
  EXPECT_EQ(env.fog_height, 0.0f);
  EXPECT_EQ(env.fog_falloff, 0.0f);
  EXPECT_FALSE(env.fog_color);
  EXPECT_EQ(env.fog_sun, 0.0f);
  EXPECT_EQ(env.exposure, 1.0f);
  EXPECT_TRUE(env.shadows);
  EXPECT_EQ(env.shadow_distance, 60.0f);
  EXPECT_EQ(env.light_shadows, 8u);
  EXPECT_EQ(env.light_shadow_size, 512u);
  EXPECT_EQ(env.bloom, 0.05f);
  EXPECT_EQ(env.lod_pixels, 1.0f);
  EXPECT_EQ(env.gi, 1.0f);
  EXPECT_EQ(env.wind_direction, 0.0f);
  EXPECT_EQ(env.wind_speed, 0.0f);
  EXPECT_FALSE(env.sky_active);
}

TEST(Engine, HoldsTheFourteenBuiltInMeshesInOrder) {
  Engine e;
  // Names and shapes are separate lists tied together by index; if their sizes or order drifted
  // apart, an id would name one mesh and collide as another.
  ASSERT_EQ(e.mesh_shapes.size(), kBuiltinMeshCount);
  ASSERT_EQ(e.asset_names.meshes.names.size(), kBuiltinMeshCount);
  const char* expected[] = {"cube", "sphere", "plane", "cylinder", "cone", "torus", "capsule",
                            "wedge", "pyramid", "frustum", "dome", "tube", "arch", "stairs"};
  const auto meshes = builtin_meshes();
  for (size_t i = 0; i < kBuiltinMeshCount; ++i) {
    EXPECT_EQ(e.asset_names.meshes.names[i], expected[i]);
    EXPECT_EQ(e.asset_names.find_mesh(expected[i]), i);
    EXPECT_EQ(e.mesh_shapes[i]->positions.size(), meshes[i].vertices.size()) << expected[i];
    // Shapes group indices in threes, so a cube with 36 indices would have 12 triangles.
    EXPECT_EQ(e.mesh_shapes[i]->triangles.size() * 3, meshes[i].indices.size()) << expected[i];
  }
  // "mesh" names a material and not a shape. It is material 0, the one an entity has when none is
  // given, and it takes its colours from the mesh.
  EXPECT_FALSE(e.asset_names.find_mesh("mesh"));
  EXPECT_EQ(e.asset_names.resolve_material("mesh"), 0u);
  ASSERT_EQ(e.assets.materials.size(), 1u);
  EXPECT_EQ(e.assets.materials[0].mesh_colors, 1);
}

TEST(Engine, RegisterMeshRefusesBuiltInNamesAndEmptyMeshes) {
  Engine e;
  auto r = e.register_mesh("cube", triangle_mesh());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "\"cube\" is a built-in shape; pick another name");

  // The quote inside the name is escaped in the message, so the end of the name stays clear.
  r = e.register_mesh("rock\"1", Mesh{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "mesh \"rock\\\"1\" has no triangles");

  // Neither failure changed anything.
  EXPECT_EQ(e.mesh_shapes.size(), kBuiltinMeshCount);
  EXPECT_TRUE(e.mesh_uploads.empty());
  EXPECT_FALSE(e.asset_names.find_mesh("rock\"1"));
  // Names match exactly: another letter case is a free name.
  EXPECT_EQ(e.register_mesh("Cube", triangle_mesh()), 14u);
}

TEST(Engine, RegisteringANameAgainReplacesItsGeometryInPlace) {
  Engine e;
  auto first = e.register_mesh("rock", triangle_mesh(1));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 14u);
  // This second handle keeps the first shape alive. Registering the name again must put a new
  // shape in the slot, not edit the shared one, or current holders would see it change.
  auto old_shape = e.mesh_shapes[14];
  EXPECT_EQ(e.register_mesh("tree", triangle_mesh(3)), 15u);

  auto again = e.register_mesh("rock", triangle_mesh(2));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 14u);
  EXPECT_EQ(e.mesh_shapes.size(), 16u);
  EXPECT_EQ(e.mesh_shapes[14]->bounds_max, (Vec3{2, 2, 0}));
  // A holder of the old shape keeps it whole.
  EXPECT_EQ(old_shape->bounds_max, (Vec3{1, 1, 0}));

  // The queue keeps the order of the calls: rock added, tree added, rock replaced. The waiting add
  // is not merged with the replacement.
  ASSERT_EQ(e.mesh_uploads.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<MeshAdd>(e.mesh_uploads[0]));
  EXPECT_TRUE(std::holds_alternative<MeshAdd>(e.mesh_uploads[1]));
  const auto& replace = std::get<MeshReplace>(e.mesh_uploads[2]);
  EXPECT_EQ(replace.id, 14u);
  EXPECT_EQ(replace.mesh.vertices[1].position.x, 2.0f);
}

TEST(Engine, OnlyTheLatestReplacementOfAnIdWaits) {
  Engine e;
  // Unlike register_mesh, this call works by id and accepts built-in ones.
  e.replace_mesh(7, triangle_mesh(1));
  e.replace_mesh(8, triangle_mesh(5));
  e.replace_mesh(7, triangle_mesh(2));
  // The third call overwrites the waiting entry for id 7 where it stands, so the queue is 7 with
  // size 2, then 8. Only the newest geometry is left to upload.
  ASSERT_EQ(e.mesh_uploads.size(), 2u);
  const auto& first = std::get<MeshReplace>(e.mesh_uploads[0]);
  EXPECT_EQ(first.id, 7u);
  EXPECT_EQ(first.mesh.vertices[1].position.x, 2.0f);
  EXPECT_EQ(std::get<MeshReplace>(e.mesh_uploads[1]).id, 8u);
  // Replacing never touches the collision shapes.
  EXPECT_EQ(e.mesh_shapes[7]->positions.size(), builtin_meshes()[7].vertices.size());
}

TEST(Engine, AddMeshTakesTheNextId) {
  Engine e;
  // Meshes without a name draw from the same ids as named ones, and each adds a collision shape:
  // 14 + 2 = 16.
  EXPECT_EQ(e.add_mesh(triangle_mesh()), 14u);
  EXPECT_EQ(e.add_mesh(triangle_mesh()), 15u);
  EXPECT_EQ(e.mesh_shapes.size(), 16u);
}

TEST(Engine, ReportErrorKeepsTheLastFiftyAndLogsEachOne) {
  Engine e;
  e.tick = 7;
  ::testing::internal::CaptureStderr();
  // One report more than the recent list holds, so exactly the first must fall out.
  for (int i = 1; i <= 51; ++i) e.report_error("Network: failure " + std::to_string(i));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // The newline in the search text matters: without it "failure 1" would also match "failure 10".
  EXPECT_NE(printed.find("Network: failure 1\n"), std::string::npos);
  EXPECT_NE(printed.find("Network: failure 51\n"), std::string::npos);

  ASSERT_EQ(e.recent_errors.size(), 50u);
  EXPECT_EQ(e.recent_errors.front(), "Network: failure 2");
  EXPECT_EQ(e.recent_errors.back(), "Network: failure 51");

  // The event log has a far larger capacity, so it still holds all 51, stamped with the tick set
  // above.
  ASSERT_EQ(e.event_log.ring.size(), 51u);
  const EventRecord& last = e.event_log.ring.back();
  EXPECT_EQ(last.seq, 51u);
  EXPECT_EQ(last.tick, 7u);
  EXPECT_EQ(std::get<ErrorEvent>(last.event).message, "Network: failure 51");
}

TEST(EngineEventLog, DropsTheOldestWhenFull) {
  EngineEventLog log;
  log.capacity = 3;
  // The five records get numbers 1 to 5. With room for three, 1 and 2 are dropped and 3 to 5
  // remain; numbers are not reused, so a reader can notice the gap.
  for (int i = 0; i < 5; ++i) log.push(ErrorEvent{std::to_string(i)}, 0);
  ASSERT_EQ(log.ring.size(), 3u);
  EXPECT_EQ(log.ring.front().seq, 3u);
  EXPECT_EQ(log.ring.back().seq, 5u);
  EXPECT_EQ(log.next_seq, 6u);
}

TEST(MeshShape, GroupsIndicesIntoWholeTrianglesAndBoundsThePositions) {
  Mesh m;
  m.vertices = {{{-1, 2, 3}}, {{4, -5, 6}}, {{0, 0, -7}}};
  // Seven indices make two triangles, and the one left over is dropped.
  m.indices = {0, 1, 2, 2, 1, 0, 1};
  auto shape = build_mesh_shape(m);
  EXPECT_EQ(shape->triangles.size(), 2u);
  // Each axis is taken by itself: -1, -5 and -7 come from three different vertices.
  EXPECT_EQ(shape->bounds_min, (Vec3{-1, -5, -7}));
  EXPECT_EQ(shape->bounds_max, (Vec3{4, 2, 6}));

  // Without positions both corners are zero, not the extreme start values a search for minimum and
  // maximum often begins with.
  auto empty = build_mesh_shape(Mesh{});
  EXPECT_EQ(empty->bounds_min, Vec3{});
  EXPECT_EQ(empty->bounds_max, Vec3{});
}

TEST(Engine, MovesWithItsWorld) {
  Engine a;
  a.entities.insert("x", {});
  Engine b = std::move(a);
  EXPECT_EQ(b.entities.size(), 1u);
  EXPECT_EQ(b.physics.body_count(), 0u);
}

// The parts that live apart from the Engine go with a move as its fields
// do, and each Engine's references keep naming parts of its own.
TEST(Engine, MovesThePartsThatLiveApart) {
  // Writes a recognisable number into seven separate parts. It adds a clip without clearing
  // earlier ones, and marked() expects exactly one, so an engine is marked once.
  const auto mark = [](Engine& e, uint64_t n) {
    e.terrain.generation = n;
    e.audio.next_voice = n;
    e.sound_attachments = {{n, n}};
    e.anim.errors = {std::to_string(n)};
    e.motion.clips[std::to_string(n)] = nullptr;
    e.playback.free_slots = {static_cast<uint32_t>(n)};
    e.net.server_limits.max_peers = n;
  };
  const auto marked = [](const Engine& e, uint64_t n) {
    return e.terrain.generation == n && e.audio.next_voice == n &&
           e.sound_attachments == std::vector<audio::SoundAttachment>{{n, n}} &&
           e.anim.errors == std::vector<std::string>{std::to_string(n)} && e.motion.clips.size() == 1 &&
           e.motion.clips.contains(std::to_string(n)) && e.playback.free_slots == std::vector<uint32_t>{uint32_t(n)} &&
           e.net.server_limits.max_peers == n;
  };
  // Addresses, not contents: they show whether an engine still uses its own parts after a move.
  const auto parts = [](const Engine& e) {
    return std::vector<const void*>{&e.terrain, &e.audio, &e.sound_attachments, &e.anim,
                                    &e.motion,  &e.playback, &e.net};
  };
  // True when the two lists share no address.
  const auto apart = [](const std::vector<const void*>& x, const std::vector<const void*>& y) {
    for (const void* p : x)
      if (std::find(y.begin(), y.end(), p) != y.end()) return false;
    return true;
  };

  Engine a;
  mark(a, 7);
  Engine b = std::move(a);
  EXPECT_TRUE(marked(b, 7));
  // The moved-from engine must still have parts of its own, distinct from those of b.
  EXPECT_TRUE(apart(parts(a), parts(b)));

  Engine c;
  // Taken before the assignment. Contents must move into the parts c already has, so that
  // references into c remain valid.
  const std::vector<const void*> own = parts(c);
  c = std::move(b);
  EXPECT_TRUE(marked(c, 7));
  EXPECT_EQ(parts(c), own);
  EXPECT_TRUE(apart(parts(b), parts(c)));

  Engine d;
  mark(d, 9);
  // The swap goes through a temporary, by one move construction and two move assignments, so both
  // kinds of move are tested together.
  std::swap(c, d);
  EXPECT_TRUE(marked(c, 9));
  EXPECT_TRUE(marked(d, 7));
  EXPECT_EQ(parts(c), own);
}

}  // namespace
}  // namespace hv::engine
