// Scripts in a small project: a hex planet of detail 2 and a low-poly
// globe, each a model file, placed by the scene (the model loader hands
// them to the scripts' planet table), and stats, effects, bodies to join
// and the built-in ragdoll as the loaders give them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/world/entity_table.h"
#include "play/api/entity_api.h"
#include "play/tests/loaded_game_fixture.h"

namespace hv::play {
namespace {

// Writes a small project to disk, opens it and runs script code against the loaded scene. The code
// runs in one world for the length of a test, so what one snippet moves, scales or removes stays
// so for the next.
class PlanetScripts : public testing::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    // Two entities of the scene, `world` and `twin`, share this model, which lets a test see
    // whether they share its geometry too.
    write("models/world.json", R"({"parts": [{"shape": "hex_planet", "detail": 2}]})");
    // The planet is the second part, so finding it means looking past the cube in front of it.
    write("models/moon.json", R"({"parts": [{"shape": "cube"}, {"shape": "planet", "style": "low_poly", "detail": 2}]})");
    // The range 0 to 12 lies close around the base 10, so that setting 50 shows the upper limit at
    // work.
    write("stats.json", R"({"stats": {"hp": {"base": 10, "min": 0, "max": 12}}})");
    write("effects/burn.json", R"({"duration": 3, "tags": ["fire"], "modifiers": [{"stat": "hp", "add": -4}]})");
    // `crate` is the dynamic body and `post` the static one, which matters for the joints. `rock`
    // has a plain cube as its mesh and serves the tests as the thing that is not a planet. `world`
    // stands at the origin, so a point given to its queries is also the offset from its centre,
    // while the moon's centre is at (0, 20, 0).
    write("scenes/main.json", R"({"entities": [
        {"name": "crate", "mesh": "cube", "body": "dynamic", "position": [0, 5, 0]},
        {"name": "post", "mesh": "cube", "body": "static", "position": [3, 0, 0]},
        {"name": "world", "mesh": "world"},
        {"name": "twin", "mesh": "world", "position": [10, 0, 0]},
        {"name": "moon", "mesh": "moon", "position": [0, 20, 0]},
        {"name": "rock", "mesh": "cube"},
        {"name": "walker", "mesh": "cube", "position": [7, 7, 7]}]})");
    // The files have to be on disk before this point, since opening and loading read them.
    game.emplace(std::move(*open_project(project)));
    game->load_project(world.engine, world.exchange);
  }

  // The code's value as text, or "error: <message>" without its place.
  std::string eval(std::string_view code) { return testing::eval_in_game(*game, world, code); }

  // Rows run in the order written and see each other's changes, so moving a row can change what
  // later rows return.
  void check(std::initializer_list<std::pair<std::string_view, std::string_view>> cases) {
    for (const auto& [code, expected] : cases) EXPECT_EQ(eval(code), expected) << code;
  }

  // Both lookups are dereferenced unchecked: the name must belong to an entity that still exists.
  // Tests call this after the script code has run, to read the values it left.
  const engine::EntityRecord& record(std::string_view name) {
    return *world.engine.entities.get(*world.engine.entities.first_named(name));
  }

  testing::World world;
  std::optional<Game> game;
};

// The table is keyed by model name, not by entity, which is why `twin` needs no entry of its own.
// An entry exists from the load on, but its surface stays null until the first query.
TEST_F(PlanetScripts, TheModelLoaderListsThePlanetModelsAndAQueryBuildsThemOnce) {
  {
    auto state = game->script_host.state->read();
    ASSERT_TRUE(state->planets.contains("world"));
    ASSERT_TRUE(state->planets.contains("moon"));
    EXPECT_FALSE(state->planets.contains("rock"));
    EXPECT_FALSE(state->planets.at("world").surface) << "nothing is built before a query";
  }
  EXPECT_EQ(eval("return find('world').tile_count()"), "42");
  // Holding a shared pointer keeps this surface alive, so an equal address further down means the
  // same object and not a new one in reused memory.
  std::shared_ptr<const PlanetSurface> built = game->script_host.state->read()->planets.at("world").surface;
  ASSERT_TRUE(built);
  EXPECT_EQ(eval("return find('twin').tile_count()"), "42");
  EXPECT_EQ(game->script_host.state->read()->planets.at("world").surface, built) << "one geometry for both";
}

