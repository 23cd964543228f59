// Engine commands from JSON text to reply text, as agents send them.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "engine/tests/command_text.h"
#include "engine/core/engine.h"
#include "engine/stats/first_world_frame.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Googletest builds a fresh fixture object for each test, so entity ids, the world generation and
// the input state start over every time. State kept for the whole process, such as the first world
// frame, does carry over between tests.
class EngineCommands : public ::testing::Test {
 protected:
  // The reply's result or error as compact JSON text.
  std::string run(std::string_view command) {
    // The parse result is dereferenced without a check, so a test must pass well-formed JSON. Bad
    // arguments are fine, broken syntax is not.
    json::Value reply = answer_command(engine, frame, *json::parse(command), check_args);
    // A reply holds "ok" plus either "result" or "error". The "error: " prefix lets one string
    // comparison tell a refusal from a result.
    if (reply.find("ok")->as_bool()) return json::to_text(*reply.find("result"));
    return "error: " + std::string(reply.find("error")->as_string());
  }
  json::Value result(std::string_view command) {
    json::Value reply = answer_command(engine, frame, *json::parse(command), check_args);
    // EXPECT is used because the ASSERT macros return void and cannot stand in a function that
    // returns a value. After a failure the test goes on with whatever the reply held, or a default
    // Value.
    EXPECT_TRUE(reply.find("ok")->as_bool()) << json::to_text(reply);
    return reply.find("result") ? *reply.find("result") : json::Value();
  }
  EntityId spawn(std::string_view name) {
    // The name is pasted into the JSON unescaped, so it must contain no quotes or backslashes. The
    // return value is 0 when the reply carries no id.
    json::Value r = result(R"({"cmd":"spawn","name":")" + std::string(name) + "\"}");
    return r.find("id") ? r.find("id")->number().u : 0;
  }

  Engine engine;
  // Tests fill in these figures by hand; info reads them back from here.
  FrameInfo frame;
  // Read at each call, so a test can switch argument checking on and off halfway through.
  bool check_args = false;
};

TEST_F(EngineCommands, UnknownAndEmptyNames) {
  // Two letters are swapped, which is close enough for a suggestion. The hint about help then
  // follows a question mark and starts with a capital; without a suggestion it follows a semicolon
  // in lower case.
  EXPECT_EQ(run(R"({"cmd":"spwan"})"),
            R"(error: unknown command "spwan"; did you mean "spawn"? Send {"cmd":"help"} for the list)");
  EXPECT_EQ(run(R"({"cmd":""})"), R"(error: unknown command ""; send {"cmd":"help"} for the list)");
  // All five letters differ from "spawn" by case, too far for a suggestion.
  EXPECT_EQ(run(R"({"cmd":"SPAWN"})"), R"(error: unknown command "SPAWN"; send {"cmd":"help"} for the list)");
  // Case counts: GET is three edits from get.
  EXPECT_EQ(run(R"({"cmd":"GET","id":1})"), R"(error: unknown command "GET"; send {"cmd":"help"} for the list)");
  // A name that is known but cannot run here gets its own message, not the one for unknown
  // commands.
  EXPECT_EQ(run(R"({"cmd":"screenshot"})"), "error: screenshot is not available in this build yet");
}

TEST_F(EngineCommands, HelpAndInfoPublishTheVocabulary) {
  json::Value help = result(R"({"cmd":"help"})");
  // The size is compared with the command table, so adding a command does not break this test.
  EXPECT_EQ(help.find("commands")->size(), engine_commands().rows().size());
  frame.fps = 59.6f;
  frame.frame_ms = 16.6789f;
  json::Value info = result(R"({"cmd":"info"})");
  EXPECT_EQ(info.find("api")->number().u, 2u);
  EXPECT_EQ(info.find("commands")->size(), engine_commands().rows().size());
  // 59.6 is rounded to a whole number but stays a float, hence the ".0" in the text.
  EXPECT_EQ(json::to_text(*info.find("fps")), "60.0");
  // 16.6789 is rounded to two decimals. Building the expected text from 16.68f gives both sides
  // the same digits after widening to double.
  EXPECT_EQ(json::to_text(*info.find("frame_ms")), json::to_text(json::Value(16.68f)));
  EXPECT_EQ(info.find("meshes")->size(), 14u);
  // JSON has no way to write infinity, so the member stays in the reply as null.
  frame.fps = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(result(R"({"cmd":"info"})").find("fps")->is_null());
}

