// The world-service globals through real scripts on a lent world: the sky's
// clock and weather, event lists, particles, physics, terrain and lighting,
// assets, navigation queries and stat events, joints and ragdolls.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_physics.h"
#include "engine/core/imported_models.h"
#include "engine/particles/emitter_def.h"
#include "engine/physics/heightfield.h"
#include "engine/sky/sky_light.h"
#include "engine/terrain/terrain_edit.h"
#include "engine/tests/anim_fixture.h"
#include "play/files/ragdoll_file.h"
#include "script_api_fixture.h"

namespace hv::play {
namespace {

TEST_F(ScriptApiTest, SkyClockAndWeather) {
  engine.sky.defs["storm"] = engine::WeatherDef{};
  run_cases(*this, {
      {"set_time()", "error: expected a number, got nil"},
      {"set_time('6')", "error: expected a number, got string"},
      {"set_time(24.5)", "error: set_time: time must be 0 to 24 hours, not 24.5"},
      {"set_time(-1)", "error: set_time: time must be 0 to 24 hours, not -1"},
      {"set_time(0/0)", "error: set_time: time must be 0 to 24 hours, not NaN"},
      {"set_time_speed(0)", "error: set_time_speed: day_minutes must be more than 0, not 0"},
      {"set_time_speed(-5)", "error: set_time_speed: day_minutes must be more than 0, not -5"},
      {"set_time_speed(1/0)", "error: set_time_speed: day_minutes must be more than 0, not inf"},
      {"set_weather('fog', 1)", "error: set_weather: no weather \"fog\"; weather: clear, storm"},
      {"set_weather('storm', 1/0)", "error: set_weather: seconds must be a number"},
      {"set_weather('storm')", "error: expected a number, got nil"},
  });
  EXPECT_FALSE(engine.sky.enabled) << "refused calls change nothing";
  EXPECT_EQ(engine.sky.hour, 12.0f);
  EXPECT_EQ(engine.sky.weather, "clear");
  run_cases(*this, {
      {"set_time(24) return time_of_day()", "0"},
      {"set_time(23.5) return time_of_day()", "23.5"},
      {"set_time_speed(0.5)", "nil"},
  });
  EXPECT_TRUE(engine.sky.enabled);
  EXPECT_EQ(engine.sky.day_minutes, 0.5f);
  engine.sky.enabled = false;
  engine.sky.paused = true;
  EXPECT_EQ(run("pause_time()"), "nil");
  EXPECT_FALSE(engine.sky.paused);
  EXPECT_TRUE(engine.sky.enabled);
  EXPECT_EQ(run("pause_time(1)"), "nil");
  EXPECT_TRUE(engine.sky.paused);

  // Half-way through a blend.
  engine.sky.target = "storm";
  engine.sky.elapsed = 5;
  engine.sky.seconds = 10;
  EXPECT_EQ(run("local w = weather() return w.name .. ' ' .. w.target .. ' ' .. w.progress"), "clear storm 0.5");
  // A jump ends at once, its event in the same call.
  EXPECT_EQ(run("set_weather('storm', 0) local w = weather() local e = sky_events() "
                "return w.name .. ' ' .. w.target .. ' ' .. w.progress .. ' ' .. e[#e].kind .. ' ' .. e[#e].weather"),
            "storm storm 1 weather_end storm");
}

TEST_F(ScriptApiTest, NightStartsSixDegreesBelowTheHorizon) {
  // The first hours of the evening with the sun 5 and 7 degrees down.
  auto hour_below = [&](float degrees) {
    const float y = -std::sin(degrees * 0.017453292f);
    for (float h = 12; h < 24; h += 0.001f)
      if (engine::sun_and_moon(h, engine.sky.latitude, engine.sky.day_of_year).sun.y < y) return h;
    return -1.0f;
  };
  const float five = hour_below(5), seven = hour_below(7);
  ASSERT_GT(five, 0);
  ASSERT_GT(seven, five);
  EXPECT_EQ(run("set_time(" + std::to_string(five) + ") return tostring(is_night())"), "false");
  EXPECT_EQ(run("set_time(" + std::to_string(seven) + ") return tostring(is_night())"), "true");
  EXPECT_EQ(run("set_time(12) local s = sun_direction() return tostring(s.y > 0) .. ' ' .. fixed(length(s), 3)"),
            "true 1.000");
  EXPECT_EQ(run("local m = moon_phase() return tostring(m >= 0 and m <= 1) .. ' ' .. fixed(length(moon_direction()), 3)"),
            "true 1.000");
}

TEST_F(ScriptApiTest, EventListsAreCopiedAndNeverDrained) {
  engine.tick_events.sky = {{6u, ""}, {std::nullopt, "storm"}};
  engine.tick_events.anim = {{999, "step", "walk"}, {998, "detached", ""}};
  engine.tick_events.ai = {{997, "idle", "chase", "sees"}};
  engine.tick_events.nav = {{996, true}, {995, false}};
  engine.tick_events.stat = {{994, "hp", engine::kStatMax}, {994, "burn", engine::kStatExpired}};
  run_cases(*this, {
      {"local a, b = sky_events(), sky_events() "
       "return #a .. #b .. ' ' .. a[1].kind .. a[1].hour .. ' ' .. a[2].kind .. ' ' .. a[2].weather .. ' ' .. "
       "tostring(a == b)",
       "22 hour6 weather_end storm false"},
      {"local a = anim_events() "
       "return a[1].entity.id .. a[1].event .. a[1].clip .. ' ' .. a[2].event .. '[' .. a[2].clip .. ']'",
       "999stepwalk detached[]"},
      {"local a = ai_events()[1] return a.entity.id .. ' ' .. a.from .. ' ' .. a.to .. ' ' .. a.reason",
       "997 idle chase sees"},
      {"local n = nav_events() return #nav_events() .. ' ' .. n[1].entity.id .. n[1].kind .. ' ' .. n[2].kind",
       "2 996arrived unreachable"},
      {"local s = stat_events() "
       "return s[1].stat .. ' ' .. s[1].kind .. ' ' .. tostring(s[1].effect) .. ' ' .. s[2].effect .. ' ' .. "
       "s[2].kind .. ' ' .. tostring(s[2].stat) .. ' ' .. #stat_events()",
       "hp max nil burn expired nil 2"},
  });
  engine.tick_events = {};
  EXPECT_EQ(run("return #sky_events() + #anim_events() + #ai_events() + #nav_events() + #stat_events()"), "0");
}

TEST_F(ScriptApiTest, EmitStartsAOneShotAndDropsItSilentlyAtTheCap) {
  auto smoke = std::make_shared<engine::EmitterDef>();
  smoke->burst = 3;
  engine.particles.defs["smoke"] = smoke;
  run_cases(*this, {
      {"emit('smoke')", "error: expected a vec3, got nil"},
      {"emit('fog', vec3(0, 0, 0))", "error: emit: no particle emitter \"fog\"; emitters: smoke"},
      {"emit('smoke', vec3(1, 2, 3))", "nil"},
  });
  ASSERT_EQ(engine.particles.emitters.size(), 1u);
  EXPECT_FALSE(engine.particles.emitters[0].attached);
  EXPECT_EQ(engine.particles.emitters[0].position, (engine::Vec3{1, 2, 3}));
  engine.particles.emitters.resize(engine::kMostEmitters, engine.particles.emitters[0]);
  const uint64_t dropped = engine.particles.dropped;
  EXPECT_EQ(run("emit('smoke', vec3(0, 0, 0))"), "nil");
  EXPECT_EQ(engine.particles.emitters.size(), engine::kMostEmitters);
  EXPECT_GT(engine.particles.dropped, dropped);
  engine.particles.live = 17;
  EXPECT_EQ(run("return particles_count()"), "17");
}

TEST_F(ScriptApiTest, RaycastGlobalHitsBodiesAndGroundButNeverSensors) {
  auto grid = std::make_shared<engine::HeightGrid>();
  grid->samples = 21;
  grid->heights.assign(21 * 21, 0);
  engine.terrain.configured = true;
  engine.terrain.desc = engine::TerrainDesc{};
  engine.terrain.desc->base = -10;
  engine::install_terrain_heights(engine.terrain, grid, std::nullopt);
  // Rays meet the ground that physics holds, as after the terrain's tick.
  ++engine.terrain.generation;
  engine::sync_terrain_physics(engine.physics, engine.terrain);
  engine::EntityRecord floor;
  floor.body = engine::BodyKind::Static;
  floor.position = {0, -3, 0};
  floor.scale = {4, 1, 4};
  add("floor", floor);
  engine::EntityRecord sensor;
  sensor.body = engine::BodyKind::Static;
  sensor.sensor = true;
  sensor.position = {0, -1, 0};
  add("sensor", sensor);
  engine.physics.sync_and_step(engine.entities, engine.mesh_shapes);
  run_cases(*this, {
      {"return raycast()", "error: missing argument"},
      {"return raycast(vec3(0, 0, 0))", "error: missing argument"},
      {"return raycast(vec3(0, 0, 0), 'down')", "error: expected a vec3, got string"},
      {"return raycast(vec3(0, 0, 0), vec3(0, -1, 0), 'far')", "error: expected a number, got string"},
      {"local h = raycast(vec3(0, 0, 0), vec3(0, -4, 0)) "
       "return h.entity.name .. ' ' .. fixed(h.distance, 2) .. ' ' .. tostring(h.point) .. ' ' .. tostring(h.normal)",
       "floor 2.50 vec3(0, -2.5, 0) vec3(0, 1, 0)"},
      {"local h = raycast(vec3(0, 0, 0), vec3(0, -1, 0), nil) return h.entity.name", "floor"},
      {"return tostring(raycast(vec3(0, 0, 0), vec3(0, -1, 0), 2))", "nil"},
      {"return tostring(raycast(vec3(0, 0, 0), vec3(0, 0, 0)))", "nil"},
      {"return tostring(raycast(vec3(0, 0, 0), vec3(0, 1, 0)))", "nil"},
      // Beside the floor, down to the ground; the point is along the unit direction.
      {"local o, d = vec3(8, 0, 1), vec3(0, -3, 0) local h = raycast(o, d) "
       "return h.entity .. ' ' .. fixed(h.distance, 2) .. ' ' .. tostring(length(o + normalize(d) * h.distance - h.point) < 1e-4)",
       "terrain 10.00 true"},
  });
}

TEST_F(ScriptApiTest, TerrainHeightAndNormalFromTheLentView) {
  EXPECT_EQ(run("return tostring(terrain_height(0, 0)) .. ' ' .. tostring(terrain_normal(0, 0))"), "nil nil");
  auto grid = std::make_shared<engine::HeightGrid>();
  grid->samples = 21;
  grid->spacing = 0.5f;
  grid->heights.assign(21 * 21, 2);
  engine.terrain.configured = true;
  engine.terrain.desc = engine::TerrainDesc{};
  engine.terrain.desc->base = 3;
  engine::install_terrain_heights(engine.terrain, grid, std::nullopt);
  run_cases(*this, {
      {"return terrain_height()", "error: expected a number, got nil"},
      {"return terrain_height(1, 'a')", "error: expected a number, got string"},
      {"return terrain_normal('a', 1)", "error: expected a number, got string"},
      {"return terrain_height(5, -5) .. ' ' .. terrain_height(0, 0)", "5 5"},
      {"return tostring(terrain_height(5.001, 0)) .. ' ' .. tostring(terrain_height(0, -5.001))", "nil nil"},
      {"return tostring(terrain_height(0/0, 0)) .. ' ' .. tostring(terrain_normal(0, 0/0))", "nil nil"},
      {"local n = terrain_normal(1, 1) return tostring(n.x == 0 and n.y == 1 and n.z == 0) .. ' ' .. "
       "tostring(terrain_normal(5.5, 0))",
       "true nil"},
  });
}

TEST_F(ScriptApiTest, GravityTimeScaleGroundedAndLighting) {
  run_cases(*this, {
      {"return tostring(gravity())", "vec3(0, -9.81, 0)"},
      {"set_gravity(5)", "error: expected a vec3, got integer"},
      {"set_gravity(vec3(0, -1000.5, 0))",
       "error: set_gravity: gravity must be finite and at most 1000 m/s\u00b2, not [0, -1000.5, 0]"},
      {"set_gravity(vec3(0/0, 0, 0))", "error: set_gravity: gravity must be finite and at most 1000 m/s\u00b2, not [NaN, 0, 0]"},
      {"set_gravity(vec3(0, -1000, 0)) return tostring(gravity())", "vec3(0, -1000, 0)"},
      {"set_time_scale('2')", "error: expected a number, got string"},
      {"set_time_scale(0.05)", "error: time scale must be from 0.1 to 16, not 0.05"},
      {"set_time_scale(20)", "error: time scale must be from 0.1 to 16, not 20"},
      {"set_time_scale(0/0)", "error: time scale must be from 0.1 to 16, not NaN"},
      {"set_time_scale(0.1) local a = time_scale() set_time_scale(16) return fixed(a, 2) .. ' ' .. time_scale()",
       "0.10 16"},
      {"set_time_scale(4) return time_scale()", "4"},
      {"return tostring(grounded())", "false"},
      {"lighting(5)", "error: expected a map, got integer"},
  });
  EXPECT_EQ(engine.physics.gravity(), (engine::Vec3{0, -1000, 0}));
  EXPECT_EQ(engine.time_scale, 4.0f) << "the script's speed comes back with the world";

  const engine::Environment before = engine.lighting.environment;
  EXPECT_EQ(run("lighting({})"), "nil");
  EXPECT_TRUE(run("lighting({sun_intensity = 2, bogus = 1})").starts_with("error: lighting: unknown field `bogus`"));
  EXPECT_EQ(run("lighting({sun_intensity = 7, fog_sun = 3})"), "error: lighting: fog_sun must be 0 to 1, not 3");
  EXPECT_EQ(engine.lighting.environment.light_intensity, before.light_intensity) << "a refused key keeps it whole";
  EXPECT_EQ(run("lighting({sun_intensity = 2})"), "nil");
  EXPECT_EQ(engine.lighting.environment.light_intensity, 2.0f);
}

TEST_F(ScriptApiTest, MaterialsAndTexturesChangeTheRegistryAtOnce) {
  run_cases(*this, {
      {"make_material()", "error: bad argument #1: error converting Lua nil to String (expected string or number)"},
      {"make_material('red')", "error: expected a map, got nil"},
      {"make_material('mesh', {})", "error: \"mesh\" cannot be a material name"},
      {"make_material('red', {mode = 'glass'})", "error: material \"red\": unknown mode \"glass\"; use opaque, mask or blend"},
      {"make_texture('t', 4)", "error: expected a map, got integer"},
  });
  EXPECT_TRUE(run("make_material('red', {colour = {1, 0, 0}})")
                  .starts_with("error: make_material \"red\": unknown field `colour`, expected one of "));
  EXPECT_FALSE(engine.asset_names.materials.find("red")) << "nothing is made on a refusal";

  EXPECT_EQ(run("make_material('plain', {opacity = 0/0})"), "nil");
  const uint32_t id = *engine.asset_names.materials.find("plain");
  const engine::MaterialRecord first = engine.assets.materials.at(id);
  EXPECT_EQ(first.base_color, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(first.roughness, 0.6f);
  EXPECT_EQ(first.metallic, 0.0f);
  EXPECT_EQ(first.alpha_mode, engine::kAlphaOpaque);
  EXPECT_EQ(run("make_material('plain', {roughness = 0.1}) make_material('plain', {metallic = 1})"), "nil");
  EXPECT_EQ(*engine.asset_names.materials.find("plain"), id) << "a name keeps its id";
  EXPECT_EQ(engine.assets.materials.at(id).roughness, 0.6f) << "the whole material is replaced";
  EXPECT_EQ(engine.assets.materials.at(id).metallic, 1.0f);
  EXPECT_EQ(run("make_material('glow', {}) return table.concat(materials(), ' ')"), "mesh plain glow");

  engine.assets.textures["skin#0"] = 0;
  EXPECT_EQ(run("make_texture('zig', {pattern = 'checker', size = 8}) make_texture('Bricks', {pattern = 'bricks', "
                "size = 16, normal = true}) return table.concat(textures(), ' ')"),
            "Bricks Bricks_normal zig");
  EXPECT_EQ(run("make_material('wall', {texture = 'Bricks', normal_texture = 'Bricks_normal'})"), "nil");
  EXPECT_TRUE(run("make_texture('x', {pattern = 'waves'})").starts_with("error: ")) << "generate_texture refuses it";
  EXPECT_EQ(run("make_texture('y', {size = 3})").find("make_texture"), std::string::npos)
      << "its text comes without a prefix";
}

TEST_F(ScriptApiTest, AnimationsListAnImportedModelsClips) {
  ASSERT_TRUE(engine::register_imported_model(engine, "knight_model", engine::testing::skinned_model(), {0}));
  run_cases(*this, {
      {"animations()", "error: bad argument #1: error converting Lua nil to String (expected string or number)"},
      {"return table.concat(animations('knight_model'), ' ')", "idle walk run short frozen"},
      {"return #animations('cube') .. ' ' .. #animations('nope')", "0 0"},
  });
}

TEST_F(ScriptApiTest, NavigationQueriesAndTheBuildNowSwitch) {
  // This tick's build budget is spent: only the build-now switch builds.
  engine.nav.build_ms_now = 1e9f;
  run_cases(*this, {
      {"return nav_nearest(vec3(0, 0, 0), '1')", "error: expected a number, got string"},
      {"return nav_nearest(vec3(0, 0, 0))", "error: expected a number, got nil"},
      {"return find_path(vec3(0, 0, 0))", "error: expected a vec3, got nil"},
      // Unbuilt tiles: ask again.
      {"local r = find_path(vec3(0, 0, 0), vec3(3, 0, 3)) return #r.points .. ' ' .. tostring(r.partial) .. ' ' .. "
       "tostring(r.pending) .. ' ' .. tostring(r.capped) .. ' ' .. tostring(r.error)",
       "0 true true nil nil"},
  });
  // One tile's side or less builds what it needs now; more waits for the budget.
  EXPECT_TRUE(run("return nav_nearest(vec3(100, 0, 100), 8.5)")
                  .starts_with("error: nav_nearest: navigation tiles are still building ("));
  EXPECT_FALSE(engine.nav.build_now) << "the switch is cleared after the query";
  // Built now, and no floor anywhere near.
  EXPECT_EQ(run("return tostring(nav_nearest(vec3(40, 0, 40), 8))"), "nil");
  EXPECT_EQ(run("return tostring(nav_walkable(vec3(4, 0, 4)))"), "false");
  const std::string no_ground = run("local r = find_path(vec3(4, 0, 4), vec3(5, 0, 5)) "
                                    "return #r.points .. ' ' .. tostring(r.partial) .. ' ' .. tostring(r.pending) .. "
                                    "' ' .. tostring(r.error)");
  EXPECT_TRUE(no_ground.starts_with("0 true false no walkable ground within")) << no_ground;

  engine::EntityRecord floor;
  floor.body = engine::BodyKind::Static;
  floor.position = {20, -0.5f, 20};
  floor.scale = {12, 1, 12};
  add("floor", floor);
  engine.physics.sync_and_step(engine.entities, engine.mesh_shapes);
  EXPECT_EQ(run("return tostring(nav_walkable(vec3(20, 0, 20)))"), "true");
  EXPECT_EQ(run("local p = nav_nearest(vec3(20.1, 0.3, 20.1), 2) return fixed(p.x, 2) .. ' ' .. fixed(p.y, 2) .. ' ' .. fixed(p.z, 2)"),
            "20.25 0.00 20.25");
  EXPECT_EQ(run("local r = find_path(vec3(18, 0, 18), vec3(21, 0, 21)) "
                "return tostring(#r.points >= 2) .. ' ' .. tostring(r.partial) .. ' ' .. tostring(r.pending) .. ' ' .. "
                "tostring(r.capped) .. ' ' .. tostring(r.error)"),
            "true false false false nil");
}

class JointScripts : public ScriptApiTest {
 protected:
  void SetUp() override {
    engine::EntityRecord dynamic;
    dynamic.body = engine::BodyKind::Dynamic;
    dynamic.position = {0, 1, 0};
    add("a", dynamic);
    dynamic.position = {2, 1, 0};
    add("b", dynamic);
    engine::EntityRecord fixed;
    fixed.body = engine::BodyKind::Static;
    add("wall", fixed);
    add("wall2", fixed);
    engine::EntityRecord walker;
    walker.body = engine::BodyKind::Character;
    add("hero", walker);
    add("ghost");
  }
};

TEST_F(JointScripts, JointChecksInOrderAndIdsNeverReused) {
  run_cases(*this, {
      {"return joint()", "error: missing argument"},
      {"return joint(5)", "error: expected an entity, got integer"},
      {"return joint(find('a'))", "error: missing argument"},
      {"return joint(find('a'), find('b'))", "error: missing argument"},
      {"return joint(find('a'), 7, {})", "error: expected an entity, got integer"},
      {"return joint(find('a'), find('b'), 5)", "error: joint needs a map of options, got integer"},
      {"return joint(find('a'), {kind = 'rope'})",
       "error: joint: unknown variant `rope`, expected one of `fixed`, `hinge`, `ball`, `slider`"},
      {"return joint(find('a'), find('a'), {})", "error: joint: an entity cannot be joined to itself"},
      {"local g = find('ghost') remove(g) return joint(find('a'), g, {})",
       "error: joint: no entity with id 6 for the second entity"},
      {"return joint(find('hero'), {})",
       "error: joint: the first entity (\"hero\") is a character; join dynamic, static or kinematic bodies"},
      {"return joint(find('wall'), find('wall2'), {})", "error: joint: one end must be a dynamic body"},
      {"return joint(find('wall'), {})", "error: joint: one end must be a dynamic body"},
      {"return joint(find('a'), {kind = 'ball', motor = {1, 2}})",
       "error: joint: only hinge and slider joints have a motor"},
      {"return joint(find('a'), {limits = {30, 10}})", "error: joint: limits [30, 10] need min <= max"},
      {"return joint(find('a'), {kind = 'fixed', limits = {0, 1}})", "error: joint: a fixed joint has no limits"},
      {"return joint(find('a'), {axis = {0, 0, 0}})", "error: joint: axis must be a direction, like [0, 1, 0]"},
  });
  EXPECT_TRUE(engine.physics.joints.empty()) << "a refused joint is not made";
  EXPECT_TRUE(run("return joint(find('a'), {size = 1})").starts_with("error: joint: unknown field `size`"));
  run_cases(*this, {
      {"return joint(find('a'), {kind = 'ball'})", "1"},
      {"return joint(find('a'), find('b'), {'hinge', {1, 1, 0}, {1, 0, 0}, {-10, 10}, {90, 5}})", "2"},
      {"return tostring(remove_joint(1)) .. ' ' .. tostring(remove_joint(1))", "true false"},
      {"return joint(find('b'), {kind = 'fixed'})", "3"},
      {"return tostring(remove_joint(-1)) .. ' ' .. tostring(remove_joint(2^32)) .. ' ' .. tostring(remove_joint(77))",
       "false false false"},
      {"return remove_joint('x')", "error: expected an integer, got string"},
  });
  const engine::JointRecord& hinge = engine.physics.joints.at(2);
  EXPECT_EQ(hinge.kind, engine::JointKind::Hinge);
  EXPECT_TRUE(hinge.motor_on());
  ASSERT_TRUE(hinge.limits);
  EXPECT_EQ((*hinge.limits)[1], 10.0f);
}

TEST_F(JointScripts, JointPositionAndMotor) {
  ASSERT_EQ(run("return joint(find('a'), {kind = 'ball'})"), "1");
  ASSERT_EQ(run("return joint(find('a'), find('b'), {kind = 'hinge', motor = {45, 3}})"), "2");
  run_cases(*this, {
      {"return joint_position()", "error: missing argument"},
      {"return joint_position(1)", "0"},
      {"return joint_position(2^32)", "error: no joint 4294967296"},
      {"return joint_position(77)", "error: joint_position: no joint 77"},
      {"return joint_motor('x', 'fast', 1)", "error: joint_motor: speed must be a number"},
      {"return joint_motor(2, 1)", "error: joint_motor: force must be a number"},
      {"return joint_motor({}, 1, 1)", "error: expected an integer, got table"},
      {"return joint_motor(2^32, 1, 1)", "error: no joint 4294967296"},
      {"return joint_motor(77, 1, 1)", "error: joint_motor: no joint 77"},
      {"return joint_motor(1, 1, 1)", "error: joint_motor: joint 1 is a ball joint; only hinge and slider joints have a motor"},
      {"return joint_motor(2.9, 90, 0)", "nil"},
  });
  const engine::JointRecord& hinge = engine.physics.joints.at(2);
  EXPECT_FALSE(hinge.motor_on()) << "force 0 turns the motor off";
  EXPECT_EQ(hinge.motor[0], 90.0f);
}

TEST_F(JointScripts, SpawnRagdollNamesPartsAndRemovesAFailedSpawn) {
  {
    auto state = host.state->write();
    Result<RagdollDef> humanoid = load_ragdoll_file("humanoid", humanoid_ragdoll_text());
    ASSERT_TRUE(humanoid) << humanoid.error().message;
    state->ragdolls["humanoid"] = std::make_shared<const RagdollDef>(std::move(*humanoid));
    Result<RagdollDef> stiff = load_ragdoll_file("stiff", R"({"parts": [
        {"name": "left", "mesh": "cube", "position": [0, 1, 0]},
        {"name": "right", "mesh": "cube", "position": [1, 1, 0], "body": "static"},
        {"name": "top", "mesh": "cube", "position": [0, 2, 0], "body": "static"}],
      "joints": [{"a": "left", "b": "right", "kind": "ball"}, {"a": "right", "b": "top", "kind": "ball"}]})");
    ASSERT_TRUE(stiff) << stiff.error().message;
    state->ragdolls["stiff"] = std::make_shared<const RagdollDef>(std::move(*stiff));
  }
  run_cases(*this, {
      {"spawn_ragdoll()", "error: bad argument #1: error converting Lua nil to String (expected string or number)"},
      {"spawn_ragdoll('humanoid')", "error: expected a vec3, got nil"},
      {"spawn_ragdoll('humanoid', vec3(0, 0, 0), {speed = 1})",
       "error: spawn_ragdoll: unknown option \"speed\"; the options are prefix, yaw and velocity"},
      {"spawn_ragdoll('humanoid', vec3(0, 0, 0), {yaw = 'left'})", "error: spawn_ragdoll: yaw must be a number of degrees"},
      {"spawn_ragdoll('humanoid', vec3(0, 0, 0), {velocity = 1})", "error: spawn_ragdoll: velocity must be a vec3"},
      {"spawn_ragdoll('humanoid', vec3(0, 0, 0), {prefix = 3})", "error: spawn_ragdoll: prefix must be a string"},
      {"spawn_ragdoll('robot', vec3(0, 0, 0))",
       "error: spawn_ragdoll: no ragdoll \"robot\"; the ragdolls are humanoid, stiff"},
  });
  EXPECT_TRUE(run("spawn_ragdoll('humanoid', vec3(0, 0, 0), 5)").starts_with("error: bad argument #3: "));
  const std::size_t entities = engine.entities.size();
  EXPECT_EQ(run("spawn_ragdoll('stiff', vec3(0, 0, 0))"),
            "error: spawn_ragdoll: ragdoll joint right to top: joint: one end must be a dynamic body");
  EXPECT_EQ(engine.entities.size(), entities) << "the parts made go again";
  EXPECT_TRUE(engine.physics.joints.empty()) << "and so does the joint made before the refused one";
  EXPECT_EQ(run("return joint(find('a'), {kind = 'ball'})"), "2") << "the removed joint's id is not reused";