// The rows go from missing or mistyped arguments to a mesh without a planet, then to the wrong
// kind of planet, then to the id's range. Tile 0 on the moon is refused for the planet's style
// although 0 would be in range on `world`.
TEST_F(PlanetScripts, ArgumentLookupAndRangeTexts) {
  // A fraction is cut off, so 2.9 asks for tile 2. The row that removes `twin` comes last; its
  // handle `p` outlives the entity, and the call on it reports the removal.
  check({
      {"return find('world').tile()", "error: missing argument"},
      {"return find('world').tile('a')", "error: expected an integer, got string"},
      {"return find('world').tile_at()", "error: missing argument"},
      {"return find('world').tile_on_ray(vec3(0, 0, 0))", "error: missing argument"},
      {"return find('walker').place_on(vec3(0, 0, 0), 1)", "error: userdata is not expected type"},
      {"return find('walker').place_on(find('world'))", "error: missing argument"},
      {"return find('walker').stand_on(find('world'), 3)", "error: expected a vec3, got integer"},
      {"return find('rock').surface_at(vec3(0, 1, 0))",
       "error: surface_at: the entity's mesh cube is not a model with a planet or hex_planet part"},
      {"return find('walker').stand_on(find('rock'), vec3(0, 1, 0))",
       "error: stand_on: the entity's mesh cube is not a model with a planet or hex_planet part"},
      {"return find('moon').tile(0)",
       "error: tile: this is a low_poly planet, and only hex_planet has tiles; use planet.surface_at(point) and "
       "thing.stand_on(planet, point)"},
      {"return find('walker').place_on(find('moon'), 0)",
       "error: place_on: this is a low_poly planet, and only hex_planet has tiles; use planet.surface_at(point) and "
       "thing.stand_on(planet, point)"},
      {"return find('world').tile(-1)", "error: no tile -1: this planet has tiles 0 to 41"},
      {"return find('world').tile(42)", "error: no tile 42: this planet has tiles 0 to 41"},
      {"return find('walker').place_on(find('world'), 42)", "error: no tile 42: this planet has tiles 0 to 41"},
      {"return find('world').tile(2.9).id", "2"},
      {"local p = find('twin') remove(p) return p.tile_count()", "error: tile_count: the entity was removed"},
  });
  // The refused placements left the walker where it was.
  EXPECT_EQ(record("walker").position, (engine::Vec3{7, 7, 7}));
}

TEST_F(PlanetScripts, TilesOfADetailTwoHexPlanet) {
  // Lua lists start at 1 and tile ids at 0, so `t[i]` has the id `i - 1`: the pentagons are ids 0
  // to 11 and tile 12 is the first hexagon. The list from `tiles()` leaves `corners` nil, while
  // `tile(id)` fills it in. Asking `tile_at` for each tile's own position must lead back to the
  // same id, 42 times out of 42.
  check({
      {"local t = find('world').tiles() local n = 0 "
       "for i = 1, 12 do if t[i].pentagon and t[i].id == i - 1 and #t[i].neighbours == 5 then n += 1 end end "
       "local six = 0 for i = 13, #t do if not t[i].pentagon and #t[i].neighbours == 6 then six += 1 end end "
       "return #t .. ' ' .. n .. ' ' .. six .. ' ' .. tostring(t[1].corners)",
       "42 12 30 nil"},
      {"local t = find('world').tile(0) return #t.corners .. ' ' .. tostring(t.pentagon)", "5 true"},
      {"return #find('world').tile(12).corners", "6"},
      // The centre: no ground, tile 0.
      {"return tostring(find('world').surface_at(vec3(0, 0, 0))) .. ' ' .. find('world').tile_at(vec3(0, 0, 0))",
       "nil 0"},
      {"local w = find('world') local ok = 0 for _, t in w.tiles() do "
       "if w.tile_at(t.position) == t.id and math.abs(length(t.normal) - 1) < 1e-5 then ok += 1 end end return ok",
       "42"},
      {"local t = find('world').tile(7) local w = t.water == (t.level == 0) return tostring(w)", "true"},
  });
}

