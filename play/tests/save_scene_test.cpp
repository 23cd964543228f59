// save_scene on a small game: the scene file with its backup, the current
// scene and its autosave, the path guard, and the terrain's sculpting and
// painting saved as images that load back as they were.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_build.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_backup.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play::testing {
namespace {

// Six paint layers: two splat images.
constexpr std::string_view kTerrainScene = R"({"terrain": {"size": 64, "spacing": 1, "height": 12, "erosion": 0,
  "layers": [{"color": "#336622"}, {"color": "#998855"}, {"color": "#ccbb88"}, {"color": "#777777"},
             {"color": "#ffffff"}, {"color": "#442211"}]},
  "entities": [{"name": "box", "mesh": "cube"}]})";

class SaveScene : public GameCommandTest {
 protected:
  // As the editor starts it: the world is the editor's to keep.
  void configure(engine::SimStart& start) override { start.start_paused = true; }
  std::string full(std::string_view relative) const { return (project / std::string(relative)).string(); }
  bool exists(std::string_view relative) const { return fs::exists(project / std::string(relative)); }
  engine::Terrain& terrain() { return world.engine.terrain; }

  void load_terrain_scene() {
    write("scenes/land.json", kTerrainScene);
    ok("load_scene", R"({"path": "scenes/land.json"})");
    engine::TerrainBuilder::wait_ready(terrain());
    ASSERT_TRUE(terrain().heights);
  }
  // The engine's own brushes: a raised hill and a painted patch.
  void sculpt_and_paint() {
    ok("sculpt", R"({"x": 3, "z": -5, "mode": "raise", "radius": 9, "strength": 1})");
    ok("sculpt", R"({"x": -20, "z": 12, "mode": "lower", "radius": 6, "strength": 1})");
    ok("paint", R"({"x": -4, "z": 6, "layer": 5, "radius": 10, "strength": 1})");
    ok("paint", R"({"x": 10, "z": 10, "layer": 2, "radius": 5, "strength": 0.5})");
    ASSERT_TRUE(terrain().edited);
    ASSERT_TRUE(terrain().painted);
  }
};

TEST_F(SaveScene, TheCurrentSceneAndItsAutosave) {
  ok("autosave");
  ASSERT_TRUE(exists(".halvern/autosave/scenes/main.json"));

  // Another path: written there, the autosave and the current scene stay.
  const json::Value other = ok("save_scene", R"({"path": "./scenes\\other.json"})");
  EXPECT_EQ(other.size(), 1u);
  EXPECT_EQ(other.find("path")->as_string(), full("scenes/other.json"));
  EXPECT_NE(on_disk("scenes/other.json").find("\"box\""), std::string::npos);
  EXPECT_TRUE(exists(".halvern/autosave/scenes/main.json"));
  EXPECT_EQ(hooks.game->scene.scene_path, "scenes/main.json");

  // A path that is not a string means the current scene; its autosave goes.
  const json::Value saved = ok("save_scene", R"({"path": 5})");
  EXPECT_EQ(saved.find("path")->as_string(), full("scenes/main.json"));
  EXPECT_FALSE(exists(".halvern/autosave/scenes/main.json"));
  EXPECT_EQ(list_backups(project, "scenes/main.json").size(), 1u) << "the hand-written scene is kept";
  EXPECT_FALSE(exists("terrain")) << "no terrain, no images";
  EXPECT_EQ(ok("save_scene").find("path")->as_string(), full("scenes/main.json"));
  EXPECT_EQ(hooks.game->scene.scene_path, "scenes/main.json");
}