// Every member of info, with the frame figures rounded in 32-bit arithmetic
// and written with the digits the 32-bit value carries.
TEST_F(EngineCommands, InfoWritesEveryMember) {
  frame.title = "Harbour";
  frame.gpu = "lavapipe";
  frame.vr = "off";
  frame.window_width = 1280;
  frame.window_height = 720;
  // A half rounds up here: 59.5 is written as 60.0.
  frame.fps = 59.5f;
  frame.frame_ms = 16.666f;
  frame.draw_calls = 12;
  // Larger than 4294967295, the top of 32 bits, so a narrower count anywhere on the way to the
  // reply would show up as a wrong number.
  frame.triangles = 5000000000ull;
  frame.lod_meshes = 3;
  frame.lod_building = 1;
  frame.gi_voxels = 64;
  frame.gi_probes = 8;
  // This figure keeps one decimal: 3.14159 becomes 3.1f, whose exact value is written as
  // 3.0999999046325684. frame_ms keeps two, so 16.666 becomes 16.67f.
  frame.gi_update_ms = 3.14159f;
  frame.gi_passes = 2;
  frame.gi_threads = 4;
  engine.time = 1.5f;
  spawn("a");
  json::Value info = result(R"({"cmd":"info"})");
  ASSERT_TRUE(info.is_object());
  EXPECT_EQ(info.find("meshes")->size(), 14u);
  EXPECT_EQ((*info.find("meshes"))[0], json::Value("cube"));
  // The two long lists are taken out so that the rest can be compared as one exact text; their
  // sizes are checked in the tests of help and info.
  info.erase("commands");
  info.erase("meshes");
  // Kept for the whole process; its own test follows.
  ASSERT_TRUE(info.find("first_world_frame_s"));
  info.erase("first_world_frame_s");
  // Members are written in alphabetical order, whatever order they were set in. Values nobody set
  // still appear, as null, zero or false, so a new member of info must be added here too.
  EXPECT_EQ(json::to_text(info),
            R"({"api":2,"cluster_lod":{"building":1,"meshes":3},"draw_calls":12,"entities":1,"fps":60.0,)"
            R"("frame_ms":16.670000076293945,"gi":{"passes":2,"probes":8,"threads":4,)"
            R"("update_ms":3.0999999046325684,"voxels":64},"gpu":"lavapipe","hardware":null,)"
            R"("terra":{"build_ms":0.0,"building":false,"detail_budget_mb":0.0,"detail_loading":0,"detail_mb":0.0,)"
            R"("detail_skipped":0,"detail_tiles":0,"instanced":0,"instanced_cells":0,"lakes":0,"ready":false,)"
            R"("rivers":0,"scattered":0,"stream":{"at_s":0.0,"entities_ms":0.0,"physics_ms":0.0,"scatter_ms":0.0,"tiles_ms":0.0,"total_ms":0.0},)"
            R"("stream_pending":0,"streamed_in":0,"streamed_out":0,"tiles":0,)"
            R"("worst_stream":{"at_s":0.0,"entities_ms":0.0,"physics_ms":0.0,"scatter_ms":0.0,"tiles_ms":0.0,"total_ms":0.0}},"time":1.5,"title":"Harbour",)"
            R"("triangles":5000000000,"vr":"off","window":[1280,720]})");
}