// A ray is an origin and a direction. One that points away or has no direction gives nil, not an
// error. A hit must agree with `surface_at` at the point found, within 1e-4. The moon's centre is
// at y 20, so a ray straight down from y 25 meets its ground near 20.5, and the hit carries no
// tile.
TEST_F(PlanetScripts, RaysFindTheFirstGroundAndTile) {
  check({
      {"local w = find('world') return w.tile_on_ray(vec3(0, 5, 0), vec3(0, -1, 0)) == w.tile_at(vec3(0, 1, 0))",
       "true"},
      {"return tostring(find('world').tile_on_ray(vec3(0, 5, 0), vec3(0, 1, 0)))", "nil"},
      {"return tostring(find('world').tile_on_ray(vec3(0, 5, 0), vec3(0, 0, 0)))", "nil"},
      {"local w = find('world') local s = w.surface_on_ray(vec3(0.3, 5, 0.2), vec3(0, -1, 0)) "
       "local g = w.surface_at(s.position) "
       "return tostring(s.tile == g.tile) .. ' ' .. tostring(length(s.position - g.position) < 1e-4) .. ' ' .. "
       "tostring(length(s.position) > 0.499)",
       "true true true"},
      {"return tostring(find('world').surface_on_ray(vec3(0, 5, 0), vec3(0, 1, 0)))", "nil"},
      // From inside the bounding sphere the march starts at the far side.
      {"return tostring(find('world').surface_on_ray(vec3(0, 0, 0), vec3(1, 0, 0)))", "nil"},
      {"local m = find('moon') local s = m.surface_on_ray(vec3(0, 25, 0), vec3(0, -1, 0)) "
       "return tostring(s.tile) .. ' ' .. tostring(s.position.y > 20.4 and s.position.y < 20.6)",
       "nil true"},
  });
}

TEST_F(PlanetScripts, ScalingThePlanetScalesPositionsAndAltitudesAndKeepsUnitNormals) {
  // Picks the first tile above level 0, because the altitude is a divisor below and must not be 0.
  // Three times the tile's position is a point well outside the planet in the same direction from
  // the centre.
  const std::string land = "local w = find('world') local p for _, t in w.tiles() do "
                           "if t.level > 0 then p = t.position * 3 break end end ";
  // `a` is taken before the scale changes and `b` after it, at the same point `p`. Doubling the
  // scale must double the distance from the centre and the altitude, hence the two ratios of
  // 2.000, while `normal` and `up` keep length 1.
  EXPECT_EQ(eval(land + "local a = w.surface_at(p) w.scale = vec3(2, 2, 2) local b = w.surface_at(p) "
                        "return fixed(length(b.position) / length(a.position), 3) .. ' ' .. "
                        "fixed(b.altitude / a.altitude, 3) .. ' ' .. fixed(length(b.normal), 3) .. ' ' .. "
                        "fixed(length(b.up), 3) .. ' ' .. tostring(a.altitude > 0)"),
            "2.000 2.000 1.000 1.000 true");
  // Stretched along one axis, the normals still come out unit length.
  EXPECT_EQ(eval(land + "w.scale = vec3(1, 3, 1) local s = w.surface_at(vec3(0.4, 0.9, 0.1)) "
                        "return fixed(length(s.normal), 4) .. ' ' .. fixed(length(s.up), 4) .. ' ' .. "
                        "fixed(length(w.tile(3).normal), 4)"),
            "1.0000 1.0000 1.0000");
}