// A model file moved away for a while, or a material not made yet: its
// entities do not load, and no save may delete them from the scene.
TEST_F(SaveScene, EntitiesThatDidNotLoadAreSavedBack) {
  write("scenes/main.json", R"({"entities": [{"name": "box", "mesh": "cube"},
    {"name": "ghost", "mesh": "Missing", "vars": {"keep": "me"}},
    {"name": "plank", "material": "nomat", "position": [1, 2, 3]},
    {"name": "lamp", "mesh": "sphere"}]})");
  const std::string errors = failed("load_scene", R"({"path": "scenes/main.json"})");
  EXPECT_NE(errors.find("scenes/main.json: entity 1 (ghost): unknown mesh Missing; known: "), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("scenes/main.json: entity 2 (plank): unknown material nomat"), std::string::npos) << errors;
  EXPECT_EQ(world.engine.entities.size(), 2u);

  ok("spawn", R"({"name": "cube", "mesh": "cube"})");
  ok("save_scene");
  Result<json::Value> saved = json::parse(on_disk("scenes/main.json"));
  ASSERT_TRUE(saved);
  const std::vector<json::Value> lines(saved->find("entities")->items().begin(),
                                       saved->find("entities")->items().end());
  ASSERT_EQ(lines.size(), 5u) << on_disk("scenes/main.json");
  std::string names;
  for (const json::Value& line : lines) names += std::string(line.find("name")->as_string()) + " ";
  EXPECT_EQ(names, "box lamp cube ghost plank ");
  EXPECT_EQ(lines[3], *json::parse(R"({"name": "ghost", "mesh": "Missing", "vars": {"keep": "me"}})"));
  EXPECT_EQ(lines[4], *json::parse(R"({"name": "plank", "material": "nomat", "position": [1, 2, 3]})"));

  // The model comes back: the entity loads with what the file kept for it.
  write("models/Missing.json", R"({"parts": [{"shape": "cube"}]})");
  hooks.game->load_models(world.engine);
  failed("load_scene", R"({"path": "scenes/main.json"})");  // the material is still missing
  const std::optional<engine::EntityId> ghost = world.engine.entities.first_named("ghost");
  ASSERT_TRUE(ghost);
  const engine::EntityDesc desc = hooks.game->capture_entity_desc(world.engine, *ghost);
  ASSERT_TRUE(desc.vars && desc.vars->contains("keep"));
  EXPECT_EQ(desc.vars->at("keep"), json::Value("me"));
}

TEST_F(SaveScene, ARefusedPathWritesNothing) {
  load_terrain_scene();
  sculpt_and_paint();
  for (std::string_view path : {"../outside.json", "/tmp/outside.json"}) {
    Result<std::filesystem::path> guard = project_path(project, path);
    ASSERT_FALSE(guard) << path;
    json::Value args = json::Value::object();
    args.set("path", path);
    EXPECT_EQ(failed("save_scene", text(args)), guard.error().message) << path;
  }
  EXPECT_FALSE(exists("terrain"));
  EXPECT_TRUE(terrain().edited);
  EXPECT_TRUE(terrain().painted);
}

TEST_F(SaveScene, SculptingAndPaintingLoadBackAsTheyWere) {
  load_terrain_scene();
  sculpt_and_paint();
  const std::vector<float> heights = terrain().heights->heights;
  const engine::SplatWeights weights = *terrain().splat;

  ok("save_scene", R"({"path": "scenes/level2.json"})");
  for (std::string_view file : {"terrain/level2-sculpt.exr", "terrain/level2-splat-1.png", "terrain/level2-splat-2.png"})
    EXPECT_TRUE(exists(file)) << file;
  EXPECT_FALSE(exists("terrain/level2-splat-3.png"));
  EXPECT_FALSE(terrain().edited);
  EXPECT_FALSE(terrain().painted);
  EXPECT_EQ(hooks.game->scene.scene_path, "scenes/land.json");
  Result<json::Value> scene = json::parse(on_disk("scenes/level2.json"));
  ASSERT_TRUE(scene);
  const json::Value& block = *scene->find("terrain");
  EXPECT_EQ(block.find("heightmap")->as_string(), "terrain/level2-sculpt.exr");
  EXPECT_EQ(text(*block.find("splat")), R"(["terrain/level2-splat-1.png","terrain/level2-splat-2.png"])");
  EXPECT_EQ(block.find("layers")->size(), 6u);

  // Nothing new to save: no image is written again.
  ok("save_scene", R"({"path": "scenes/level3.json"})");
  EXPECT_FALSE(exists("terrain/level3-sculpt.exr"));
  EXPECT_FALSE(exists("terrain/level3-splat-1.png"));

  // A world without the land, then the saved scene built from its files.
  write("scenes/empty.json", R"({"entities": []})");
  ok("load_scene", R"({"path": "scenes/empty.json"})");
  ASSERT_FALSE(terrain().heights);
  ok("load_scene", R"({"path": "scenes/level2.json"})");
  engine::TerrainBuilder::wait_ready(terrain());
  ASSERT_TRUE(terrain().heights) << (terrain().messages.empty() ? "" : terrain().messages.back());
  EXPECT_EQ(terrain().heights->heights, heights);
  EXPECT_EQ(terrain().heights->spacing, 1.0f);
  ASSERT_TRUE(terrain().splat);
  ASSERT_EQ(terrain().splat->width, weights.width);
  ASSERT_EQ(terrain().splat->height, weights.height);
  ASSERT_EQ(terrain().splat->weights.size(), weights.weights.size());
  for (size_t i = 0; i < weights.weights.size(); ++i)
    ASSERT_NEAR(terrain().splat->weights[i], weights.weights[i], 1.0f / 65535) << i;
}

