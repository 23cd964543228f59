// Applying scene text to a running world.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/core/engine.h"
#include "engine/terrain/terrain_apply.h"
#include "json/text/reader.h"
#include "play/scene/apply_scene.h"
#include "play/scene/scene_writer.h"

namespace hv::play {
namespace {

constexpr const char* kPath = "scenes/main.json";

struct ApplyWorld {
  engine::Engine engine;
  BasicSceneHost host;
  SceneState scene;

  Status apply(std::string_view text, bool force_camera = false) {
    return apply_scene(scene, host, engine, kPath, text, {.force_camera = force_camera});
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out(engine.entities.names().begin(), engine.entities.names().end());
    return out;
  }
};

TEST(ApplyScene, AReadFailureChangesNothing) {
  ApplyWorld w;
  ASSERT_TRUE(w.apply(R"({"camera": {"position": [1, 2, 3]}, "sky": {}, "entities": [{"name": "a"}],
                          "lighting": {"fog": 0.5}, "terrain": {"size": 512}, "cells": {"budget_ms": 5}})"));
  const engine::Camera camera = w.engine.camera;
  const engine::Environment environment = w.engine.lighting.environment;
  Status s = w.apply(R"({"entities": [{"name": "b"}], "sky": 5})");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "scenes/main.json: invalid type: integer `5`, expected struct SkyDesc at line 1 column 38");
  EXPECT_EQ(w.names(), std::vector<std::string>{"a"});
  EXPECT_TRUE(w.engine.sky.enabled);
  EXPECT_EQ(w.engine.camera.position, camera.position);
  EXPECT_EQ(w.engine.lighting.environment, environment);
  EXPECT_EQ(w.engine.terrain.desc->size, 512.0f);
  ASSERT_TRUE(w.scene.cell_state.settings);
  EXPECT_EQ(w.scene.cell_state.settings->budget_ms, 5.0f);
  EXPECT_EQ(w.scene.scene_path, kPath);
  // Numbers too large for a number field and broken cells rules are read
  // failures too.
  EXPECT_FALSE(w.apply(R"({"entities": [{"name": "b", "mass": 1e39}]})"));
  EXPECT_FALSE(w.apply(R"({"entities": [{"name": "b"}], "cells": {"size": 1, "load": 100, "unload": 200}})"));
  EXPECT_EQ(w.names(), std::vector<std::string>{"a"});

