// Entity and world values as command arguments, the digests of answers, and
// the readers of the lighting, terrain, project and game.json answers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/values/entity_changes.h"
#include "editor/values/entity_summary.h"
#include "editor/values/file_names.h"
#include "editor/values/project_views.h"
#include "editor/values/view_ray.h"
#include "editor/values/world_settings.h"
#include "editor/tests/fake_game.h"
#include "platform/core/overloaded.h"

namespace hv::editor {
namespace {

using testing::parse;

// "(none)" is not valid JSON, so a missing result can't be mistaken for any value that was written
// out.
std::string text_of(const std::optional<json::Value>& v) { return v ? json::to_text(*v) : "(none)"; }

// Both sides of a comparison start from this, so they differ only where a case changes them. The
// id is fixed because it appears in the expected text.
EntitySnapshot entity(uint64_t id = 7) {
  EntitySnapshot s;
  s.id = id;
  return s;
}

// Widening 0.1f to a double and printing that would give 0.10000000149011612, so the number goes
// through the float's own shortest text. JSON has no NaN or infinity, which is why both become
// null.
TEST(TidyNumbers, ShortestTextOfTheFloatAndNullWhenNotFinite) {
  EXPECT_EQ(json::to_text(tidy_number(0.1f)), "0.1");
  EXPECT_EQ(json::to_text(tidy_number(3.0f)), "3.0");
  EXPECT_EQ(json::to_text(tidy_number(-0.25f)), "-0.25");
  EXPECT_EQ(json::to_text(tidy_number(std::nanf(""))), "null");
  EXPECT_EQ(json::to_text(tidy_number(std::numeric_limits<float>::infinity())), "null");
  EXPECT_EQ(colour_text({255, 0, 16}), "#ff0010");
  EXPECT_EQ(colour_text({255, 255, 255}), "#ffffff");
}

TEST(EntityChanges, TheCasesOfTheWorkingCopy) {
  struct Case {
    const char* what;
    // A case gets both snapshots, since some need a starting value other than the default, such as
    // a light that is there before and gone after.
    void (*change)(EntitySnapshot& base, EntitySnapshot& working);
    const char* want;  // compact JSON; "(none)" for no result
  };
  // light_shadows also tells whether there is a light at all: unset means none, 0 a light without
  // shadows, 1 one with them. That is why setting it to 0 on the base alone reads as a light
  // removed, and on the working copy alone as a light added with all the members of its type.
  const Case cases[] = {
      {"identical snapshots give nothing", [](EntitySnapshot&, EntitySnapshot&) {}, "(none)"},
      {"only the rotation: id and all three components",
       [](EntitySnapshot&, EntitySnapshot& w) { w.rotation[1] = 90; }, R"({"id":7,"rotation":[0.0,90.0,0.0]})"},
      {"white to pure red", [](EntitySnapshot& b, EntitySnapshot& w) { b.color = {255, 255, 255}, w.color = {255, 0, 0}; },
       R"({"color":"#ff0000","id":7})"},
      {"a float through its shortest text", [](EntitySnapshot&, EntitySnapshot& w) { w.roughness = 0.1f; },
       R"({"id":7,"roughness":0.1})"},
      {"a NaN always differs and is written null",
       [](EntitySnapshot& b, EntitySnapshot& w) { b.mass = w.mass = std::nanf(""); }, R"({"id":7,"mass":null})"},
      {"a body outside the table is none", [](EntitySnapshot&, EntitySnapshot& w) { w.body = 9; },
       R"({"body":"none","id":7})"},
      {"a shape outside the table is auto", [](EntitySnapshot& b, EntitySnapshot& w) { b.shape = 1, w.shape = 42; },
       R"({"id":7,"shape":"auto"})"},
      {"a body by its name", [](EntitySnapshot&, EntitySnapshot& w) { w.body = 2; }, R"({"body":"dynamic","id":7})"},
      {"a spot light added writes every member",
       [](EntitySnapshot&, EntitySnapshot& w) { w.light_shadows = 1, w.light_is_spot = true; },
       R"({"id":7,"light":{"angle":30.0,"color":"#ffffff","inner_angle":24.0,"intensity":10.0,"range":10.0,)"
       R"("shadows":true,"type":"spot"}})"},
      {"a point light added leaves the angles out",
       [](EntitySnapshot&, EntitySnapshot& w) { w.light_shadows = 0, w.light_is_spot = false; },
       R"({"id":7,"light":{"color":"#ffffff","intensity":10.0,"range":10.0,"shadows":false,"type":"point"}})"},
      {"a light removed is false", [](EntitySnapshot& b, EntitySnapshot&) { b.light_shadows = 0; },
       R"({"id":7,"light":false})"},
      {"only a spot's inner angle",
       [](EntitySnapshot& b, EntitySnapshot& w) {
         // The light exists on both sides with the same type, so it counts as changed and not as
         // added, and just the differing angle is written.
         b.light_shadows = w.light_shadows = 1;
         b.light_is_spot = w.light_is_spot = true;
         w.light_inner_angle = 12;
       },
       R"({"id":7,"light":{"inner_angle":12.0}})"},
      {"a cleared script is null", [](EntitySnapshot& b, EntitySnapshot&) { b.script = "scripts/a.luau"; },
       R"({"id":7,"script":null})"},
      {"a cleared material is an empty text", [](EntitySnapshot& b, EntitySnapshot& w) { b.material = "wood", w.material = ""; },
       R"({"id":7,"material":""})"},
      {"the tag as the whole number it is", [](EntitySnapshot&, EntitySnapshot& w) { w.tag = 16777217; },
       R"({"id":7,"tag":16777217})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntitySnapshot base = entity(), working = entity();
    c.change(base, working);
    // The id is written only along with a change. Two equal snapshots give no result at all rather
    // than an object holding the id, so there is no empty command to send.
    EXPECT_EQ(text_of(entity_changes_json(base, working)), c.want);
  }
}

TEST(EntityChanges, SwappedTheyGiveWhatUndoesTheEdit) {
  EntitySnapshot base = entity(), working = entity();
  working.position = {1, 2, 3};
  working.light_shadows = 1;
  working.light_is_spot = true;
  working.name = "Lamp";
  // With the arguments swapped, the diff leads from the edited state back to the first one. The
  // added light becomes false, the name goes back to empty text and the position to zeros, so the
  // same function serves for undo.
  EXPECT_EQ(text_of(entity_changes_json(working, base)), R"({"id":7,"light":false,"name":"","position":[0.0,0.0,0.0]})");
}

// The sun's direction has a 1 in the middle so that a case changing only the last component can
// show that the other two are sent as well.
WorldSettings world() {
  WorldSettings w;
  w.sun_direction = {0, 1, 0};
  w.sun_intensity = 2;
  return w;
}

// A lighting diff has no id, unlike an entity's, because there is one set of world settings.
TEST(WorldChanges, TheLightingCases) {
  struct Case {
    const char* what;
    void (*change)(WorldSettings& base, WorldSettings& working);
    const char* want;
  };
  // Values are brought into range while the diff is written, not when they are edited: wind speed
  // stops at 0, light_shadows at 64, and light_shadow_size does not go below 128. Wind goes out as
  // a pair, so a changed speed carries the unchanged direction. A cleared fog colour has no form
  // in the command and yields no key.
  const Case cases[] = {
      {"nothing differs", [](WorldSettings&, WorldSettings&) {}, "(none)"},
      {"keys in byte order", [](WorldSettings&, WorldSettings& w) { w.exposure = 1.5f, w.bloom = 0.2f; },
       R"({"bloom":0.2,"exposure":1.5})"},
      {"wind speed -3 is sent as 0, with the direction",
       [](WorldSettings&, WorldSettings& w) { w.wind_speed = -3; }, R"({"wind":{"direction":0.0,"speed":0.0}})"},
      {"light_shadows 100 is 64", [](WorldSettings&, WorldSettings& w) { w.light_shadows = 100; },
       R"({"light_shadows":64})"},
      {"light_shadow_size 50 is 128", [](WorldSettings&, WorldSettings& w) { w.light_shadow_size = 50; },
       R"({"light_shadow_size":128})"},
      {"light_shadows 2.5 rounds away from zero", [](WorldSettings&, WorldSettings& w) { w.light_shadows = 2.5f; },
       R"({"light_shadows":3})"},
      {"a cleared fog colour gives no key", [](WorldSettings& b, WorldSettings&) { b.fog_color = Rgb8{1, 2, 3}; },
       "(none)"},
      {"a fog colour given", [](WorldSettings&, WorldSettings& w) { w.fog_color = Rgb8{0, 128, 255}; },
       R"({"fog_color":"#0080ff"})"},
      {"the sun's direction as a whole vector", [](WorldSettings&, WorldSettings& w) { w.sun_direction[2] = 0.5f; },
       R"({"sun_direction":[0.0,1.0,0.5]})"},
      {"shadows off", [](WorldSettings&, WorldSettings& w) { w.shadows = false; }, R"({"shadows":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldSettings base = world(), working = world();
    c.change(base, working);
    EXPECT_EQ(text_of(world_changes_json(base, working)), c.want);
  }
}

// Halves go away from zero on both sides: 3.5 gives 4 and -2.5 gives -3, where adding a half and
// rounding down would give -2. Out-of-range input stops at the nearest limit and NaN becomes 0,
// since converting such values straight to an integer is undefined in C++.
TEST(WholeNumbers, RoundHalfAwayFromZeroWithSaturation) {
  EXPECT_EQ(whole_u32(3.5), 4u);
  EXPECT_EQ(whole_u32(-2), 0u);
  EXPECT_EQ(whole_u32(3.4), 3u);
  EXPECT_EQ(whole_u32(std::nan("")), 0u);
  EXPECT_EQ(whole_u32(1e12), 4294967295u);
  EXPECT_EQ(whole_clamped(-2.5, -10, 10), -3);
}

TEST(EntitySummaries, KindsVisibilityAndSkippedElements) {
  // Covers the order of kinds and the odd values. Entity 1 has a light and a script and counts as
  // a light. Entity 2 has light false, which is no light, so its ai decides. A null script leaves
  // 3 plain. The number 1 is not a boolean, so 4 stays visible, and the numeric name of 8 reads as
  // empty. Elements without a whole, non-negative id are left out and the rest keep their order.
  const json::Value list = parse(R"([
    {"id": 1, "name": "Lamp", "light": {}, "script": "a.luau"},
    {"id": 2, "light": false, "ai": {}},
    {"id": 3, "script": null},
    {"id": 4, "anim": "walk", "visible": 1},
    {"name": "no id"},
    {"id": -5}, {"id": 5.5}, 7,
    {"id": 6, "nav": true, "visible": false, "mesh": "cube"},
    {"id": 8, "script": "b.luau", "name": 3}])");
  const std::vector<EntitySummary> got = entity_summary_from_json(list);
  const std::vector<EntitySummary> want = {
      {"Lamp", "", 1, true, EntityKind::Light},   {"", "", 2, true, EntityKind::Behaviour},
      {"", "", 3, true, EntityKind::Plain},       {"", "", 4, true, EntityKind::Behaviour},
      {"", "cube", 6, false, EntityKind::Behaviour}, {"", "", 8, true, EntityKind::Scripted},
  };
  EXPECT_EQ(got, want);
  // A single entity object is not a list, and it yields an empty result instead of one summary.
  EXPECT_TRUE(entity_summary_from_json(parse(R"({"id": 1})")).empty());
}

TEST(PointLists, OnlyArraysOfThreeNumbers) {
  // Items must have exactly three elements, all numbers. A list of four is dropped rather than cut
  // to three, and "3" as text does not count as a number.
  const std::vector<Vec3f> got = vec3_items(parse(R"([[1, 2], [1, 2, "3"], [1, 2, 3], [0.5, -1, 2e3], [1, 2, 3, 4]])"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (Vec3f{1, 2, 3}));
  EXPECT_EQ(got[1], (Vec3f{0.5f, -1, 2000}));
  // Names are treated more loosely than points: an element that is not text is kept as its compact
  // JSON, so the list has as many entries as the array.
  EXPECT_EQ(name_list(parse(R"(["a", 3, {"b": 1}, null])")), (std::vector<std::string>{"a", "3", R"({"b":1})", "null"}));
  EXPECT_TRUE(name_list(parse(R"({"a": 1})")).empty());
}

// Holds just the members the reader insists on. The cases below start from it and add, replace or
// erase one member at a time.
constexpr const char* kLighting = R"({"sun_direction": [0, 1, 0], "sun_intensity": 3, "ambient": 0.4, "fog": 0.01,
  "exposure": 1, "gi": 0.5})";

TEST(LightingReader, RequiredMembersAndDefaults) {
  const std::optional<WorldSettings> plain = world_settings_from_json(parse(kLighting));
  ASSERT_TRUE(plain);
  // From here on the members are absent from the answer, so these are the reader's defaults.
  // Absent fog colour stays unset instead of getting a default colour.
  EXPECT_EQ(plain->sun_color, (Rgb8{255, 244, 229}));
  EXPECT_EQ(plain->sky_top, (Rgb8{92, 140, 214}));
  EXPECT_EQ(plain->ground, (Rgb8{110, 100, 88}));
  EXPECT_EQ(plain->bloom, 0.05f);
  EXPECT_EQ(plain->shadow_distance, 60);
  EXPECT_EQ(plain->light_shadows, 8);
  EXPECT_EQ(plain->light_shadow_size, 512);
  EXPECT_EQ(plain->lod_pixels, 1);
  EXPECT_TRUE(plain->shadows);
  EXPECT_FALSE(plain->fog_color);

  // A direction of the wrong length or with a text element refuses the whole answer, not just that
  // member, so no settings with a half-read sun come out.
  for (const char* sun : {"[0, 1]", "[0, 1, 0, 1]", R"([0, "1", 0])"}) {
    json::Value v = parse(kLighting);
    v.set("sun_direction", parse(sun));
    EXPECT_FALSE(world_settings_from_json(v)) << sun;
  }
  for (const char* key : {"sun_intensity", "ambient", "fog", "exposure", "gi"}) {
    json::Value v = parse(kLighting);
    v.erase(key);
    EXPECT_FALSE(world_settings_from_json(v)) << key;
  }
  json::Value v = parse(kLighting);
  // An optional member is treated more gently than a required one: five hex digits leave the fog
  // colour unset, and the rest of the answer is still read. Digits may be in either case, so
  // "#0a0B0c" gives 10, 11, 12.
  v.set("fog_color", "#12345");
  EXPECT_FALSE(world_settings_from_json(v)->fog_color);
  v.set("fog_color", "#0a0B0c");
  EXPECT_EQ(world_settings_from_json(v)->fog_color, (Rgb8{10, 11, 12}));
  v.set("wind", parse(R"({"direction": 90, "speed": 4})"));
  // Text is not a boolean, so shadows keeps its default of true.
  v.set("shadows", "yes");
  const WorldSettings w = *world_settings_from_json(v);
  EXPECT_EQ(w.wind_direction, 90);
  EXPECT_EQ(w.wind_speed, 4);
  EXPECT_TRUE(w.shadows);
}

TEST(TerrainReader, PresenceLayersAndMarks) {
  // The reader updates a status that already exists, so what was there before matters. The brush
  // and the selected layer are set first to see what each answer leaves alone.
  TerrainStatus t;
  t.brush_active = true;
  t.brush_ring = {{1, 2, 3}};
  t.selected_layer = 5;
  read_terrain_status(parse(R"({"ready": true, "layers": ["#ff8000", "ff8000", "#ff80001", "#00ff00"],
                                "tiles": 4, "build_ms": 2.5, "edited": true})"),
                      t);
  EXPECT_TRUE(t.present);
  EXPECT_TRUE(t.brush_active);
  // The second colour lacks its # and the third has seven digits, so both are skipped and two
  // remain, with full alpha added. The selected layer 5 is then beyond the end and drops to the
  // last index, 1.
  EXPECT_EQ(t.layer_colours, (std::vector<std::array<uint8_t, 4>>{{255, 128, 0, 255}, {0, 255, 0, 255}}));
  EXPECT_EQ(t.selected_layer, 1u);
  EXPECT_EQ(t.tiles, 4u);
  EXPECT_EQ(t.build_ms, 2.5f);
  EXPECT_TRUE(t.edited);
  // A size alone is enough for the terrain to count as present. A missing "ready" turns it off,
  // while a missing "edited" keeps the earlier mark. Without layers the selection falls back to 0.
  read_terrain_status(parse(R"({"size": 512})"), t);
  EXPECT_TRUE(t.present);
  EXPECT_FALSE(t.ready);
  EXPECT_TRUE(t.edited) << "only a boolean changes the mark";
  EXPECT_EQ(t.selected_layer, 0u);
  // This answer has neither "ready" nor "size", so the terrain counts as absent, and the brush and
  // its ring go with it.
  read_terrain_status(parse(R"({"building": true})"), t);
  EXPECT_FALSE(t.present);
  EXPECT_FALSE(t.brush_active);
  EXPECT_TRUE(t.brush_ring.empty());
}

TEST(ProjectFilesReader, SortsEachPathIntoOneList) {
  // Folder names are matched by exact case, so "Scenes/b.json" lands nowhere, while the extension
  // is not, so "art/T.PNG" is a texture. Scripts are known by extension alone, in any folder. A
  // language must lie directly in lang/ and is listed by its bare name. Empty paths and elements
  // of the wrong type are skipped.
  const ProjectLists lists = project_lists_from_json(parse(R"({"files": [
    {"path": "scenes/a.json"}, {"path": "Scenes/b.json"}, {"path": "scripts/x.luau"}, {"path": "art/T.PNG"},
    {"path": "lang/fr.json"}, {"path": "lang/x/y.json"}, {"path": "old.rhai"}, {"path": ""}, {"path": 3}, 7,
    {"path": "art/a.png"}, {"path": "scenes/.json"}]})"));
  // The lists come out in byte order, not in the order of the answer: "." sorts before "a", and
  // the capital "T" below before the small "a".
  EXPECT_EQ(lists.scenes, (std::vector<std::string>{"scenes/.json", "scenes/a.json"}));
  EXPECT_EQ(lists.scripts, (std::vector<std::string>{"old.rhai", "scripts/x.luau"}));
  EXPECT_EQ(lists.textures, (std::vector<std::string>{"art/T.PNG", "art/a.png"}));
  EXPECT_EQ(lists.languages, (std::vector<std::string>{"fr"}));
}

TEST(GameSettingsReader, FormErrorsAndChanges) {
  // Text that parses but is not an object has its own message. For text that doesn't parse, only
  // the prefix is checked, as the rest comes from the parser.
  EXPECT_EQ(game_settings_form_from_text("[1]", {}).error().message, "game.json is not a JSON object");
  EXPECT_TRUE(game_settings_form_from_text("{", {}).error().message.starts_with("game.json: "));
  // A window with one number is not an error. Both sides fall back to 1600 by 900, and the 1280 is
  // not used on its own.
  Result<GameSettingsForm> short_window = game_settings_form_from_text(R"({"window": [1280]})", {});
  ASSERT_TRUE(short_window);
  EXPECT_EQ(short_window->window_width, 1600);
  EXPECT_EQ(short_window->window_height, 900);
  ProjectLists lists;
  lists.scenes = {"scenes/main.json"};
  Result<GameSettingsForm> form =
      game_settings_form_from_text(R"({"title": "My Game", "window": [1280, 720], "save_version": 3, "extra": 1})", lists);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->text("title"), "My Game");
  EXPECT_EQ(form->text("icon"), "");
  EXPECT_EQ(form->window_width, 1280);
  EXPECT_EQ(form->save_version, 3);
  EXPECT_EQ(form->lists, lists);
  // The parsed object is kept whole, with members the form has no field for, so they are still at
  // hand after reading.
  EXPECT_TRUE(form->parsed.contains("extra"));
  EXPECT_FALSE(project_settings_changed(*form));
  // text() gives a reference into the form, so assigning through it is the edit. Marking the form
  // saved makes the current values the ones later changes are measured against.
  form->text("company") = "Me";
  EXPECT_TRUE(project_settings_changed(*form));
  mark_project_settings_saved(*form);
  EXPECT_FALSE(project_settings_changed(*form));
  // Both sides hold NaN, and NaN is unequal even to itself, so the form reads as changed although
  // the two were set alike.
  form->save_version = std::nanf("");
  form->loaded_save_version = std::nanf("");
  EXPECT_TRUE(project_settings_changed(*form)) << "a NaN counts as a difference";
}

TEST(FileNames, ExportNamesScriptStemsAndTimes) {
  // Characters such as the colon are removed, not replaced, and dots and spaces are trimmed from
  // the ends. A name made only of those comes out empty, so a caller has to be ready for an empty
  // result.
  EXPECT_EQ(clean_file_name("My Game: Part 2."), "My Game Part 2");
  EXPECT_EQ(clean_file_name("  a<b>c|d?e*f\"g/h\\i\x01 ... "), "abcdefghi");
  EXPECT_EQ(clean_file_name(" ..."), "");
  EXPECT_EQ(script_stem("  Big Door!  "), "big_door");
  // Unlike clean_file_name, a stem is never left empty here: with no usable character it becomes
  // "entity".
  EXPECT_EQ(script_stem("!!!"), "entity");
  EXPECT_EQ(script_stem(""), "entity");
  // The accented letter is two bytes in UTF-8 but gives one underscore, and the space gives the
  // other. A stem is also cut at 48 characters, as the next line shows.
  EXPECT_EQ(script_stem("Caf\xc3\xa9 2"), "caf__2");
  EXPECT_EQ(script_stem(std::string(60, 'a')), std::string(48, 'a'));
  // The time is in milliseconds: 1709622489000 is 1709622489 seconds after the start of 1970. The
  // date lies just after a 29 February, so the leap day has to be counted.
  EXPECT_EQ(utc_time_text(1709622489000), "2024-03-05 07:08:09 UTC");
  EXPECT_EQ(utc_time_text(0), "1970-01-01 00:00:00 UTC");
}

TEST(PickRay, OffsetsAtTheCornersAndOfAViewOfNoSize) {
  // The angle is the whole vertical one in radians, so half of it gives the offset at the top and
  // bottom edges.
  const float t = std::tan(1.0f / 2);
  // The rectangle is given by its edges, not by its size: 10 to 410 is 400 wide and 20 to 220 is
  // 200 high. Its top left corner gives -2t across, scaled by the width over the height, and +t
  // up, as screen y runs down and the offset runs up.
  const ViewOffsets corner = pick_offsets(1.0f, {10, 20, 410, 220}, 10, 20);
  EXPECT_FLOAT_EQ(corner.x, -t * 400 / 200);
  EXPECT_FLOAT_EQ(corner.y, t);
  const ViewOffsets centre = pick_offsets(1.0f, {0, 0, 400, 200}, 200, 100);
  EXPECT_FLOAT_EQ(centre.x, 0);
  EXPECT_FLOAT_EQ(centre.y, 0);
  // A view of no size would divide zero by zero. The result is instead finite, the top left corner
  // of a square view.
  const ViewOffsets none = pick_offsets(1.0f, {5, 5, 5, 5}, 5, 5);
  EXPECT_FLOAT_EQ(none.x, -t);
  EXPECT_FLOAT_EQ(none.y, t);
  engine::Camera camera;
  camera.yaw = 0;
  camera.pitch = 0;
  // The middle of the view has zero offsets, so the direction is the camera's own: along -z with
  // no yaw or pitch. Positive yaw then turns it left, towards -x.
  const Vec3f ahead = pick_direction(camera, {0, 0, 400, 200}, 200, 100);
  EXPECT_NEAR(ahead[2], -1, 1e-6);
  camera.yaw = float(M_PI / 2);
  const Vec3f left = pick_direction(camera, {0, 0, 400, 200}, 200, 100);
  EXPECT_NEAR(left[0], -1, 1e-6) << "a quarter turn of yaw looks along -x";
}

}  // namespace
}  // namespace hv::editor