// The run's first world frame is kept once, the first time it is told, and
// `info` gives it to the millisecond; before it, null.
TEST_F(EngineCommands, InfoGivesTheFirstWorldFrameTimeKeptOnce) {
  // Another test in the same process may already have noted a frame, so null can be expected only
  // while nothing is kept.
  if (!first_world_frame_seconds()) {
    EXPECT_TRUE(result(R"({"cmd":"info"})").find("first_world_frame_s")->is_null());
  }
  note_first_world_frame(0.83749f);
  // The kept time is read back, not assumed to be 0.83749, because an earlier note in this process
  // would have won. The later 2.5 must not replace it either way.
  const std::optional<float> kept = first_world_frame_seconds();
  note_first_world_frame(2.5f);
  ASSERT_TRUE(first_world_frame_seconds());
  EXPECT_EQ(*first_world_frame_seconds(), *kept);
  const json::Value info = result(R"({"cmd":"info"})");
  const json::Value* at = info.find("first_world_frame_s");
  ASSERT_TRUE(at && at->is_number());
  // With 0.83749 kept, 837.49 rounds to 837 and the reply gives 0.837. The tolerance covers the
  // difference between 32-bit and 64-bit values.
  EXPECT_NEAR(at->as_double(), std::round(double(*kept) * 1000) / 1000, 1e-6);
}

TEST_F(EngineCommands, GetFindsById_ThenByName) {
  EntityId barrel = spawn("barrel");
  spawn("barrel");
  // Only two entities exist, so id 5 is free. A numeric id settles the search: the next line shows
  // that a matching name does not rescue a missing id.
  EXPECT_EQ(run(R"({"cmd":"get","id":5})"), "error: no entity with id 5");
  EXPECT_EQ(run(R"({"cmd":"get","id":5,"name":"barrel"})"), "error: no entity with id 5");
  // An id given as a string does not count as an id, so the search falls back to the name and
  // finds the first barrel.
  EXPECT_EQ(result(R"({"cmd":"get","id":"5","name":"barrel"})").find("id")->number().u, barrel);
  // A negative id counts as not given, as does a name that is not a string in the next case.
  EXPECT_EQ(run(R"({"cmd":"get","id":-1})"), R"(error: give "id" or "name")");
  EXPECT_EQ(run(R"({"cmd":"get","name":7})"), R"(error: give "id" or "name")");
  EXPECT_EQ(run(R"({"cmd":"get","name":"crate"})"), R"(error: no entity named "crate")");
  // Two entities share this name; the one spawned first is returned.
  json::Value got = result(R"({"cmd":"get","name":"barrel"})");
  EXPECT_EQ(got.find("id")->number().u, barrel);
  EXPECT_EQ(got.find("name")->as_string(), "barrel");
}

TEST_F(EngineCommands, ListFiltersAndLimits) {
  // Three entities named "a" and one "b" make the total of 4 that an ignored filter returns below.
  for (int i = 0; i < 3; ++i) spawn("a");
  result(R"({"cmd":"spawn","name":"b","mesh":"sphere","tag":7})");
  json::Value all = result(R"({"cmd":"list"})");
  EXPECT_EQ(all.find("total")->number().u, 4u);
  EXPECT_EQ(all.find("entities")->size(), 4u);
  // The limit shortens the entity list but not the total, so a caller can ask for the count alone.
  json::Value none = result(R"({"cmd":"list","limit":0})");
  EXPECT_EQ(none.find("entities")->size(), 0u);
  EXPECT_EQ(none.find("total")->number().u, 4u);
  EXPECT_EQ(result(R"({"cmd":"list","name":"a"})").find("total")->number().u, 3u);
  EXPECT_EQ(result(R"({"cmd":"list","mesh":"sphere"})").find("total")->number().u, 1u);
  // A mesh name that nobody knows drops the filter instead of matching nothing, so all 4 come
  // back.
  EXPECT_EQ(result(R"({"cmd":"list","mesh":"no such mesh"})").find("total")->number().u, 4u);
  EXPECT_EQ(result(R"({"cmd":"list","tag":7})").find("total")->number().u, 1u);
  // A tag of the wrong type or below zero is also ignored as a filter.
  EXPECT_EQ(result(R"({"cmd":"list","tag":"7"})").find("total")->number().u, 4u);
  EXPECT_EQ(result(R"({"cmd":"list","tag":-7})").find("total")->number().u, 4u);
  // 4294967303 is 2^32 + 7. Cut to 32 bits it would become 7 and match the sphere; the total of 0
  // shows that it does not wrap.
  EXPECT_EQ(result(R"({"cmd":"list","tag":4294967303})").find("total")->number().u, 0u);
  EXPECT_EQ(result(R"({"cmd":"list","terra":true})").find("total")->number().u, 0u);
}

