// Writing the running world back as a scene, and its entities.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/sky/weather.h"
#include "engine/terrain/terrain.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/scene/apply_scene.h"
#include "play/scene/cell_grouping.h"
#include "play/scene/entity_writer.h"
#include "play/scene/scene_writer.h"

namespace hv::play {
namespace {

// On a parse failure the test is marked as failed and goes on with a default value, so a caller's
// later expectations still run. Lines are compared by parsing written text with this and printing
// parts of it again.
json::Value parse_checked(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v.value_or(json::Value());
}

// Names come out in the order the object holds them, so comparing the list checks both which keys
// are there and their order.
std::vector<std::string> keys(const json::Value& object) {
  std::vector<std::string> out;
  for (const json::Member& m : object.members()) out.emplace_back(m.name());
  return out;
}

// The written text is the canonical pretty form of the document it holds.
void expect_canonical(const std::string& text) {
  // Parsing and printing again must change nothing, which covers indentation, key order and how
  // numbers are spelled. The file adds one newline that the printer does not.
  EXPECT_EQ(text, json::to_text(parse_checked(text), json::Style::Pretty) + "\n");
}

// A world of its own for each test: an engine, the host that holds prefabs and collects errors,
// and the scene state. Apply fills all three from text and write reads them back, so a second
// instance shows whether the text alone carries the scene.
struct WriterWorld {
  engine::Engine engine;
  BasicSceneHost host;
  SceneState scene;
  Status apply(std::string_view text) { return apply_scene(scene, host, engine, "scenes/main.json", text, {.force_camera = true}); }
  // False writes the scene as a file to edit; true writes it for a save, which treats loose
  // entities and live state differently.
  std::string write(bool keep_live_state = false) { return write_scene(scene, host, engine, keep_live_state); }
};

TEST(WriteScene, AnEmptyWorldWritesCameraEntitiesAndLighting) {
  WriterWorld w;
  // The engine keeps angles in radians and the file has degrees: 0.5 radians is 28.6479 degrees,
  // written as 28.648.
  w.engine.camera.yaw = 0.5f;
  w.engine.camera.fly = false;
  const std::string text = w.write();
  ASSERT_TRUE(text.ends_with("}\n"));
  const json::Value doc = parse_checked(text);
  EXPECT_EQ(keys(doc), (std::vector<std::string>{"camera", "entities", "lighting"}));
  const json::Value& camera = *doc.find("camera");
  // Walk is missing because it is not set; the round trip below sets it and gets the key.
  EXPECT_EQ(keys(camera), (std::vector<std::string>{"fly", "fov", "pitch", "position", "speed", "yaw"}));
  EXPECT_EQ(json::to_text(*camera.find("yaw")), "28.648");
  EXPECT_EQ(json::to_text(*camera.find("fly")), "false");
  EXPECT_EQ(json::to_text(*doc.find("entities")), "[]");
  const json::Value& lighting = *doc.find("lighting");
  // Lighting is written with the exact value of its float, so 0.55 shows its nearest float here.
  // Camera numbers are rounded instead.
  EXPECT_EQ(json::to_text(*lighting.find("ambient")), "0.550000011920929");
  EXPECT_EQ(json::to_text(*lighting.find("sun_color")), "\"#fff8ef\"");
  EXPECT_EQ(json::to_text(*lighting.find("light_shadows")), "8");
  EXPECT_FALSE(lighting.contains("fog_color"));
  // These two look at the raw text, because the layout is lost once it is parsed: two spaces for
  // each level, and an empty list kept on one line.
  EXPECT_NE(text.find("\n  \"camera\": {\n    \"fly\": false,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  \"entities\": [],\n"), std::string::npos) << text;
  expect_canonical(text);
}

// The editor's camera after a fly and a few turns: each number is written
// as three decimals read, with no float noise after them, and a yaw past a
// whole turn stays as it is.
TEST(WriteScene, TheCameraIsWrittenToThreeDecimals) {
  constexpr float kDegToRad = 3.14159265358979f / 180.0f;
  struct Case {
    const char* what;
    engine::Camera camera;
    const char* written;
  };
  // Takes angles in degrees, as the file shows them, and stores radians, so each case also goes
  // through the conversion back.
  const auto camera = [](engine::Vec3 position, float yaw_deg, float pitch_deg, float fov_deg, float speed) {
    engine::Camera c;
    c.position = position;
    c.yaw = yaw_deg * kDegToRad;
    c.pitch = pitch_deg * kDegToRad;
    c.fov = fov_deg * kDegToRad;
    c.speed = speed;
    return c;
  };
  // Ties go away from zero: -11.0625 becomes -11.063. Small values can round to 0.0, as 0.0004
  // does, while -0.0006 becomes -0.001. A pitch of 89.99951 rounds up to 90.0, and 0.1 is written
  // as such, not as the longer value of its float. The yaw of -316.417 is not wrapped to 43.583.
  const Case cases[] = {
      {"turned past a whole turn",
       camera({4.358f, 2.9f, -11.0625f}, -316.417f, -16.699f, 60, 10.494f),
       R"({"fly":true,"fov":60.0,"pitch":-16.699,"position":[4.358,2.9,-11.063],"speed":10.494,"yaw":-316.417})"},
      {"more decimals than three",
       camera({0.0004f, -0.0006f, 123.45649f}, 12.3456f, 89.99951f, 75.5f, 0.1f),
       R"({"fly":true,"fov":75.5,"pitch":90.0,"position":[0.0,-0.001,123.456],"speed":0.1,"yaw":12.346})"},
      {"whole numbers",
       camera({0, 4, 10}, 0, -10, 70, 6),
       R"({"fly":true,"fov":70.0,"pitch":-10.0,"position":[0.0,4.0,10.0],"speed":6.0,"yaw":0.0})"},
  };
  for (const Case& c : cases) {
    WriterWorld w;
    w.engine.camera = c.camera;
    const json::Value doc = parse_checked(w.write());
    ASSERT_TRUE(doc.find("camera")) << c.what;
    EXPECT_EQ(json::to_text(*doc.find("camera")), c.written) << c.what;
  }
}

// A paused sky still counts as running, so the values it computes stay out of the file; written
// down, they would look as if someone had set them by hand.
TEST(WriteScene, WithTheSkyRunningOnlyHandSetLightingIsWritten) {
  WriterWorld w;
  ASSERT_TRUE(w.apply(R"({"lighting": {"ambient": 0.3, "fog_sun": 0.5}, "sky": {"time": 6.5, "paused": true}})"));
  const json::Value doc = parse_checked(w.write());
  const json::Value& lighting = *doc.find("lighting");
  // The sky drives these keys, so none may appear, even though the lighting block itself is
  // written.
  for (const char* computed : {"sun_direction", "sun_color", "sun_intensity", "sky_top", "sky_horizon", "ground",
                               "fog", "exposure"}) {
    EXPECT_FALSE(lighting.contains(computed)) << computed;
  }
  EXPECT_EQ(json::to_text(*lighting.find("ambient")), "0.30000001192092896");
  EXPECT_EQ(json::to_text(*lighting.find("fog_sun")), "0.5");
  // The text gave just time and paused; the other fields are written with the defaults they were
  // read with.
  EXPECT_EQ(json::to_text(*doc.find("sky")),
            R"({"day_minutes":24.0,"day_of_year":80,"latitude":45.0,"paused":true,"time":6.5,"weather":"clear"})");
}

TEST(WriteScene, ASceneRoundTrips) {
  // The block mixes values that differ from the defaults with fields left out, so the text that
  // comes back is longer than this one, and the second pass is the one that must match exactly.
  WriterWorld w;
  const char* text = R"({
    "lighting": {"sun_intensity": 2.5, "fog": 0.01, "fog_color": "#808080", "wind": {"direction": 45, "speed": 3}},
    "camera": {"position": [1, 2.5, 3], "yaw": 30, "pitch": -10, "fov": 70, "walk": true},
    "terrain": {},
    "streaming": {"radius": 250},
    "cells": {"size": 64, "load": 200, "unload": 260, "dir": "world/cells"},
    "entities": [
      {"name": "crate", "position": [1.5, 0, -2], "rotation": [0, 90, 0], "color": "#ff0000", "tag": 3},
      {"name": "ball", "mesh": "sphere", "scale": 0.5, "body": "dynamic", "mass": 2}
    ]})";
  ASSERT_TRUE(w.apply(text));
  // The message is evaluated only when the check fails, so errors[0] is not touched while the list
  // is empty.
  ASSERT_TRUE(w.host.errors.empty()) << w.host.errors[0];
  const std::string first = w.write();
  const json::Value doc = parse_checked(first);
  // Keys come in alphabetical order, whatever their order in the input, and there is no sky
  // because the scene had none.
  EXPECT_EQ(keys(doc), (std::vector<std::string>{"camera", "cells", "entities", "lighting", "streaming", "terrain"}));
  EXPECT_EQ(json::to_text(*doc.find("camera")),
            R"({"fly":true,"fov":70.0,"pitch":-10.0,"position":[1.0,2.5,3.0],"speed":6.0,"walk":true,"yaw":30.0})");
  EXPECT_EQ(json::to_text(*doc.find("cells")),
            R"({"budget_ms":2.0,"dir":"world/cells","load":200.0,"size":64.0,"unload":260.0})");
  EXPECT_EQ(json::to_text(*doc.find("streaming")), R"({"radius":250.0})");
  // An empty terrain block is written back with its settings spelled out, so the file shows what
  // can be changed.
  EXPECT_EQ(keys(*doc.find("terrain")),
            (std::vector<std::string>{"base", "detail", "erosion", "feature", "features", "height", "heightmap",
                                      "hills", "island", "layers", "material", "mountains", "overview", "points",
                                      "rivers", "ruggedness", "scatter", "seed", "size", "spacing", "splat",
                                      "stream_radius", "tile", "view", "water"}));
  const json::Value& lighting = *doc.find("lighting");
  EXPECT_EQ(json::to_text(*lighting.find("fog")), "0.009999999776482582");  // exact, not rounded
  EXPECT_EQ(json::to_text(*lighting.find("fog_color")), "\"#808080\"");
  EXPECT_EQ(json::to_text(*lighting.find("wind")), R"({"direction":45.0,"speed":3.0})");
  // The crate gains the default mesh and the ball the default color and position, since these are
  // written even when the text left them out. Mass and body appear for the ball alone, which was
  // given them.
  EXPECT_EQ(json::to_text(*doc.find("entities")),
            R"([{"color":"#ff0000","mesh":"cube","name":"crate","position":[1.5,0.0,-2.0],"rotation":[0.0,90.0,0.0],)"
            R"("tag":3},{"body":"dynamic","color":"#dadada","mass":2.0,"mesh":"sphere","name":"ball",)"
            R"("position":[0.0,0.0,0.0],"scale":0.5}])");