// The saved heights hold the land's hills, valleys and flats already, and
// the lake and the river it dug: the scene that names them builds the same
// land and the same water, not those features a second time. The lake and
// the river stay in the scene for their water. Once the scene asks for
// other water, the heights are a heightmap like any other, which its lake
// and river dig into.
TEST_F(SaveScene, SavedSculptingKeepsTheFeaturesAndTheWaterItHolds) {
  write("scenes/hills.json", R"({"terrain": {"size": 64, "spacing": 1, "height": 4, "erosion": 0,
    "features": [["hill", [10, 10], 12, 8], ["valley", [[-20, -20], [20, -20]], 6, 3],
                 ["flat", [-15, 15], 6, 1], ["lake", [-12, -2], 5, 2],
                 ["river", [[-30, 24], [0, 20], [30, 26]], 3, 1.5]]}, "entities": []})");
  ok("load_scene", R"({"path": "scenes/hills.json"})");
  engine::TerrainBuilder::wait_ready(terrain());
  ASSERT_TRUE(terrain().heights);
  ok("sculpt", R"({"x": -20, "z": 12, "mode": "raise", "radius": 6, "strength": 1})");
  const std::vector<float> heights = terrain().heights->heights;
  ASSERT_TRUE(terrain().water);
  const engine::WaterFeatures water = *terrain().water;
  ASSERT_EQ(water.lakes.size(), 1u);
  ASSERT_EQ(water.rivers.size(), 1u);

  ok("save_scene", R"({"path": "scenes/hills2.json"})");
  Result<json::Value> scene = json::parse(on_disk("scenes/hills2.json"));
  ASSERT_TRUE(scene);
  const json::Value* features = scene->find("terrain")->find("features");
  ASSERT_TRUE(features);
  ASSERT_EQ(features->size(), 2u) << "the hill, the valley and the flat are in the heights: " << text(*features);
  EXPECT_EQ((*features)[0].find("kind")->as_string(), "lake") << "the lake keeps its water";
  EXPECT_EQ((*features)[1].find("kind")->as_string(), "river") << "the river keeps its water";
  const auto reload = [&](const std::string& path) {
    write("scenes/empty.json", R"({"entities": []})");
    ok("load_scene", R"({"path": "scenes/empty.json"})");
    ok("load_scene", "{\"path\": \"" + path + "\"}");
    engine::TerrainBuilder::wait_ready(terrain());
  };
  // Twice: each time the land and its water as they were saved.
  for (int round = 0; round < 2; ++round) {
    reload("scenes/hills2.json");
    ASSERT_TRUE(terrain().heights) << (terrain().messages.empty() ? "" : terrain().messages.back());
    EXPECT_EQ(terrain().heights->heights, heights) << "round " << round;
    ASSERT_TRUE(terrain().water);
    EXPECT_EQ(terrain().water->lakes, water.lakes) << "round " << round;
    EXPECT_EQ(terrain().water->rivers, water.rivers) << "round " << round;
    EXPECT_EQ(terrain().water->river_bounds, water.river_bounds) << "round " << round;
  }

  // A deeper lake asked for: dug into the saved heights, and only there.
  std::string deeper = on_disk("scenes/hills2.json");
  Result<json::Value> edited = json::parse(deeper);
  ASSERT_TRUE(edited);
  (*edited->find("terrain")->find("features"))[0].set("depth", 4);
  write("scenes/hills3.json", text(*edited));
  reload("scenes/hills3.json");
  ASSERT_TRUE(terrain().heights) << (terrain().messages.empty() ? "" : terrain().messages.back());
  ASSERT_EQ(terrain().heights->heights.size(), heights.size());
  const int side = int(terrain().heights->samples);
  const size_t middle = size_t(side / 2 - 2) * size_t(side) + size_t(side / 2 - 12);
  EXPECT_LT(terrain().heights->heights[middle], heights[middle] - 1) << "the lake's middle, dug deeper";
  // North of the river, which its changed water cuts again too.
  for (int row = 0; row < side / 2 + 14; ++row)
    for (int col = 0; col < side; ++col) {
      if (std::hypot(col - side / 2 + 12.0, row - side / 2 + 2.0) < 8) continue;
      const size_t i = size_t(row) * size_t(side) + size_t(col);
      ASSERT_EQ(terrain().heights->heights[i], heights[i]) << col << ", " << row << ": away from the water";
    }
}