TEST_F(EngineCommands, RemoveAndClear) {
  EntityId a = spawn("a");
  spawn("b");
  // The list becomes [a,"x",a]. The string is skipped and the repeated id counts once, so one
  // removal is reported.
  std::string ids = R"({"cmd":"remove","ids":[)" + std::to_string(a) + R"(,"x",)" + std::to_string(a) + "]}";
  EXPECT_EQ(run(ids), R"({"removed":1})");
  // A list of ids takes precedence over the name even when it is empty. That "b" survived is
  // proved by the removal by name two steps later.
  EXPECT_EQ(run(R"({"cmd":"remove","ids":[],"name":"b"})"), R"({"removed":0})");
  EXPECT_EQ(run(R"({"cmd":"remove"})"), R"(error: give "id" or "name")");
  EXPECT_EQ(run(R"({"cmd":"remove","name":"b"})"), R"({"removed":1})");
  // The world is already empty, yet clearing it still raises the generation from 0 to 1.
  EXPECT_EQ(run(R"({"cmd":"clear"})"), R"({"removed":0})");
  EXPECT_EQ(result(R"({"cmd":"list"})").find("generation")->number().u, 1u);
  spawn("c");
  // Unknown members are ignored while check_args is false.
  EXPECT_EQ(run(R"({"cmd":"clear","anything":1})"), R"({"removed":1})");
  EXPECT_EQ(result(R"({"cmd":"list"})").find("generation")->number().u, 2u);
}

TEST_F(EngineCommands, MaterialsListsNamesWithoutImporterParts) {
  // Names are added out of order to show that the reply sorts them. The one with "#tex0" is left
  // out, and the material "mesh" is there without being added.
  engine.assets.textures["stone"] = 0;
  engine.assets.textures["model.glb#tex0"] = 1;
  engine.assets.textures["brick"] = 2;
  EXPECT_EQ(run(R"({"cmd":"materials"})"), R"({"animated_models":[],"materials":["mesh"],"textures":["brick","stone"]})");
}

TEST_F(EngineCommands, TimeScale) {
  // A new engine has 0 seconds per tick, so the test sets a step from which the reply can work out
  // a tick rate of 60.
  engine.seconds_per_tick = 1.0f / 60;
  EXPECT_EQ(run(R"({"cmd":"time","scale":16.5})"), "error: time scale must be from 0.1 to 16, not 16.5");
  EXPECT_EQ(run(R"({"cmd":"time","scale":0.09})"), "error: time scale must be from 0.1 to 16, not 0.09");
  EXPECT_EQ(run(R"({"cmd":"time","scale":"2"})"), R"(error: scale must be a number, not "2")");
  // None of the three refusals touched the scale.
  EXPECT_EQ(engine.time_scale, 1.0f);
  // Both ends of the range are allowed. The reply carries 0.1 as a 32-bit float widened to double,
  // which differs slightly from the double 0.1.
  EXPECT_EQ(result(R"({"cmd":"time","scale":0.1})").find("scale")->as_double(), static_cast<double>(0.1f));
  json::Value r = result(R"({"cmd":"time","scale":16})");
  EXPECT_EQ(engine.time_scale, 16.0f);
  EXPECT_EQ(r.find("tick_rate")->number().u, 60u);
  EXPECT_EQ(r.find("frame")->number().u, 0u);
}

TEST_F(EngineCommands, PhysicsGravity) {
  // A strength of exactly 1000 is still accepted; 1000.5 is refused.
  EXPECT_EQ(run(R"({"cmd":"physics","gravity":[0,-1000,0]})"), R"({"bodies":0,"gravity":[0.0,-1000.0,0.0]})");
  EXPECT_EQ(run(R"({"cmd":"physics","gravity":[0,-1000.5,0]})"),
            "error: gravity must be finite and at most 1000 m/s², not [0, -1000.5, 0]");
  // A wrong number of components is reported as such, before any question of strength.
  EXPECT_EQ(run(R"({"cmd":"physics","gravity":[0,1]})"),
            "error: gravity: invalid length 2, expected an array of length 3");
  // Both refusals left the earlier accepted gravity in place.
  EXPECT_EQ(engine.physics.gravity(), (Vec3{0, -1000, 0}));
}