  expect_canonical(first);
  // Written, read and applied again, it writes the same text.
  WriterWorld again;
  // A fresh world leaves nothing over from the first, so equal text means that the file holds all
  // that the writer looks at.
  ASSERT_TRUE(again.apply(first));
  EXPECT_EQ(again.write(), first);
}

TEST(WriteScene, KeptLinesComeLastAndCellEntitiesAreLeftOut) {
  WriterWorld w;
  // The table knows guard but not ghost, so the entity that asks for ghost cannot be built. Its
  // line is kept and written back, so the entry is not lost from the file.
  w.host.prefab_table["guard"] = parse_checked(R"({"mesh": "sphere"})");
  ASSERT_TRUE(w.apply(R"({"cells": {}, "entities": [{"prefab": "ghost", "name": "g"}, {"name": "a"}]})"));
  const engine::EntityId from_cell = w.engine.entities.insert("from_cell", engine::EntityRecord{});
  // Being listed here is what marks an entity as belonging to a cell; the record itself is like
  // the others.
  w.scene.cell_state.cell_entities.insert(from_cell);
  // Put straight into the engine, this one belongs to neither the scene's text nor a cell. A scene
  // file takes it in.
  w.engine.entities.insert("loose", engine::EntityRecord{});
  // What the terrain made comes back from its block, never from the file.
  w.engine.terrain.owned_entities.insert(w.engine.entities.insert("", engine::EntityRecord{}));

  const std::string written = w.write();
  expect_canonical(written);
  const json::Value scene_file = *parse_checked(written).find("entities");
  constexpr const char* kA = R"({"color":"#dadada","mesh":"cube","name":"a","position":[0.0,0.0,0.0]})";
  // The ghost entry came first in the input but is written last, after the live entities. The
  // entities from the cell and the terrain are absent.
  EXPECT_EQ(json::to_text(scene_file),
            std::string("[") + kA + R"(,{"color":"#dadada","mesh":"cube","name":"loose","position":[0.0,0.0,0.0]},)" +
                R"({"name":"g","prefab":"ghost"}])");
  // A save keeps only the scene's own entities; cells are saved with the cell state.
  const json::Value save = *parse_checked(w.write(true)).find("entities");
  EXPECT_EQ(json::to_text(save), std::string("[") + kA + R"(,{"name":"g","prefab":"ghost"}])");
}