TEST_F(PlanetScripts, PlaceOnAndStandOnMoveAndTurnTheCaller) {
  ASSERT_EQ(eval("find('walker').place_on(find('world'), 5) "
                 "local t = find('world').tile(5) return tostring(length(find('walker').position - t.position) < 1e-5)"),
            "true");
  // The snippet's result comes back as text, so the three numbers are joined with spaces here and
  // read back with sscanf, which must find 3 of them.
  const std::string normal = eval("local n = find('world').tile(5).normal return n.x .. ' ' .. n.y .. ' ' .. n.z");
  float nx = 0, ny = 0, nz = 0;
  ASSERT_EQ(std::sscanf(normal.c_str(), "%f %f %f", &nx, &ny, &nz), 3) << normal;
  // Turning the y axis by the walker's rotation gives the direction its head points to, which has
  // to be the tile's normal.
  const engine::Vec3 up = api::rotate(record("walker").rotation, {0, 1, 0});
  EXPECT_NEAR(up.x, nx, 1e-5f);
  EXPECT_NEAR(up.y, ny, 1e-5f);
  EXPECT_NEAR(up.z, nz, 1e-5f);

  // The centre is refused because it gives no direction in which to look for ground. The second
  // row moves the walker to the moon, and the lines after it rely on that.
  check({
      {"return find('walker').stand_on(find('world'), vec3(0, 0, 0))",
       "error: stand_on: the point is the planet's centre, so it has no ground above it"},
      {"local w = find('moon') local p = vec3(3, 24, -1) find('walker').stand_on(w, p) "
       "return tostring(length(find('walker').position - w.surface_at(p).position) < 1e-5)",
       "true"},
  });
  // Up points away from the moon's centre, not along the slope.
  const engine::Vec3 away = engine::normalize(record("walker").position - engine::Vec3{0, 20, 0});
  // Both vectors have length 1, so a dot product of 1 means they point the same way.
  const engine::Vec3 turned = api::rotate(record("walker").rotation, {0, 1, 0});
  EXPECT_NEAR(engine::dot(away, turned), 1, 1e-4f);
}

TEST_F(PlanetScripts, StatsEffectsJointsAndRagdollsFromTheProjectsFiles) {
  // The rows build on each other. Setting 50 stops at the maximum 12, burn then takes 4 and leaves
  // 8 with 3 seconds to go, and removing the one effect tagged `fire` brings back 12. The joints
  // are numbered 1 and 2 although a refused call stands between them, so a refusal uses up no
  // number.
  check({
      {"local e = find('crate') return e.stat('hp') .. ' ' .. e.set_stat('hp', 50)", "10 12"},
      {"return find('crate').stat('mp')", "error: stat: no stat mp; stats: hp"},
      {"local e = find('crate') e.apply_effect('burn') return e.stat('hp') .. ' ' .. e.effects()[1].left", "8 3"},
      {"return find('crate').apply_effect('freeze')", "error: apply_effect: no effect freeze; effects: burn"},
      {"local e = find('crate') return e.remove_effects_tagged('fire') .. ' ' .. e.stat('hp')", "1 12"},
      {"return joint(find('crate'), find('post'), {kind = 'hinge', limits = {-45, 45}})", "1"},
      {"return joint(find('post'), {})", "error: joint: one end must be a dynamic body"},
      {"return joint(find('crate'), {kind = 'slider'})", "2"},
      {"local r = spawn_ragdoll('humanoid', vec3(0, 10, 0), {prefix = 'dummy'}) "
       "return r.torso.name .. ' ' .. fixed(r.torso.position.y, 2)",
       "dummy.torso 11.30"},
      {"return spawn_ragdoll('golem', vec3(0, 0, 0))",
       "error: spawn_ragdoll: no ragdoll \"golem\"; the ragdolls are humanoid"},
  });
  // The sum also shows that neither the refused joint nor the unknown ragdoll left anything
  // behind.
  EXPECT_EQ(world.engine.physics.joints.size(), 12u) << "two joints, then the humanoid's ten";
}

}  // namespace
}  // namespace hv::play