TEST_F(EngineCommands, CommandsOfPartsNotYetBuiltSaySo) {
  // The command table alone decides: a row without a handler is not run by
  // the engine and is answered as not available, whatever its arguments.
  spawn("guard");
  for (const char* command : {R"({"cmd":"record","seconds":2})", R"({"cmd":"debug"})",
                              R"({"cmd":"viewport","x":0})"}) {
    const json::Value args = *json::parse(command);
    const std::string name(args.find("cmd")->as_string());
    EXPECT_EQ(run(command), "error: " + name + " is not available in this build yet") << command;
    // The lower layer does not write the error itself. It returns NotEngineCommand, and the text
    // checked above comes from answer_command.
    EXPECT_EQ(run_engine_command(engine, frame, name, args).kind, EngineCommandResult::Kind::NotEngineCommand)
        << command;
  }
}

TEST_F(EngineCommands, KeysAndMouse) {
  // A missing key reads as an empty name, and the name is checked before "down" and "tap".
  EXPECT_EQ(run(R"({"cmd":"key"})"), R"(error: unknown key "")");
  EXPECT_EQ(run(R"({"cmd":"key","key":"nope","down":true})"), R"(error: unknown key "nope")");
  EXPECT_EQ(run(R"({"cmd":"key","key":"W"})"), R"(error: give "down": true or false, or "tap": true)");
  // The reply repeats the key as it was written, while the lookup ignores case: "W" and "w" give
  // the same code.
  EXPECT_EQ(run(R"({"cmd":"key","key":"W","down":true})"), R"({"key":"W"})");
  const KeyCode w = *key_code_from_name("w");
  EXPECT_TRUE(engine.input.keys_held.test(w));
  EXPECT_TRUE(engine.input.keys_pressed.test(w));
  // Ending the tick clears the presses but not the held keys, so W is still down when it is tapped
  // next.
  engine.input.end_tick();
  run(R"({"cmd":"key","key":"w","tap":true})");
  EXPECT_FALSE(engine.input.keys_pressed.test(w)) << "a tap on a held key is not a new press";
  run(R"({"cmd":"key","key":"space","tap":true})");
  // A tap presses at once and leaves its release in a pending list. Until this call applies the
  // list, the key counts as held.
  apply_deferred_releases(engine.input, engine.pending_key_releases, engine.pending_mouse_releases,
                          engine.pending_pad_releases);
  EXPECT_FALSE(engine.input.keys_held.test(*key_code_from_name("space")));

  EXPECT_EQ(run(R"({"cmd":"mouse","button":"wheel","down":true})"), R"(error: unknown button "wheel")");
  EXPECT_EQ(run(R"({"cmd":"mouse","tap":false})"), R"(error: give "down": true or false, or "tap": true)");
  // The button name is matched without regard to case or surrounding spaces, but the reply repeats
  // it untouched.
  EXPECT_EQ(run(R"({"cmd":"mouse","button":" Right ","down":true})"), R"({"button":" Right "})");
  EXPECT_TRUE(engine.input.mouse_held.count(kMouseRight));
  EXPECT_EQ(run(R"({"cmd":"mouse","dx":10,"button":"left"})"),
            "error: move the mouse and press a button in two commands");
  EXPECT_EQ(run(R"({"cmd":"mouse","dx":"10"})"), "error: dx must be a number");
  // A missing dx counts as 0.
  EXPECT_EQ(run(R"({"cmd":"mouse","dy":5})"), R"({"moved":[0.0,5.0]})");
  // Motion adds up within a tick: 5 + 5 gives the 10 expected in both deltas.
  run(R"({"cmd":"mouse","dy":5})");
  EXPECT_EQ(engine.input.mouse_delta.y, 10.0f);
  EXPECT_EQ(engine.input.look_delta.y, 10.0f) << "an agent's motion turns a captured camera";
  EXPECT_EQ(run(R"({"cmd":"mouse","x":0.5})"), "error: give both x and y, not only x");
  EXPECT_EQ(run(R"({"cmd":"mouse","y":0.5})"), "error: give both x and y, not only y");
  EXPECT_EQ(run(R"({"cmd":"mouse","x":1.5,"y":0.5})"), "error: x takes 0 to 1 across the view, not 1.5");
  EXPECT_EQ(run(R"({"cmd":"mouse","x":0.5,"y":0.5,"dx":1})"),
            "error: give x and y to place the pointer, or dx and dy to move it, not both");
  EXPECT_EQ(run(R"({"cmd":"mouse","x":0,"y":1})"), R"({"at":[0.0,1.0]})");
  // Command positions run from 0 to 1 with y downwards; the cursor runs from -1 to 1 with y
  // upwards. So x = 0 becomes 2 * 0 - 1 = -1 and y = 1 becomes 1 - 2 * 1 = -1.
  EXPECT_EQ(engine.input.cursor, (Vec2{-1, -1}));
  // Placing the pointer may share a command with a press, unlike relative motion. The button
  // defaults to left.
  EXPECT_EQ(run(R"({"cmd":"mouse","x":0.5,"y":0.5,"tap":true})"), R"({"at":[0.5,0.5],"button":"left"})");
  EXPECT_TRUE(engine.input.mouse_held.count(kMouseLeft));
  apply_deferred_releases(engine.input, engine.pending_key_releases, engine.pending_mouse_releases,
                          engine.pending_pad_releases);
  EXPECT_FALSE(engine.input.mouse_held.count(kMouseLeft));
}