TEST(SceneEntityJson, FullEntitiesLeaveTheirDefaultsOut) {
  // Fields are set explicitly to their default values, and the result must look as if they had
  // never been set.
  engine::EntityDesc d;
  d.name = "box";
  d.rotation = std::array<float, 3>{0, 0, 0};
  d.scale = engine::ScaleDesc(1.0f);
  d.emissive = 0;
  d.roughness = 0.6f;
  d.metallic = 0;
  d.visible = true;
  d.tag = 0;
  EXPECT_EQ(json::to_text(scene_entity_to_json(d)), R"({"name":"box"})");
  // Three ones scale the same as a single 1, but the test for the default looks at the uniform
  // form, so the array is written.
  d.scale = engine::ScaleDesc(std::array<float, 3>{1, 1, 1});
  d.visible = false;
  // Defaults are compared without the tolerance used for prefab instances: 0.601 is a mere
  // thousandth away from 0.6 and is still written.
  d.roughness = 0.601f;
  EXPECT_EQ(json::to_text(scene_entity_to_json(d)),
            R"({"name":"box","roughness":0.6010000109672546,"scale":[1.0,1.0,1.0],"visible":false})");
}

// An instance is stored as what differs from its prefab's baseline. A baseline key that the entity
// lacks is written as null, so that loading does not bring it back from the prefab; a missing vars
// block is the exception and writes nothing.
TEST(SceneEntityJson, InstancesWriteOnlyWhatDiffers) {
  const json::Value baseline = parse_checked(R"({"mesh": "sphere", "name": "guard", "mass": 20, "light": true,
      "vars": {"hp": 10, "speed": 2}, "ai": {"def": "guard", "state": "idle"}, "nav": {"speed": 3},
      "particles": ["smoke", "fire"], "scale": 2})");
  struct Case {
    const char* entity;
    const char* written;
    // Off, changes the running game made to ai state and nav targets are ignored. On, they are
    // kept for a save.
    bool keep_live_state = false;
  };
  // Mass 20.015 counts as unchanged and 20.1 does not. Scale 2 equals [2, 2, 2], and particles
  // match in either order and as a list or an object. Vars are compared key by key: hp 30 is
  // written, and the missing speed becomes null. With live state kept, ai and nav are written
  // whole, nav even when equal to the baseline. A different ai definition, "warden", is a real
  // change and is written without live state too.
  const Case cases[] = {
      {R"({"mesh": "sphere", "name": "guard", "mass": 20.015, "light": true, "position": [4, 0, 2]})",
       R"({"ai":null,"nav":null,"particles":null,"position":[4,0,2],"prefab":"p","scale":null})"},
      {R"({"mesh": "sphere", "name": "guard", "mass": 20.1, "light": true, "scale": [2, 2, 2]})",
       R"({"ai":null,"mass":20.1,"nav":null,"particles":null,"prefab":"p"})"},
      {R"({"mesh": "sphere", "name": "guard", "mass": 20, "scale": 2, "vars": {"hp": 30},
           "ai": {"def": "guard", "state": "chase"}, "nav": {"speed": 3, "target": [1, 2, 3]},
           "particles": {"emitters": ["fire", "smoke"], "playing": true}})",
       R"({"light":null,"prefab":"p","vars":{"hp":30,"speed":null}})"},
      {R"({"mesh": "sphere", "name": "guard", "mass": 20, "scale": 2, "light": true, "vars": {"hp": 10, "speed": 2},
           "ai": {"def": "guard", "state": "chase"}, "nav": {"speed": 3}, "particles": ["fire", "smoke"]})",
       R"({"ai":{"def":"guard","state":"chase"},"nav":{"speed":3},"prefab":"p"})", true},
      {R"({"mesh": "sphere", "name": "guard", "mass": 20, "scale": 2, "light": true, "ai": "warden",
           "nav": {"speed": 3}, "particles": ["fire", "smoke"]})",
       R"({"ai":"warden","prefab":"p"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::to_text(prefab_instance_to_json("p", parse_checked(c.entity), baseline, c.keep_live_state)),
              c.written)
        << c.entity;
  }
}