namespace hv::editor {
namespace {

// Each editable field, changed alone, is one key of the diff, and that key
// reads back as the changed value: the table, the reader and the diff agree.
TEST(EntityFields, EachFieldChangedAloneIsOneKeyThatReadsBack) {
  using S = EntitySnapshot;
  for (const engine::EntityField& f : engine::entity_fields()) {
    EntitySnapshot base = entity();
    // A light field can be changed alone only if both sides have a light. Without one the diff
    // would write a whole new light, and a light that is not a spot would leave its angles out.
    if (f.light) base.light_shadows = engine::kShadowsOff, base.light_is_spot = true;
    EntitySnapshot changed = base;
    // Picks a change by the member's type, one the diff can carry unaltered. An index into choices
    // wraps around with the remainder, because an index outside the table is written as a fallback
    // name and would not read back as itself.
    const auto change = Overloaded{
        [&](std::string S::*m) { changed.*m = "scripts/x.luau"; },
        [&](float S::*m) { changed.*m += 0.5f; },
        [&](uint32_t S::*m) { changed.*m += 3; },
        [&](Vec3f S::*m) { (changed.*m)[1] += 1; },
        [&](Rgb8 S::*m) { changed.*m = Rgb8{1, 2, 3}; },
        [&](bool S::*m) { changed.*m = !(changed.*m); },
        [&](uint64_t S::*m) { changed.*m = (changed.*m + 1) % f.choices.size(); },
        [&](uint8_t S::*m) { changed.*m = engine::kShadowsOn; },
    };
    std::visit(change, f.member);
    const std::optional<json::Value> diff = entity_changes_json(base, changed);
    ASSERT_TRUE(diff) << f.key;
    // Light fields are nested under "light", the others stand beside the id. This is why one key
    // is expected in the first case and two in the second.
    const json::Value* where = f.light ? diff->find("light") : &*diff;
    ASSERT_TRUE(where && where->is_object()) << f.key << " " << json::to_text(*diff);
    EXPECT_EQ(where->size(), f.light ? 1u : 2u) << f.key << " " << json::to_text(*diff);  // and the id
    EXPECT_TRUE(where->contains(f.key)) << f.key << " " << json::to_text(*diff);
    const std::optional<EntitySnapshot> read = entity_snapshot_from_json(*diff);
    ASSERT_TRUE(read) << f.key;
    // The diff holds one change and not a full entity, so only that member is compared. The
    // generic lambda lets one comparison serve all the member types.
    const bool same = std::visit([&](auto m) { return (*read).*m == changed.*m; }, f.member);
    EXPECT_TRUE(same) << f.key << " " << json::to_text(*diff);
  }
}

// The same for the lighting: each field changed alone is its key (the wind
// goes out whole) and reads back.
TEST(LightingFields, EachFieldChangedAloneIsItsKeyAndReadsBack) {
  using W = WorldSettings;
  for (const LightingField& f : lighting_fields()) {
    WorldSettings base;
    WorldSettings changed = base;
    // The step is 3 and not a fraction because light_shadows and light_shadow_size go out as whole
    // numbers: 8.5 would be sent as 9 and fail to read back.
    std::visit(Overloaded{
                   [&](float W::*m) { changed.*m += 3; },
                   [&](Vec3f W::*m) { (changed.*m)[1] += 1; },
                   [&](Rgb8 W::*m) { changed.*m = Rgb8{1, 2, 3}; },
                   [&](bool W::*m) { changed.*m = !(changed.*m); },
                   [&](std::optional<Rgb8> W::*m) { changed.*m = Rgb8{1, 2, 3}; },
               },
               f.member);
    const std::optional<json::Value> diff = world_changes_json(base, changed);
    ASSERT_TRUE(diff) << f.key;
    // One key even for wind, whose direction and speed travel together inside one object.
    EXPECT_EQ(diff->size(), 1u) << f.key << " " << json::to_text(*diff);
    const json::Value* where = f.wind ? diff->find("wind") : &*diff;
    ASSERT_TRUE(where && where->contains(f.key)) << f.key << " " << json::to_text(*diff);
    // What the answer always holds, then the change.
    json::Value answer = parse(R"({"sun_direction":[0,1,0],"sun_intensity":0,"ambient":0,"fog":0,"exposure":0,"gi":0})");
    // The reader refuses an answer without its required members, so the diff is laid over a full
    // one. Where the changed field is itself a required member, set replaces the zero that was
    // there.
    for (const json::Member& m : diff->members()) answer.set(m.name(), m.value);
    const std::optional<WorldSettings> read = world_settings_from_json(answer);
    ASSERT_TRUE(read) << f.key;
    const bool same = std::visit([&](auto m) { return (*read).*m == changed.*m; }, f.member);
    EXPECT_TRUE(same) << f.key << " " << json::to_text(answer);
  }
}

}  // namespace
}  // namespace hv::editor