TEST_F(EngineCommands, LightingPatchAppliesMergesAndReplies) {
  json::Value all = result(R"({"cmd":"lighting"})");
  // A lighting command without members changes nothing and returns all 21 settings, the same ones
  // the unknown-field error lists. An unset fog colour is sent as null, not left out.
  EXPECT_EQ(all.size(), 21u);
  EXPECT_TRUE(all.find("fog_color")->is_null());
  json::Value fog = result(R"({"cmd":"lighting","fog":0.0025,"sun_intensity":1.23456,"fog_color":"#ff0000"})");
  // Fog keeps more decimals than the sun: at three decimals 0.0025 would be lost, while 1.23456
  // becomes 1.235.
  EXPECT_EQ(json::to_text(*fog.find("fog")), json::to_text(json::Value(0.0025f)));
  EXPECT_EQ(json::to_text(*fog.find("sun_intensity")), json::to_text(json::Value(1.235f)));
  EXPECT_EQ(fog.find("fog_color")->as_string(), "#ff0000");
  // Values set by command are also recorded in "given", apart from the environment in effect, so a
  // given value can be told from a default.
  ASSERT_TRUE(engine.lighting.given.fog);
  EXPECT_EQ(*engine.lighting.given.fog, 0.0025f);
  EXPECT_EQ(run(R"({"cmd":"lighting","fog_colr":"#ffffff"})"),
            "error: unknown field `fog_colr`, expected one of `sun_direction`, `sun_color`, `sun_intensity`, "
            "`sky_top`, `sky_horizon`, `ground`, `ambient`, `fog`, `fog_height`, `fog_falloff`, `fog_color`, "
            "`fog_sun`, `wind`, `exposure`, `bloom`, `shadows`, `shadow_distance`, `light_shadows`, "
            "`light_shadow_size`, `lod_pixels`, `gi`; did you mean `fog_color`?");
  EXPECT_EQ(run(R"({"cmd":"lighting","shadows":1})"), "error: invalid type: integer `1`, expected a boolean");
  // A refused member leaves everything as it was, members before it too.
  const Environment before = engine.lighting.environment;
  // fog_height is valid and comes first, but the bad gi rejects the whole patch.
  EXPECT_EQ(run(R"({"cmd":"lighting","fog_height":3,"gi":2})"), "error: gi must be 0 to 1, not 2");
  EXPECT_EQ(engine.lighting.environment, before);
  EXPECT_FALSE(engine.lighting.given.fog_height);
  // Wind may be a [direction, speed] pair or an object; the reply uses the object form for both.
  json::Value wind = result(R"({"cmd":"lighting","wind":[90,3]})");
  EXPECT_EQ(json::to_text(*wind.find("wind")), R"({"direction":90.0,"speed":3.0})");
  EXPECT_EQ(json::to_text(*result(R"({"cmd":"lighting","wind":{"direction":90,"speed":3}})").find("wind")),
            R"({"direction":90.0,"speed":3.0})");
  // The count must be a non-negative integer as written, so 4.0 is refused although its value is
  // whole.
  for (std::string_view bad : {"-1", "2.5", "4.0"}) {
    EXPECT_TRUE(run(R"({"cmd":"lighting","light_shadows":)" + std::string(bad) + "}").starts_with("error: invalid "))
        << bad;
  }
  EXPECT_EQ(result(R"({"cmd":"lighting","light_shadows":4,"fog":null})").find("light_shadows")->number().u, 4u);
  EXPECT_EQ(*engine.lighting.given.fog, 0.0025f) << "null leaves a member as it was";
}

TEST_F(EngineCommands, CameraReadsItsFieldsAndAnswers) {
  engine.camera.position = {0, 0, 0};
  // The engine holds angles in radians and the reply gives degrees: the starting pitch of -0.15
  // becomes about -8.594 and the field of view 60.
  EXPECT_EQ(run(R"({"cmd":"camera","yaw":90})"),
            R"({"fly":true,"fov":60.0,"look_at":null,"mouse_lock":null,"pitch":-8.593999862670898,)"
            R"("position":[0.0,0.0,0.0],)"
            R"("speed":6.0,"walk":null,"yaw":90.0})");
  // look_at wins over yaw: looking from the origin along +x gives -90, not the 10 in the same
  // command. A fov of 5 is raised to 10 and a negative speed to 0, without an error.
  json::Value r = result(R"({"cmd":"camera","yaw":10,"look_at":[1,0,0],"fov":5,"speed":-3,"walk":true})");
  EXPECT_EQ(r.find("yaw")->as_double(), -90.0);
  EXPECT_EQ(r.find("pitch")->as_double(), 0.0);
  EXPECT_EQ(r.find("fov")->as_double(), 10.0);
  EXPECT_EQ(r.find("speed")->as_double(), 0.0);
  EXPECT_TRUE(r.find("walk")->as_bool());
  // The compared start is exactly 40 characters long. Checking just the two ends avoids repeating
  // the list of camera fields here.
  EXPECT_EQ(run(R"({"cmd":"camera","fox":90})").substr(0, 40), "error: unknown field `fox`, expected one");
  EXPECT_TRUE(run(R"({"cmd":"camera","fox":90})").ends_with("; did you mean `fov`?"));
}

TEST_F(EngineCommands, QuitSaysByeAndRaisesTheFlag) {
  // The result is a plain string, so its JSON text keeps the quotes.
  EXPECT_EQ(run(R"({"cmd":"quit","now":1})"), R"("bye")");
  EXPECT_TRUE(engine.quit_requested);
}

TEST_F(EngineCommands, CheckedRequestsRefuseBadArgumentsBeforeRunning) {
  check_args = true;
  // The check runs before the command and words its errors differently. "scale for time must be"
  // comes from the check, "scale must be" from the command itself, so the text shows which of them
  // refused.
  EXPECT_EQ(run(R"({"cmd":"look","limt":5})"),
            "error: unknown argument limt for look (did you mean limit?); known: limit, distance, props");
  EXPECT_EQ(run(R"({"cmd":"time","scale":[1]})"), "error: scale for time must be a number, not [1]");
  EXPECT_EQ(engine.time_scale, 1.0f);
  check_args = false;
  EXPECT_EQ(run(R"({"cmd":"time","scale":[1]})"), "error: scale must be a number, not [1]");
}

TEST_F(EngineCommands, EventsReadTheLogOfAFreshWorld) {
  const std::string tick = std::to_string(engine.tick);
  // This calls answer_command directly because run() strips the "ok" wrapper, which is part of
  // what is compared. An empty log answers 0 for both "next" and "seq".
  EXPECT_EQ(json::to_text(answer_command(engine, frame, *json::parse(R"({"cmd":"events"})"))),
            R"({"ok":true,"result":{"capacity":10000,"dropped":0,"events":[],"more":false,"next":0,"seq":0,"tick":)" +
                tick + "}}");
}

}  // namespace
}  // namespace hv::engine