TEST(SceneEntityJson, NearlyEqual) {
  // The gap of 0.015 passes at 20 while 0.1 does not; below, the same comparison reaches into
  // arrays and objects.
  EXPECT_TRUE(json_nearly_equal(parse_checked("20"), parse_checked("20.015")));
  EXPECT_FALSE(json_nearly_equal(parse_checked("20"), parse_checked("20.1")));
  EXPECT_TRUE(json_nearly_equal(parse_checked("0"), parse_checked("0.001")));
  EXPECT_TRUE(json_nearly_equal(parse_checked("[1, {\"a\": 2}]"), parse_checked("[1.0005, {\"a\": 2}]")));
  // Arrays of different lengths differ, even when the shared front part matches.
  EXPECT_FALSE(json_nearly_equal(parse_checked("[1, 2]"), parse_checked("[1, 2, 3]")));
  EXPECT_FALSE(json_nearly_equal(parse_checked("\"Guard\""), parse_checked("\"guard\"")));
  // Kinds are not converted, so null and false stay apart.
  EXPECT_FALSE(json_nearly_equal(parse_checked("null"), parse_checked("false")));
  // Positions need a stricter comparison. A gap in the same proportion as 20 to 20.015 would be 15
  // metres at 20000 and would hide a real move.
  EXPECT_TRUE(positions_nearly_equal(parse_checked("[20000, 0, 0]"), parse_checked("[20000.00005, 0, 0]")));
  EXPECT_FALSE(positions_nearly_equal(parse_checked("[20000, 0, 0]"), parse_checked("[20001, 0, 0]")));
}