// The autosave keeps the brush work as images beside it, the scene's own
// description untouched; restored, the land is built from them and counts
// as unsaved, and a save then writes it where the scene's images go.
TEST_F(SaveScene, TheAutosaveKeepsTheBrushWorkAndARestoreBringsItBackUnsaved) {
  load_terrain_scene();
  sculpt_and_paint();
  const std::vector<float> heights = terrain().heights->heights;
  const engine::SplatWeights weights = *terrain().splat;

  ok("autosave");
  for (std::string_view file : {".halvern/autosave/terrain/land-sculpt.exr", ".halvern/autosave/terrain/land-splat-1.png",
                                ".halvern/autosave/terrain/land-splat-2.png"})
    EXPECT_TRUE(exists(file)) << file;
  EXPECT_FALSE(exists("terrain")) << "the autosave writes no file of the project's own";
  Result<json::Value> kept = json::parse(on_disk(".halvern/autosave/scenes/land.json"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->find("terrain")->find("heightmap")->as_string(), ".halvern/autosave/terrain/land-sculpt.exr");
  EXPECT_FALSE(terrain().desc->heightmap) << "the scene's own description names no autosave";
  EXPECT_TRUE(terrain().desc->splat.empty());
  EXPECT_TRUE(terrain().edited && terrain().painted);

  // More work after it, then the autosave brought back.
  sculpt_and_paint();
  ASSERT_NE(terrain().heights->heights, heights);
  ok("autosave", R"({"action": "restore"})");
  EXPECT_EQ(failed("save_scene"), "the terrain is still being built") << "the scene would name the autosave's images";
  engine::TerrainBuilder::wait_ready(terrain());
  ASSERT_TRUE(terrain().heights) << (terrain().messages.empty() ? "" : terrain().messages.back());
  EXPECT_EQ(terrain().heights->heights, heights);
  ASSERT_TRUE(terrain().splat);
  ASSERT_EQ(terrain().splat->weights.size(), weights.weights.size());
  for (size_t i = 0; i < weights.weights.size(); ++i)
    ASSERT_NEAR(terrain().splat->weights[i], weights.weights[i], 1.0f / 65535) << i;
  EXPECT_TRUE(terrain().edited) << "the restored land is unsaved";
  EXPECT_TRUE(terrain().painted);

  // Saved, it goes where the scene's images go and the scene names them.
  ok("save_scene");
  EXPECT_TRUE(exists("terrain/land-sculpt.exr"));
  EXPECT_TRUE(exists("terrain/land-splat-1.png"));
  EXPECT_FALSE(terrain().edited || terrain().painted);
  Result<json::Value> saved = json::parse(on_disk("scenes/land.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->find("terrain")->find("heightmap")->as_string(), "terrain/land-sculpt.exr");
  EXPECT_EQ(text(*saved->find("terrain")->find("splat")), R"(["terrain/land-splat-1.png","terrain/land-splat-2.png"])");
}

// A restore replaces the land as well: brush work no file holds is kept
// beside the autosave with images of its own, which no later kept work
// writes over, and restored by its path it comes back as it was.
TEST_F(SaveScene, ARestoreKeepsTheBrushWorkItReplaces) {
  load_terrain_scene();
  sculpt_and_paint();
  ok("autosave");
  const auto built = [&] {
    engine::TerrainBuilder::wait_ready(terrain());
    EXPECT_TRUE(terrain().heights) << (terrain().messages.empty() ? "" : terrain().messages.back());
    return terrain().heights ? terrain().heights->heights : std::vector<float>{};
  };
  const std::vector<float> autosaved = built();
  const auto heightmap_in = [&](std::string_view kept) -> std::string {
    Result<json::Value> scene = json::parse(on_disk(kept));
    if (!scene || !scene->find("terrain") || !scene->find("terrain")->find("heightmap")) return "";
    return std::string(scene->find("terrain")->find("heightmap")->as_string());
  };

  // Work after the autosave, then the autosave restored: the work is kept.
  ok("sculpt", R"({"x": 12, "z": 12, "mode": "raise", "radius": 7, "strength": 1})");
  const std::vector<float> first = built();
  ASSERT_NE(first, autosaved);
  json::Value answer = ok("autosave", R"({"action": "restore"})");
  EXPECT_EQ(json::string_member(answer, "set_aside"), ".halvern/autosave/scenes/land.kept.json");
  EXPECT_EQ(heightmap_in(".halvern/autosave/scenes/land.kept.json"), ".halvern/autosave/terrain/land.kept-sculpt.exr");
  EXPECT_TRUE(exists(".halvern/autosave/terrain/land.kept-splat-1.png"));
  EXPECT_EQ(built(), autosaved) << "the autosave's land";

  // More work, and the kept work restored by its path: this work is kept
  // too, under names of its own.
  ok("sculpt", R"({"x": -12, "z": -12, "mode": "lower", "radius": 7, "strength": 1})");
  const std::vector<float> second = built();
  ASSERT_NE(second, autosaved);
  answer = ok("autosave", R"({"action": "restore", "path": ".halvern/autosave/scenes/land.kept.json"})");
  const std::string second_kept = json::string_member(answer, "set_aside");
  EXPECT_EQ(second_kept, ".halvern/autosave/scenes/land.kept-2.json");
  EXPECT_EQ(heightmap_in(second_kept), ".halvern/autosave/terrain/land.kept-2-sculpt.exr");
  EXPECT_EQ(built(), first) << "the work the first restore kept";
  EXPECT_TRUE(terrain().edited) << "the restored land is unsaved";

  answer = ok("autosave", R"({"action": "restore", "path": ")" + second_kept + R"("})");
  EXPECT_EQ(built(), second) << "the work the second restore kept";
}

TEST_F(SaveScene, ImagesKeepBackupsAndAFailedImageWritesNoScene) {
  load_terrain_scene();
  sculpt_and_paint();
  ok("save_scene", R"({"path": "scenes/level2.json"})");
  sculpt_and_paint();
  // The second splat image cannot be written: a folder holds its name.
  fs::create_directories(project / "terrain/level4-splat-2.png");
  const std::string error = failed("save_scene", R"({"path": "scenes/level4.json"})");
  EXPECT_TRUE(error.starts_with(full("terrain/level4-splat-2.png") + ": ")) << error;
  EXPECT_FALSE(exists("scenes/level4.json"));
  // The sculpting was saved, so only the painting waits.
  EXPECT_TRUE(exists("terrain/level4-sculpt.exr"));
  EXPECT_FALSE(terrain().edited);
  EXPECT_TRUE(terrain().painted);
  EXPECT_EQ(terrain().desc->heightmap, "terrain/level4-sculpt.exr");

  sculpt_and_paint();
  ok("save_scene", R"({"path": "scenes/level2.json"})");
  EXPECT_EQ(list_backups(project, "terrain/level2-sculpt.exr").size(), 1u);
  EXPECT_EQ(list_backups(project, "terrain/level2-splat-1.png").size(), 1u);
}

}  // namespace
}  // namespace hv::play::testing