  w.scene.scene_path = "scenes/other.json";
  EXPECT_FALSE(apply_scene(w.scene, w.host, w.engine, "scenes/bad.json", "{", {}));
  EXPECT_EQ(w.scene.scene_path, "scenes/other.json");
  EXPECT_TRUE(w.host.errors.empty());
}

TEST(ApplyScene, AnEmptySceneResetsTheWorld) {
  ApplyWorld w;
  ASSERT_TRUE(w.apply(R"({"lighting": {"fog": 0.5, "gi": 0.5}, "sky": {"time": 6}, "camera": {"position": [5, 5, 5]},
      "terrain": {}, "streaming": {"radius": 50}, "cells": {"budget_ms": 7}, "entities": [{"name": "a"}]})"));
  ASSERT_TRUE(w.scene.cell_state.settings);
  EXPECT_EQ(w.scene.cell_state.settings->budget_ms, 7.0f);
  EXPECT_TRUE(w.engine.terrain.desc);
  ASSERT_TRUE(w.apply("{}"));
  EXPECT_TRUE(w.engine.entities.empty());
  EXPECT_FALSE(w.engine.terrain.desc);
  EXPECT_EQ(w.engine.lighting.environment, engine::Environment{});
  EXPECT_EQ(w.engine.lighting.given, engine::LightingDesc{});
  EXPECT_FALSE(w.engine.sky.enabled);
  EXPECT_EQ(w.engine.sky.hour, 12.0f);
  EXPECT_FALSE(w.engine.terrain.streaming_radius);
  EXPECT_FALSE(w.scene.cell_state.settings);
  EXPECT_EQ(w.engine.camera.position, (engine::Vec3{5, 5, 5}));
  EXPECT_TRUE(w.host.errors.empty());
}

TEST(ApplyScene, CameraAppliesWhenItChangedOrIsForced) {
  ApplyWorld w;
  const char* scene = R"({"camera": {"position": [0, 2, 0], "look_at": [10, 2, 0], "fov": 200}})";
  ASSERT_TRUE(w.apply(scene));
  EXPECT_NEAR(w.engine.camera.yaw, -1.5707964f, 1e-6);
  EXPECT_NEAR(w.engine.camera.fov, 150 * 0.017453292f, 1e-6);
  w.engine.camera.position = {9, 9, 9};  // the player moved
  ASSERT_TRUE(w.apply(scene));
  EXPECT_EQ(w.engine.camera.position, (engine::Vec3{9, 9, 9}));
  ASSERT_TRUE(w.apply(scene, true));
  EXPECT_EQ(w.engine.camera.position, (engine::Vec3{0, 2, 0}));
  // Without a block the camera stays; the block coming back applies again.
  w.engine.camera.position = {9, 9, 9};
  ASSERT_TRUE(w.apply("{}"));
  EXPECT_EQ(w.engine.camera.position, (engine::Vec3{9, 9, 9}));
  EXPECT_FALSE(w.scene.last_scene_camera);
  ASSERT_TRUE(w.apply(scene));
  EXPECT_EQ(w.engine.camera.position, (engine::Vec3{0, 2, 0}));
}

TEST(ApplyScene, ABadEntityIsReportedAndTheRestSpawn) {
  ApplyWorld w;
  ASSERT_TRUE(w.apply(R"({"entities": [{"name": "a"}, {"mesh": "nope"}, {"name": "door", "body": "wooden"},
                                       {"name": "d"}]})"));
  EXPECT_EQ(w.names(), (std::vector<std::string>{"a", "d"}));
  ASSERT_EQ(w.host.errors.size(), 2u);
  // The builder's own words follow the label.
  EXPECT_TRUE(w.host.errors[0].starts_with("scenes/main.json: entity 1: unknown mesh ")) << w.host.errors[0];
  EXPECT_TRUE(w.host.errors[1].starts_with("scenes/main.json: entity 2 (door): unknown body ")) << w.host.errors[1];
  EXPECT_EQ(w.scene.cell_state.scene_entities.size(), 2u);
  // A second application replaces every entity.
  ASSERT_TRUE(w.apply(R"({"entities": [{"name": "e"}]})"));
  EXPECT_EQ(w.names(), std::vector<std::string>{"e"});
}

TEST(ApplyScene, PrefabLinesMergeAndUnknownOnesAreKept) {
  ApplyWorld w;
  w.host.prefab_table["guard"] = *json::parse(R"({"mesh": "sphere", "name": "guard", "mass": 20})");
  const char* text = R"({"entities": [{"prefab": "guard", "position": [4, 0, 2]}, {"prefab": "ghost", "name": "g"},
                                       {"name": "plain"}]})";
  ASSERT_TRUE(w.apply(text));
  EXPECT_EQ(w.names(), (std::vector<std::string>{"guard", "plain"}));
  ASSERT_EQ(w.host.errors.size(), 1u);
  EXPECT_EQ(w.host.errors[0],
            "scenes/main.json: entity 1 (g): no prefab \"ghost\"; the prefabs are guard; the line is kept and saved "
            "back unchanged");
  ASSERT_EQ(w.scene.kept_entity_lines.size(), 1u);
  EXPECT_EQ(w.scene.kept_entity_lines[0], *json::parse(R"({"prefab": "ghost", "name": "g"})"));
  EXPECT_EQ(w.engine.entities.records()[0].position, (engine::Vec3{4, 0, 2}));

  // A prefab that makes an invalid entity fails the whole read, without a place.
  w.host.prefab_table["bad"] = *json::parse(R"({"mass": "heavy"})");
  Status s = w.apply(R"({"entities": [{"prefab": "bad"}]})");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "scenes/main.json: invalid type: string \"heavy\", expected f32");
  EXPECT_EQ(w.names(), (std::vector<std::string>{"guard", "plain"}));
}

// The entity list of written scene text, one value per line.
std::vector<json::Value> written_entities(std::string_view text) {
  Result<json::Value> doc = json::parse(text);
  EXPECT_TRUE(doc) << text;
  std::vector<json::Value> out;
  if (const json::Value* list = doc ? doc->find("entities") : nullptr) {
    for (const json::Value& line : list->items()) out.push_back(line);
  }
  return out;
}