TEST(SceneEntityJson, BaselinesAndTheCache) {
  engine::Engine engine;
  PrefabMap prefabs;
  prefabs["crate"] = parse_checked(R"({"name": "crate", "roughness": 0.6, "script": "crate.luau", "ground": true,
                                       "vars": {"hp": 3}})");
  // The mesh name does not resolve, so this prefab cannot be turned into a full entity.
  prefabs["broken"] = parse_checked(R"({"mesh": "nope", "ground": true, "tag": 2})");
  const json::Value crate = *prefab_baseline(prefabs, engine, "crate");
  // The baseline holds the defaults spelled out, such as color and scale, so that an instance has
  // something to be compared with in those fields. Ground is dropped, and roughness shows the
  // float value of 0.6.
  EXPECT_EQ(json::to_text(crate),
            R"({"color":"#dadada","emissive":0.0,"mesh":"cube","metallic":0.0,"name":"crate",)"
            R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,"script":"crate.luau",)"
            R"("tag":0,"vars":{"hp":3},"visible":true})");
  // For a prefab that cannot be built, the baseline falls back to its own JSON without ground, and
  // no defaults are filled in.
  EXPECT_EQ(json::to_text(*prefab_baseline(prefabs, engine, "broken")), R"({"mesh":"nope","tag":2})");
  EXPECT_FALSE(prefab_baseline(prefabs, engine, "ghost"));

  PrefabBaselineCache cache;
  engine::EntityDesc instance;
  instance.prefab = "ghost";
  instance.name = "lost";
  // With no baseline to compare with, the instance is written with the fields it has, and the
  // prefab name is kept.
  EXPECT_EQ(json::to_text(scene_entity_entry_to_json(prefabs, engine, instance, false, cache)),
            R"({"name":"lost","prefab":"ghost"})");
  instance.prefab = "crate";
  for (int i = 0; i < 10; ++i) scene_entity_entry_to_json(prefabs, engine, instance, false, cache);
  // Ten calls for crate add one entry, and the missing ghost takes the other, so a failed lookup
  // is remembered as well.
  EXPECT_EQ(cache.size(), 2u);
}