  EXPECT_EQ(run("local r = spawn_ragdoll('humanoid', vec3(0, 0, 0)) local n = 0 for _ in r do n += 1 end "
                "return n .. ' ' .. r.pelvis.name .. ' ' .. r.shin_r.name .. ' ' .. tostring(r.head.position)"),
            "11 humanoid.pelvis humanoid.shin_r vec3(0, 1.68, 0)");
  EXPECT_EQ(engine.physics.joints.size(), 11u);
  EXPECT_TRUE(engine.physics.velocity_requests.empty());
  EXPECT_EQ(run("local r = spawn_ragdoll('humanoid', vec3(5, 0, 5), {prefix = 'enemy', yaw = 90, "
                "velocity = vec3(0, 1, 3)}) local p = r.upper_arm_r.position "
                "return r.upper_arm_r.name .. ' ' .. fixed(p.x, 3) .. ' ' .. fixed(p.y, 3) .. ' ' .. fixed(p.z, 3)"),
            "enemy.upper_arm_r 5.000 1.350 4.750");
  EXPECT_EQ(engine.physics.velocity_requests.size(), 11u);
}

// However a native reaches a live entity (a lookup, a list, a ray's hit, a
// record's field, a method), scripts get the one value of that entity, in
// whichever order the natives made it; a removed entity's value stays it.
TEST_F(ScriptApiTest, EveryNativeGivesAnEntityAsItsOneValue) {
  engine::EntityRecord floor;
  floor.body = engine::BodyKind::Static;
  floor.position = {0, -3, 0};
  floor.scale = {4, 1, 4};
  floor.tag = 7;
  const engine::EntityId floor_id = add("floor", floor);
  engine::EntityRecord eye;
  eye.body = engine::BodyKind::Static;
  eye.position = {1, 0, 1};
  add("eye", eye);
  const engine::EntityId guard = add("guard");
  engine.ai.states[guard].target_kind = engine::AiTargetKind::Entity;
  engine.ai.states[guard].target_id = floor_id;
  engine.physics.sync_and_step(engine.entities, engine.mesh_shapes);
  engine.tick_events.nav = {{floor_id, true}};
  engine.tick_events.stat = {{floor_id, "hp", engine::kStatMax}};
  engine.tick_events.anim = {{floor_id, "step", "walk"}};
  engine.tick_events.ai = {{floor_id, "idle", "chase", "sees"}};
  {
    Result<RagdollDef> humanoid = load_ragdoll_file("humanoid", humanoid_ragdoll_text());
    ASSERT_TRUE(humanoid) << humanoid.error().message;
    host.state->write()->ragdolls["humanoid"] = std::make_shared<const RagdollDef>(std::move(*humanoid));
  }
  struct Case {
    std::string_view made;  // an expression that gives the floor
  };
  const Case floor_cases[] = {
      {"find('floor')"},
      {"find_all('floor')[1]"},
      {"tagged(7)[1]"},
      {"(function() for _, e in entities() do if e.name == 'floor' then return e end end end)()"},
      {"raycast(vec3(0, 0, 0), vec3(0, -4, 0)).entity"},
      {"find('eye').raycast(vec3(0, -1, 0)).entity"},
      {"find('guard').ai_target()"},
      {"nav_events()[1].entity"},
      {"stat_events()[1].entity"},
      {"anim_events()[1].entity"},
      {"ai_events()[1].entity"},
  };
  for (const Case& c : floor_cases) {
    const std::string made(c.made);
    // Made by this native first, then by find; and the other way round.
    host.vm.collect_garbage();
    EXPECT_EQ(run("local e = " + made + " return rawequal(e, find('floor'))"), "true") << made;
    host.vm.collect_garbage();
    EXPECT_EQ(run("local f = find('floor') return rawequal(f, " + made + ")"), "true") << made;
    EXPECT_EQ(run("return rawequal(" + made + ", " + made + ")"), "true") << made;
  }
  run_cases(*this, {
      {"local s = spawn({name = 'new'}) return rawequal(s, find('new'))", "true"},
      {"local r = spawn_ragdoll('humanoid', vec3(5, 0, 5)) "
       "return rawequal(r.pelvis, find('humanoid.pelvis')) and not rawequal(r.pelvis, r.head)",
       "true"},
      {"return rawequal(find('floor'), find('eye'))", "false"},
      // Gone from the world, the entity's value is still the one scripts
      // held, reads its gone values, and the events that name it give it.
      {"local f = find('floor') remove(f) "
       "return tostring(rawequal(f, nav_events()[1].entity)) .. ' ' .. tostring(f.alive) .. ' ' .. f.name",
       "true false "},
      {"return tostring(find('floor'))", "nil"},
  });
}

}  // namespace
}  // namespace hv::play
