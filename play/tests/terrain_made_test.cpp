// What the terrain made (the tiles of its land, its water) through the
// commands an editor or an agent sends by id: they read as the land's, and
// an edit or a removal of one is refused with why, so that none cuts a hole
// in the land that no undo could fill.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/terrain_tick.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_build.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play::testing {
namespace {

constexpr std::string_view kLandScene = R"({"terrain": {"size": 64, "spacing": 1, "height": 4, "base": -2,
  "erosion": 0, "seed": 3, "tile": 16}, "entities": [{"name": "box", "mesh": "cube"}]})";

class TerrainMade : public GameCommandTest {
 protected:
  void configure(engine::SimStart& start) override { start.start_paused = true; }
  engine::Terrain& terrain() { return world.engine.terrain; }

  // The scene with its land built and its tiles in the world.
  void load_land() {
    write("scenes/main.json", kLandScene);
    ok("load_scene", R"({"path": "scenes/main.json"})");
    engine::TerrainBuilder::wait_ready(terrain());
    ASSERT_TRUE(terrain().heights);
    engine::update_terrain(world.engine, true);
    ASSERT_FALSE(terrain().chunks.empty());
    tile = terrain().chunks.begin()->second.entity;
    box = world.engine.entities.first_named("box").value_or(0);
    ASSERT_NE(box, 0u);
    tiles = terrain().chunks.size();
  }
  bool alive(engine::EntityId id) const { return world.engine.entities.position(id).has_value(); }

  engine::EntityId tile = 0, box = 0;
  size_t tiles = 0;
};

TEST_F(TerrainMade, EditsAndRemovalsOfTheLandAreRefusedAndLeaveItWhole) {
  load_land();
  const std::string id = std::to_string(tile);
  const std::string box_id = std::to_string(box);
  struct Case {
    const char* what;
    std::string name;
    std::string args;
  };
  const std::vector<Case> cases = {
      {"remove by id", "remove", R"({"id": )" + id + "}"},
      {"remove in a list, with a scene entity first", "remove", R"({"ids": [)" + box_id + ", " + id + "]}"},
      {"set its place", "set", R"({"id": )" + id + R"(, "position": [0, 5, 0]})"},
      {"set its look", "set", R"({"id": )" + id + R"(, "color": "#ff0000", "visible": false})"},
  };
  for (const Case& c : cases) {
    const std::string error = failed(c.name, c.args);
    EXPECT_NE(error.find("entity " + id + " is part of the terrain"), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("sculpt or paint"), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(alive(tile)) << c.what;
    EXPECT_TRUE(alive(box)) << c.what << ": a refused list removes none of it";
    const engine::EntityRecord* r = world.engine.entities.get(tile);
    ASSERT_TRUE(r) << c.what;
    EXPECT_TRUE(r->visible) << c.what;
    EXPECT_EQ(r->position.y, -2.0f) << c.what;
  }
  EXPECT_EQ(terrain().chunks.size(), tiles);

  // The scene's own entities are edited and removed as before.
  ok("set", R"({"id": )" + box_id + R"(, "position": [1, 2, 3]})");
  EXPECT_EQ(ok("remove", R"({"id": )" + box_id + "}").find("removed")->as_double(), 1.0);
  EXPECT_FALSE(alive(box));
}

TEST_F(TerrainMade, ReadsMarkItAsTheLandsAndASaveLeavesItOut) {
  load_land();
  const json::Value land = ok("get", R"({"id": )" + std::to_string(tile) + "}");
  ASSERT_TRUE(land.find("terra")) << text(land);
  EXPECT_TRUE(land.find("terra")->as_bool());
  const json::Value scene_box = ok("get", R"({"id": )" + std::to_string(box) + "}");
  EXPECT_FALSE(scene_box.find("terra")) << "a scene entity's form is as it was: " << text(scene_box);

  // The outliner's list has only the scene's; the terrain's own list has the land.
  const json::Value listed = ok("list", R"({"terra": false, "limit": 1000})");
  ASSERT_EQ(listed.find("entities")->size(), 1u) << text(listed);
  EXPECT_EQ(listed.find("entities")->items()[0].find("name")->as_string(), "box");
  const json::Value made = ok("list", R"({"terra": true, "limit": 1000})");
  EXPECT_EQ(made.find("total")->as_double(), double(terrain().owned_entities.size()));
  for (const json::Value& e : made.find("entities")->items()) EXPECT_TRUE(e.find("terra")) << text(e);

  ok("save_scene");
  const Result<json::Value> saved = json::parse(on_disk("scenes/main.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->find("entities")->size(), 1u) << on_disk("scenes/main.json");
  EXPECT_EQ(on_disk("scenes/main.json").find("terra\""), std::string::npos);
}

}  // namespace
}  // namespace hv::play::testing