// Instances saved as differences keep real changes: a far-away move of a
// metre and a change of letter case.
TEST(SceneEntityJson, RealChangesSurviveSaveAndReload) {
  WriterWorld w;
  // Names differ from each other by letter case only.
  auto names = [](engine::Engine& engine) {
    engine.asset_names.set_mesh_name("rock", 14);
    engine.asset_names.set_mesh_name("Rock", 15);
    engine.asset_names.set_material_name("stone", 1);
    engine.asset_names.set_material_name("Stone", 2);
  };
  names(w.engine);
  w.host.prefab_table["tower"] = parse_checked(R"({"name": "tower", "position": [20000, 0, 0], "script": "tower.luau",
                                                   "mesh": "rock", "material": "stone"})");
  // Near 20000 neighbouring floats are about 0.002 apart, so 20000.00004 is stored as exactly
  // 20000 and matches the prefab. The first entry has moved a whole metre. The third differs from
  // the prefab in letter case alone.
  ASSERT_TRUE(w.apply(R"({"entities": [
      {"prefab": "tower", "position": [20001, 0, 0]},
      {"prefab": "tower", "position": [20000.00004, 0, 0]},
      {"prefab": "tower", "name": "Tower", "script": "Tower.luau", "mesh": "Rock", "material": "Stone"}]})"));
  ASSERT_TRUE(w.host.errors.empty()) << w.host.errors[0];
  const std::string saved = w.write();
  const json::Value entities = *parse_checked(saved).find("entities");
  // The second entry shrinks to its prefab name, while the metre and the four changes of case are
  // written out.
  EXPECT_EQ(json::to_text(entities), R"([{"position":[20001.0,0.0,0.0],"prefab":"tower"},{"prefab":"tower"},)"
                                     R"({"material":"Stone","mesh":"Rock","name":"Tower","prefab":"tower",)"
                                     R"("script":"Tower.luau"}])");
  WriterWorld again;
  names(again.engine);
  // The saved text refers to the prefab by name and holds only differences, so the same table must
  // be there before it is applied.
  again.host.prefab_table = w.host.prefab_table;
  ASSERT_TRUE(again.apply(saved));
  ASSERT_EQ(again.engine.entities.size(), 3u);
  EXPECT_EQ(again.engine.entities.records()[0].position.x, 20001.0f);
  EXPECT_EQ(again.engine.entities.records()[1].position.x, 20000.0f);
  // The description is built back from the live engine, which shows that the names reached the
  // entity and not just the text.
  const engine::EntityDesc renamed = again.host.capture_entity_desc(again.engine, again.engine.entities.ids()[2]);
  EXPECT_EQ(renamed.name, "Tower");
  EXPECT_EQ(renamed.script, "Tower.luau");
  EXPECT_EQ(renamed.mesh, "Rock");
  EXPECT_EQ(renamed.material, "Stone");
}

TEST(CellGrouping, EntitiesGroupByTheCellTheyStandIn) {
  WriterWorld w;
  // The global entity belongs to the scene, so it must not be grouped, although it stands in the
  // same cell as c.
  ASSERT_TRUE(w.apply(R"({"cells": {}, "entities": [{"name": "global", "position": [5, 0, 5]}]})"));
  engine::EntityRecord r;
  // Cells are found by rounding down, not toward zero: -0.5 / 128 falls in cell -1, and 300 / 128
  // is 2.34, so cell 2.
  r.position = {-0.5f, 0, 300};
  const engine::EntityId a = w.engine.entities.insert("a", r);
  // On the z axis, 383 is just short of 384, where cell 3 begins, so b shares the cell of a.
  r.position = {-100, 0, 383};
  const engine::EntityId b = w.engine.entities.insert("b", r);
  r.position = {0, 0, 0};
  const engine::EntityId c = w.engine.entities.insert("c", r);
  const auto cells = entities_by_cell(w.scene.cell_state, w.engine, 128);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells.at(CellKey{-1, 2}), (std::vector<engine::EntityId>{a, b}));
  EXPECT_EQ(cells.at(CellKey{0, 0}), (std::vector<engine::EntityId>{c}));

  // A stopped cell state gives no groups, even though the entities are still in the engine.
  w.scene.cell_state.stopped = true;
  EXPECT_TRUE(entities_by_cell(w.scene.cell_state, w.engine, 128).empty());
  // Converting NaN or an out-of-range float to an integer is undefined in C++, so these inputs
  // need fixed answers: zero for NaN, and the nearest int32 limit for 3e38 / 0.5 and its negative.
  EXPECT_EQ(cell_index(std::nanf(""), 128), 0);
  EXPECT_EQ(cell_index(3e38f, 0.5f), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(cell_index(-3e38f, 0.5f), std::numeric_limits<int32_t>::min());
}

TEST(CellGrouping, WeatherValuesAreWrittenInKeyOrder) {
  json::Value save = json::Value::object();
  engine::WeatherValues rain;
  rain.rain = 0.75f;
  // JSON has no infinity, so the third component is written as null, and the array keeps its three
  // places.
  rain.fog_tint = {1, 0.5f, std::numeric_limits<float>::infinity()};
  save.set("weather", engine::weather_values_json(rain));
  EXPECT_EQ(json::to_text(save),
            R"({"weather":{"cloud_coverage":0.0,"cloud_density":0.0,"fog":0.0,"fog_tint":[1.0,0.5,null],"rain":0.75,)"
            R"("snow":0.0,"sun_dim":0.0,"wetness":0.0,"wind_direction":0.0,"wind_speed":0.0}})");
}

}  // namespace
}  // namespace hv::play