std::string written_name(const json::Value& line) {
  const json::Value* name = line.find("name");
  return name && name->is_string() ? std::string(name->as_string()) : std::string();
}

// A line that cannot be loaded is not the person's deletion: whatever made
// it fail (a model file moved away, a material not there yet), saving must
// give it back as the file held it.
TEST(ApplyScene, AnEntityThatFailsToLoadIsWrittenBackAsItStood) {
  struct Case {
    const char* what;
    const char* line;
    const char* error;  // the builder's words, or their start
  };
  const Case cases[] = {
      {"unknown mesh", R"({"name": "ghost", "mesh": "Missing", "position": [1, 2, 3], "vars": {"keep": "me"}})",
       "unknown mesh Missing; known: "},
      {"unknown material", R"({"name": "ghost", "material": "nomat", "color": "#ff0000", "script": "g.luau"})",
       "unknown material nomat"},
      {"unknown body", R"({"name": "ghost", "body": "wooden", "mass": 4})", "unknown body "},
      {"a component that does not check", R"({"name": "ghost", "particles": "ash", "tag": 3})",
       "no particle emitter \"ash\""},
      {"a missing prefab", R"({"name": "ghost", "prefab": "gone", "position": [0, 1, 0]})", "no prefab \"gone\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json::Value line = *json::parse(c.line);
    const std::string scene =
        std::string(R"({"entities": [{"name": "first"}, )") + c.line + R"(, {"name": "last"}]})";
    ApplyWorld w;
    ASSERT_TRUE(w.apply(scene));
    EXPECT_EQ(w.names(), (std::vector<std::string>{"first", "last"}));
    // The load error still shows.
    ASSERT_EQ(w.host.errors.size(), 1u);
    EXPECT_TRUE(w.host.errors[0].starts_with(std::string("scenes/main.json: entity 1 (ghost): ") + c.error))
        << w.host.errors[0];

    // Saved with an entity added: the failed line comes back unchanged,
    // after the entities of the world.
    engine::EntityDesc cube;
    cube.name = "cube";
    ASSERT_TRUE(w.host.spawn_scene_entity(w.engine, cube));
    const std::string saved = write_scene(w.scene, w.host, w.engine, false);
    std::vector<json::Value> lines = written_entities(saved);
    ASSERT_EQ(lines.size(), 4u) << saved;
    EXPECT_EQ(written_name(lines[0]) + " " + written_name(lines[1]) + " " + written_name(lines[2]), "first last cube");
    EXPECT_EQ(lines[3], line) << saved;

    // Loading what was saved and saving again changes nothing: the line
    // survives any number of saves until it loads again.
    w.host.errors.clear();
    ASSERT_TRUE(w.apply(saved));
    EXPECT_EQ(w.host.errors.size(), 1u);
    EXPECT_EQ(write_scene(w.scene, w.host, w.engine, false), saved);

    // Nor does deleting every entity that did load take it.
    w.engine.entities.clear();
    lines = written_entities(write_scene(w.scene, w.host, w.engine, false));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], line);
  }
}

// Failed lines of both kinds are kept in the file's order, and a world put
// back with the ids its lines had (the end of play in the editor) gives
// each line that loads its own id, past the failed ones.
TEST(ApplyScene, KeptLinesKeepTheFilesOrderAndIdsGoToTheirLines) {
  ApplyWorld w;
  const char* text = R"({"entities": [{"name": "a"}, {"name": "m", "mesh": "Missing"}, {"prefab": "gone", "name": "p"},
                                       {"name": "b"}, {"name": "n", "material": "nomat"}, {"name": "c"}]})";
  const std::vector<engine::EntityId> ids = {40, 0, 0, 41, 0, 42};
  ASSERT_TRUE(apply_scene(w.scene, w.host, w.engine, kPath, text, {.ids = ids}));
  EXPECT_EQ(w.names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(std::vector<engine::EntityId>(w.engine.entities.ids().begin(), w.engine.entities.ids().end()),
            (std::vector<engine::EntityId>{40, 41, 42}));
  // The labels count the lines as the file holds them.
  ASSERT_EQ(w.host.errors.size(), 3u);
  EXPECT_TRUE(w.host.errors[0].starts_with("scenes/main.json: entity 2 (p): ")) << w.host.errors[0];
  EXPECT_TRUE(w.host.errors[1].starts_with("scenes/main.json: entity 1 (m): ")) << w.host.errors[1];
  EXPECT_TRUE(w.host.errors[2].starts_with("scenes/main.json: entity 4 (n): ")) << w.host.errors[2];
  std::vector<engine::EntityId> line_ids;
  const std::vector<json::Value> lines = written_entities(write_scene(w.scene, w.host, w.engine, false, &line_ids));
  std::string order;
  for (const json::Value& line : lines) order += written_name(line);
  EXPECT_EQ(order, "abcmpn");
  EXPECT_EQ(line_ids, (std::vector<engine::EntityId>{40, 41, 42, 0, 0, 0}));
}

TEST(ApplyScene, LightingAndSkyProblemsAreReportedAndSkipped) {
  ApplyWorld w;
  ASSERT_TRUE(w.apply(R"({"lighting": {"fog_height": 3, "fog_sun": 2, "gi": 0.5, "light_shadows": 100},
                          "sky": {"time": 25}})"));
  ASSERT_EQ(w.host.errors.size(), 2u);
  EXPECT_EQ(w.host.errors[0], "scenes/main.json: lighting: fog_sun must be 0 to 1, not 2");
  EXPECT_EQ(w.host.errors[1], "scenes/main.json: sky: time must be 0 to 24 hours, not 25");
  // Nothing of a refused block is applied: the lighting stays at its defaults.
  EXPECT_EQ(w.engine.lighting.environment, engine::Environment{});
  EXPECT_FALSE(w.engine.sky.enabled);

  w.host.errors.clear();
  ASSERT_TRUE(w.apply(R"({"lighting": {"light_shadows": 100}, "sky": {"time": 24, "day_of_year": 172}})"));
  EXPECT_TRUE(w.host.errors.empty());
  EXPECT_EQ(w.engine.lighting.environment.light_shadows, 64u);
  EXPECT_TRUE(w.engine.sky.enabled);
  EXPECT_EQ(w.engine.sky.hour, 0.0f);
  EXPECT_EQ(w.engine.sky.day_of_year, 172u);
  // The sky lights the world as soon as the scene is in: midnight.
  EXPECT_TRUE(w.engine.lighting.environment.sky_active);
  EXPECT_LT(w.engine.lighting.environment.sun.y, 0.0f);
  ASSERT_TRUE(w.apply(R"({"sky": {"weather": "storm"}})"));
  EXPECT_EQ(w.host.errors.back(), "scenes/main.json: sky: no weather \"storm\"; weather: clear");
}

TEST(ApplyScene, StatsEffectsAndEmittersOfSceneEntities) {
  ApplyWorld w;
  Result<engine::StatsFile> stats =
      engine::read_stats_file("stats.json", R"({"stats": {"hp": {"max": "max_hp"}, "max_hp": {}}})");
  Result<engine::EffectDef> poison = engine::read_effect_defs("effects/poison.json", R"({"duration": 9})");
  Result<engine::EmitterDef> fire = engine::read_emitter_def("particles/fire.json", R"({"rate": 5})");
  ASSERT_TRUE(stats && poison && fire);
  w.engine.effects.replace_definitions(stats->stats, {{"poison", *poison}});
  w.engine.particles.defs["fire"] = std::make_shared<const engine::EmitterDef>(*fire);
  ASSERT_TRUE(w.apply(R"({"entities": [
      {"name": "a", "stats": {"hp": 150, "max_hp": 80}, "effects": [{"name": "poison", "left": 2}], "particles": "fire"},
      {"name": "b", "stats": {"mana": 1}}]})"));
  EXPECT_EQ(w.host.errors, std::vector<std::string>{"scenes/main.json: entity 1 (b): no stat mana; stats: hp, max_hp"});
  EXPECT_EQ(w.names(), std::vector<std::string>{"a"});
  EXPECT_EQ(w.engine.effects.stat_base(1, "hp"), 80.0f);
  ASSERT_EQ(w.engine.particles.emitters.size(), 1u);
  EXPECT_TRUE(w.engine.particles.emitters[0].attached);

  const std::string saved = write_scene(w.scene, w.host, w.engine, false);
  EXPECT_NE(saved.find(R"("particles": [
        "fire"
      ])"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("hp": 80.0)"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("left": 2.0)"), std::string::npos) << saved;

  // A new scene starts without the old emitters and records.
  ASSERT_TRUE(w.apply("{}"));
  EXPECT_TRUE(w.engine.particles.emitters.empty());
  EXPECT_FALSE(w.engine.effects.has_stats(1));
}

TEST(ApplyScene, StreamingAndGrounding) {
  ApplyWorld w;
  ASSERT_TRUE(w.apply(R"({"streaming": {"radius": 80}, "entities": [
      {"name": "rock", "body": "static", "ground": true}, {"name": "ball", "body": "dynamic"},
      {"name": "npc", "script": "npc.luau"}, {"name": "post"}]})"));
  std::vector<std::string> parked;
  for (const engine::StreamedEntity& p : w.engine.terrain.parked) {
    parked.push_back(p.name);
    EXPECT_TRUE(p.released);
  }
  EXPECT_EQ(parked, (std::vector<std::string>{"rock", "post"}));
  // No terrain: nothing waits to be set on the ground.
  EXPECT_TRUE(w.engine.terrain.ground_queue.empty());

  ASSERT_TRUE(w.apply(R"({"terrain": {}, "entities": [{"name": "rock", "ground": true}]})"));
  EXPECT_EQ(w.engine.terrain.ground_queue.size(), 1u);
  ASSERT_TRUE(w.apply(R"({"terrain": {"size": 8}, "entities": [{"name": "rock", "ground": true}]})"));
  EXPECT_TRUE(w.engine.terrain.ground_queue.empty());
  EXPECT_EQ(w.host.errors.back(), "scenes/main.json: terrain: size must be 16 to 65536, not 8");
}

TEST(ApplyScene, CellsFolderAndWatchFolder) {
  ApplyWorld w;
  ASSERT_TRUE(w.apply(R"({"cells": {"dir": "cells\\"}})"));
  EXPECT_FALSE(w.scene.extra_watch_dir);
  ASSERT_TRUE(w.apply(R"({"cells": {"dir": "world/cells"}})"));
  EXPECT_EQ(w.scene.extra_watch_dir, "world/cells");
  ASSERT_TRUE(w.apply("{}"));
  EXPECT_FALSE(w.scene.extra_watch_dir);
  EXPECT_FALSE(w.apply(R"({"cells": {"dir": "../elsewhere"}})"));
}

TEST(ApplyScene, ACellsFolderThatLeadsOutThroughALinkIsRefused) {
  namespace fs = std::filesystem;
  const fs::path project = fs::temp_directory_path() / "hv_scene_cells_link";
  const fs::path outside = fs::temp_directory_path() / "hv_scene_cells_outside";
  fs::remove_all(project);
  fs::create_directories(project);
  fs::create_directories(outside);
  std::error_code ec;
  fs::create_directory_symlink(outside, project / "away", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  ApplyWorld w;
  w.engine.project_root = project.string();
  ASSERT_TRUE(w.apply(R"({"cells": {"dir": "away/cells"}, "entities": [{"name": "a"}]})"));
  ASSERT_EQ(w.host.errors.size(), 1u);
  EXPECT_EQ(w.host.errors[0], "scenes/main.json: cells: \"away/cells\" leads out of the project folder through a link");
  EXPECT_FALSE(w.scene.cell_state.settings);
  EXPECT_FALSE(w.scene.extra_watch_dir);
  EXPECT_EQ(w.engine.entities.size(), 1u);
  fs::remove_all(project);
  fs::remove_all(outside);
}

TEST(ApplyScene, Labels) {
  EXPECT_EQ(scene_entity_label(2, "door"), "entity 2 (door)");
  EXPECT_EQ(scene_entity_label(0, std::nullopt), "entity 0");
  EXPECT_EQ(normalize_slashes("\\a\\b/"), "a/b");
  EXPECT_EQ(normalize_slashes("//"), "");
}

}  // namespace
}  // namespace hv::play
