// What a player does as scripts and agents see it, on a small game run as a
// play-test runs it: the pointer and the headset, rebinding, the data tables
// and the sequence, vr and data commands.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/camera/pointer_ray.h"
#include "engine/core/engine.h"
#include "engine/tables/data_command.h"
#include "play/game/game.h"
#include "play/tests/headless_game_fixture.h"

namespace hv::play::testing {
namespace {

// Supplies a small project of one scene, two tables and two sequences. Setting up only writes the
// files: each test calls open() itself, so it can first add a script, replace game.json or remove
// a folder.
class PlayerSide : public HeadlessGameTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", R"({"title": "Player side", "scene": "scenes/main.json"})");
    write("scenes/main.json", R"({"entities": [{"name": "door", "mesh": "cube", "position": [0, 0, -5]}]})");
    // The rows differ where lookups need it: sword has the number 2 as price and the string "2" as
    // code, bow leaves out tags and so gets the default empty list, and only sword has the
    // optional code.
    write("data/items.json", R"({
      "fields": {
        "name": "string",
        "price": "number",
        "kind": {"type": "enum", "values": ["a", "b", "c"]},
        "tags": {"type": "list", "of": "string", "default": []},
        "code": {"type": "string", "optional": true}
      },
      "rows": {
        "sword": {"name": "Sword", "price": 2, "kind": "a", "tags": ["fire", "ice"], "code": "2"},
        "bow": {"name": "Bow", "price": 2.5, "kind": "b"},
        "axe": {"name": "Axe", "price": 4, "kind": "c", "tags": ["ice"]}
      }
    })");
    // The list holds row ids of the items table, so "sword" and "bow" must exist there.
    write("data/recipes.json", R"({
      "fields": {"needs": {"type": "list", "of": "ref:items"}},
      "rows": {"spear": {"needs": ["sword", "bow"]}}
    })");
    // The intro states its length of 5, past its last event at 4. The outro states none, and its
    // length is then the time of its last event, 3.
    write("sequences/intro.json",
          R"({"length": 5, "events": [{"t": 1, "cue": "one"}, {"t": 2.5, "cue": "mid"}, {"t": 4, "cue": "late"}]})");
    write("sequences/outro.json", R"({"events": [{"t": 3, "cue": "bye"}]})");
  }
};

// ---- data tables -------------------------------------------------------------

TEST_F(PlayerSide, DataCommandSummarisesListsAndReadsRows) {
  open();
  // Tables come in name order and fields in file order, while the keys inside each object are
  // sorted. The kind line uses the raw string delimiter j because its text contains a closing
  // parenthesis followed by a quote, which would end a plain raw string early.
  EXPECT_EQ(command(R"({"cmd": "data"})"),
            R"({"tables":[{"fields":[)"
            R"({"default":null,"name":"name","optional":false,"type":"string"},)"
            R"({"default":null,"name":"price","optional":false,"type":"number"},)"
            R"j({"default":null,"name":"kind","optional":false,"type":"enum(a|b|c)"},)j"
            R"({"default":[],"name":"tags","optional":false,"type":"list of string"},)"
            R"({"default":null,"name":"code","optional":true,"type":"string"}],)"
            R"("file":"data/items.json","name":"items","rows":3},)"
            R"({"fields":[{"default":null,"name":"needs","optional":false,"type":"list of ref:items"}],)"
            R"("file":"data/recipes.json","name":"recipes","rows":1}]})");
  EXPECT_EQ(command(R"({"cmd": "data", "table": null})"), command(R"({"cmd": "data"})")) << "null reads as absent";
  // ids keep the file's order; rows are keyed by id in id order.
  EXPECT_EQ(command(R"({"cmd": "data", "table": "items"})"),
            R"({"ids":["sword","bow","axe"],"rows":{)"
            R"("axe":{"kind":"c","name":"Axe","price":4.0,"tags":["ice"]},)"
            R"("bow":{"kind":"b","name":"Bow","price":2.5,"tags":[]},)"
            R"("sword":{"code":"2","kind":"a","name":"Sword","price":2.0,"tags":["fire","ice"]}},"table":"items"})");
  // With an id the answer holds that one row under "row", not a map under "rows".
  EXPECT_EQ(command(R"({"cmd": "data", "table": "recipes", "id": "spear"})"),
            R"({"id":"spear","row":{"needs":["sword","bow"]},"table":"recipes"})");
}

// Each case goes straight to run_data_command to see the bare message. The last check sends one of
// them through the command path, where the same text arrives wrapped as a failure.
TEST_F(PlayerSide, DataCommandRefusals) {
  open();
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"id": "sword"})", R"("id" needs "table")"},
      {R"({"table": null, "id": "sword"})", R"("id" needs "table")"},
      {R"({"table": 3})", R"("table" is a string)"},
      {R"({"table": "items", "id": false})", R"("id" is a string)"},
      {R"({"table": "weapons"})", R"(no table "weapons"; tables: items, recipes)"},
      {R"({"table": "items", "id": "shield"})", R"(table "items" has no row "shield"; rows: sword, bow, axe)"},
  };
  for (const auto& c : cases) {
    Result<json::Value> args = json::parse(c.args);
    ASSERT_TRUE(args);
    // The tables belong to the engine of the opened game, so open() has to come before this.
    Result<json::Value> answer = engine::run_data_command(game->engine().tables, *args);
    ASSERT_FALSE(answer) << c.args;
    EXPECT_EQ(answer.error().message, c.error) << c.args;
  }
  EXPECT_EQ(command(R"({"cmd": "data", "id": "sword"})"), failure(R"("id" needs "table")"));
}

TEST_F(PlayerSide, DataGlobalsAnswerFromTheTablesAndHandOutCopies) {
  open();
  // An explicit nil id reads as no id, so data('items', nil) gives the whole table. In the case
  // that ends in "and a.sword.price", Lua's "and" yields its second operand when the first is
  // true, so the answer is the price 2 and not true.
  const struct {
    std::string_view code, answer;
  } cases[] = {
      {"return data_tables()", R"(["items","recipes"])"},
      {"return data_ids('items')", R"(["sword","bow","axe"])"},
      {"return data_has('items', 'bow')", "true"},
      {"return data_has('items', 'Bow')", "false"},
      {"return data('recipes', 'spear')", R"({"needs":["sword","bow"]})"},
      {"return data('items', nil) == nil", "false"},
      {"local a, b = data('items'), data('items', nil) return a.bow.name == b.bow.name and a.sword.price", "2"},
      // A list field matches by element, never as a whole list.
      {"return data_find('items', 'tags', 'ice')", R"(["sword","axe"])"},
      {"return #data_find('items', 'tags', {'fire', 'ice'})", "0"},
      // Numbers as 64-bit floats: 2 and 2.0 match, "2" does not match 2.
      {"return data_find('items', 'price', 2.0)", R"(["sword"])"},
      {"return #data_find('items', 'code', 2)", "0"},
      {"return data_find('items', 'code', '2')", R"(["sword"])"},
      {"return #data_find('items', 'price', 9)", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.code), result(c.answer)) << c.code;

  // What a script changes in its copy changes nothing else.
  EXPECT_EQ(eval("local row = data('items', 'sword') row.name = 'Broken' row.tags[1] = 'mud' "
                 "local all = data('items') all.bow = nil "
                 "local ids = data_ids('items') ids[1] = 'x' "
                 "return {data('items', 'sword').name, data('items', 'sword').tags[1], data('items').bow.name, "
                 "data_ids('items')[1]}"),
            result(R"(["Sword","fire","Bow","sword"])"));
}

// A wrong argument type is refused before the lookup runs, so its message has no function name. A
// failed lookup starts with the name of the global that was called and lists what could have been
// asked for.
TEST_F(PlayerSide, DataGlobalRefusals) {
  open();
  const struct {
    std::string_view code, error;
  } cases[] = {
      {"return data()", "missing argument"},
      {"return data(true)", "expected a string, got boolean"},
      {"return data('items', 3)", "expected a string, got integer"},
      {"return data('weapons')", R"(data: no table "weapons"; tables: items, recipes)"},
      {"return data('items', 'shield')", R"(data: table "items" has no row "shield"; rows: sword, bow, axe)"},
      {"return data_ids('weapons')", R"(data_ids: no table "weapons"; tables: items, recipes)"},
      {"return data_has('weapons', 'x')", R"(data_has: no table "weapons"; tables: items, recipes)"},
      {"return data_find('items', 'colour', 'red')",
       R"(data_find: table "items" has no field "colour"; fields: name, price, kind, tags, code)"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval_error(c.code), c.error) << c.code;
}

TEST_F(PlayerSide, DataLookupsOfAGameWithoutTablesAndOfManyTables) {
  // The folder must go before open(), which reads the tables.
  fs::remove_all(project / "data");
  open();
  EXPECT_EQ(eval("return #data_tables()"), result("0"));
  EXPECT_EQ(eval_error("return data('items')"), R"(data: no table "items"; there are no tables)");
  // Names are padded to two digits so that name order is also number order; without the zero, t10
  // would sort before t2. The message lists the first 20 of the 23 tables, t00 to t19, and counts
  // the other 3.
  for (int i = 0; i < 23; ++i)
    write("data/t" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".json",
          R"({"fields": {"n": "int"}, "rows": {"r": {"n": 1}}})");
  // Opening again reads the new files; the game already open had no tables.
  open();
  EXPECT_EQ(eval_error("return data('items')"),
            "data: no table \"items\"; tables: t00, t01, t02, t03, t04, t05, t06, t07, t08, t09, t10, t11, t12, t13, "
            "t14, t15, t16, t17, t18, t19 and 3 more");
}

// ---- sequences -------------------------------------------------------------

TEST_F(PlayerSide, SequenceCommandPlaysSeeksAndReports) {
  // Scripts write down every sequence event they are handed.
  write("scripts/main.luau", R"(
    function update(dt)
      for _, e in sequence_events() do
        ui_set("seen", (ui_get("seen") or "") .. e.kind .. (e.cue and (":" .. e.cue) or "") .. " ")
      end
    end
  )");
  // The script runs only if game.json names it, so the file from the setup is replaced before
  // open().
  write("game.json", R"({"title": "Player side", "scene": "scenes/main.json", "script": "scripts/main.luau"})");
  open();
  // Every answer of the sequence command ends with this same list, whatever is playing.
  const std::string lengths = R"("sequences":[{"length":5.0,"name":"intro"},{"length":3.0,"name":"outro"}])";
  // With nothing started there are no events, and "playing" is null rather than left out.
  EXPECT_EQ(command(R"({"cmd": "sequence"})"), R"({"events":[],"playing":null,)" + lengths + "}");
  // Events before the seek never fire; the one exactly at it fires on the next tick.
  EXPECT_EQ(command(R"({"cmd": "sequence", "play": "intro", "seek": 2.5})"),
            R"({"events":[{"kind":"started","sequence":"intro"}],"playing":{"length":5.0,"name":"intro","time":2.5},)" +
                lengths + "}");
  // Two ticks after a start at 2.5 are far too short to reach the cue at 4, so the script has seen
  // the start and "mid" only. The cue at 1 lies before the seek and is missing too.
  step();
  step();
  EXPECT_EQ(eval("return ui_get('seen')"), result(R"("started cue:mid ")"));
  // Seeks clamp to the length and to 0.
  EXPECT_NE(command(R"({"cmd": "sequence", "seek": 99})").find(R"("playing":{"length":5.0,"name":"intro","time":5.0})"),
            std::string::npos);
  EXPECT_NE(command(R"({"cmd": "sequence", "seek": -3})").find(R"("playing":{"length":5.0,"name":"intro","time":0.0})"),
            std::string::npos);
  // Starting another stops the first; both events are listed, oldest first.
  EXPECT_NE(command(R"({"cmd": "sequence", "play": "outro"})")
                .find(R"("events":[{"kind":"stopped","sequence":"intro"},{"kind":"started","sequence":"outro"}])"),
            std::string::npos);
  // false leaves stop out; true stops.
  EXPECT_NE(command(R"({"cmd": "sequence", "stop": false})").find(R"("name":"outro","time")"), std::string::npos);
  // Once stopped, "playing" is null again, though the stop itself still waits as an event for the
  // next tick.
  EXPECT_NE(command(R"({"cmd": "sequence", "stop": true})").find(R"("playing":null)"), std::string::npos);
  step();
  // The commands since the last tick left three events, stopped, started and stopped, and one tick
  // hands over all of them in order. The cue "late" is absent although the playhead stood at 5 for
  // a moment, because no tick ran while it was there.
  EXPECT_EQ(eval("return ui_get('seen')"), result(R"("started cue:mid stopped started stopped ")"))
      << "the report reads the events and leaves them to the scripts";
}

// Nothing plays at the start, so seek, skip and stop have nothing to act on. An unknown name is
// answered with the names that would work.
TEST_F(PlayerSide, SequenceCommandRefusals) {
  open();
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"cmd": "sequence", "seek": 1})", "seek: no sequence is playing"},
      {R"({"cmd": "sequence", "skip": true})", "skip: no sequence is playing"},
      {R"({"cmd": "sequence", "stop": true})", "stop: no sequence is playing"},
      {R"({"cmd": "sequence", "play": "credits"})", R"(no sequence "credits"; the sequences are intro, outro)"},
  };
  for (const auto& c : cases) EXPECT_EQ(command(c.args), failure(c.error)) << c.args;
  // What an earlier part did stays when a later one fails.
  EXPECT_NE(command(R"({"cmd": "sequence", "play": "intro", "skip": true, "stop": true})").find("stop: no sequence"),
            std::string::npos);
  // The parts ran in the order play, skip, stop. The skip had already ended the intro, so stop
  // failed, and the intro stays ended rather than being started again or put back.
  EXPECT_EQ(eval("return sequence_playing()"), result("null"));
  // The skipped event is still listed after the failed command, so scripts will hear of it.
  EXPECT_NE(command(R"({"cmd": "sequence"})").find(R"({"kind":"skipped","sequence":"intro"})"), std::string::npos);
}

// ---- pointer and headset ---------------------------------------------------------

TEST(PointerRay, ThroughTheViewFromTheCamerasAngles) {
  // The point is measured from the centre of the view, with 1 at the right edge. In the second row
  // the pitch is 30 degrees, so the direction rises by sin 30 = 0.5 and goes forward by cos 30 =
  // 0.866. In the last row half of the 90 degree view gives tan 45 = 1, so x and -z are equal, and
  // at length 1 each is 0.7071.
  const struct {
    float yaw, pitch;
    engine::Vec2 at;
    float aspect;
    engine::Vec3 dir;
  } cases[] = {
      {0, 0, {0, 0}, 1.5f, {0, 0, -1}},
      {0, 0.5235988f, {0, 0}, 0, {0, 0.5f, -0.8660254f}},
      // A quarter turn to the left looks along -x.
      {1.5707964f, 0, {0, 0}, 1, {-1, 0, 0}},
      // The right edge of a 90 degree view, square: 45 degrees to the right.
      {0, 0, {1, 0}, 1, {0.70710677f, 0, -0.70710677f}},
  };
  for (const auto& c : cases) {
    engine::Camera camera;
    camera.yaw = c.yaw;
    camera.pitch = c.pitch;
    camera.fov = 1.5707964f;
    // The rows with aspect 0 or 1.5 get a 60 degree view instead. They look through the centre,
    // where the offset is zero, so the angle of view must not change their answer.
    if (c.aspect == 0 || c.aspect == 1.5f) camera.fov = 1.0471976f;
    engine::Vec3 d = engine::pointer_direction(camera, c.at, c.aspect);
    // The angles are rounded floats, so a quarter turn leaves a tiny z instead of an exact 0.
    EXPECT_NEAR(d.x, c.dir.x, 1e-5f);
    EXPECT_NEAR(d.y, c.dir.y, 1e-5f);
    EXPECT_NEAR(d.z, c.dir.z, 1e-5f);
  }
  // An aspect of 0 stands for 16/9.
  engine::Camera camera;
  engine::Vec3 unknown = engine::pointer_direction(camera, {1, 0.5f}, 0);
  // The point is off centre both ways, because at x = 0 the aspect would have no effect and any
  // value would pass.
  engine::Vec3 wide = engine::pointer_direction(camera, {1, 0.5f}, 16.0f / 9.0f);
  EXPECT_EQ(unknown, wide);
}

TEST_F(PlayerSide, PointerGlobalsFollowTheCursorOverTheView) {
  open();
  // Before the first mouse command both globals give nil, and a script has to check for that.
  EXPECT_EQ(eval("return mouse_position() == nil and mouse_ray() == nil"), result("true")) << "no pointer yet";
  // The command counts across the view from a corner, so 0.5, 0.5 is the middle. Scripts get the
  // position from the centre, which makes it 0, 0.
  command(R"({"cmd": "mouse", "x": 0.5, "y": 0.5})");
  step();
  EXPECT_EQ(eval("local p = mouse_position() return {p.x, p.y, p.z}"), result("[0,0,0]"));
  // With no yaw or pitch the camera looks along -z, and a pointer in the middle adds no angle, so
  // the ray must start at the camera and point to 0, 0, -1. No step() follows, so the ray is
  // worked out from the camera as it now stands.
  game->engine().camera.yaw = 0;
  game->engine().camera.pitch = 0;
  game->engine().camera.position = {1, 2, 3};
  EXPECT_EQ(eval("local r = mouse_ray() return {r.origin.x, r.origin.y, r.origin.z, r.dir.x, r.dir.y, r.dir.z}"),
            result("[1,2,3,0,0,-1]"));
}

// Pressed and released are changes between ticks, so the script notes its flags once per tick and
// the test moves the trigger between them.
TEST_F(PlayerSide, VrIsAbsentUntilSimulatedAndReadsTheTriggerAcrossTicks) {
  // Each tick adds one entry: P, H and R for pressed, held and released, a dash where the flag is
  // off, then the trigger value.
  write("scripts/main.luau", R"(
    function update(dt)
      local v = vr()
      if v and v.right then
        local r = v.right
        ui_set("seen", (ui_get("seen") or "") .. string.format("%s%s%s%s ", r.pressed and "P" or "-",
          r.held and "H" or "-", r.released and "R" or "-", tostring(r.trigger)))
      end
    end
  )");
  write("game.json", R"({"title": "Player side", "scene": "scenes/main.json", "script": "scripts/main.luau"})");
  open();
  EXPECT_EQ(eval("return vr()"), result("null"));
  EXPECT_EQ(command(R"({"cmd": "vr"})"), R"({"active":false,"simulated":false})");
  ASSERT_NE(command(R"({"cmd": "vr", "simulate": true, "right": {"trigger": 0.4}})").find(R"("active":true)"),
            std::string::npos);
  // This tick records 0.4, which is too light to count as a press.
  step();
  // The first 0.6 presses and holds, the second only holds, and 0.3 releases. Sending 0.6 twice
  // shows that a press lasts one tick while the hold goes on.
  for (float trigger : {0.6f, 0.6f, 0.3f}) {
    command(R"({"cmd": "vr", "right": {"trigger": )" + json::to_text(json::Value(trigger)) + "}}");
    step();
  }
  // The trigger is kept as a 32-bit float and printed as a 64-bit one, so 0.4 shows as
  // 0.4000000059604645.
  EXPECT_EQ(eval("return ui_get('seen')"),
            result(R"("---0.4000000059604645 PH-0.6000000238418579 -H-0.6000000238418579 --R0.30000001192092896 ")"));
  // Only the right hand was posed, yet the left hand and the head are there too once VR is
  // simulated.
  EXPECT_EQ(eval("local v = vr() return {v.simulated, v.left ~= nil, v.head ~= nil}"), result("[true,true,true]"));
}

TEST_F(PlayerSide, VrPoseTablesOfTheIdentityRotation) {
  open();
  // Rotation angles of zero must give the resting axes: forward along -z, up along +y and right
  // along +x, which are the values -1, 1 and 1 in the answer.
  command(R"({"cmd": "vr", "simulate": true, "left": {"position": [1, 2, 3], "rotation": [0, 0, 0]}})");
  EXPECT_EQ(eval("local l = vr().left return {l.position.x, l.position.y, l.position.z, l.forward.z, l.up.y, "
                 "l.right.x, l.rotation.x, l.rotation.y, l.rotation.z, l.stick.z}"),
            result("[1,2,3,-1,1,1,0,0,0,0]"));
}

// Most of these commands also carry a valid "simulate": true. If parts were stored as they were
// read, simulation would be on after a refusal, so the status is asked for after each case.
TEST_F(PlayerSide, VrCommandChecksEverythingBeforeStoring) {
  open();
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"simulate": 1})", "simulate takes true or false"},
      {R"({"left": {"trigger": 1}})", R"(left: posing a hand needs simulated VR; add "simulate": true)"},
      {R"({"simulate": true, "right": 3})", R"(right takes an object like {"aim": [0, 1, -5], "trigger": 1})"},
      {R"({"simulate": true, "left": {"grip": 1}})",
       "left.grip is not a hand field: use position, rotation, aim, trigger or stick"},
      {R"({"simulate": true, "left": {"aim": [0, 0, -5]}})",
       "left.aim needs left.position, to know where the hand points from"},
      {R"({"simulate": true, "left": {"trigger": 1.5}})", "left.trigger takes 0 to 1, not 1.5"},
      {R"({"simulate": true, "left": {"position": [1, 2, 3], "rotation": [0, 0, 0], "aim": [0, 0, 0]}})",
       "left: give rotation or aim, not both"},
  };
  for (const auto& c : cases) {
    Result<json::Value> args = json::parse(c.args);
    ASSERT_TRUE(args);
    // The cases leave out "cmd" to stay short; it is added here before the object is turned back
    // into text.
    args->set("cmd", "vr");
    EXPECT_EQ(command(json::to_text(*args)), failure(c.error)) << c.args;
    EXPECT_EQ(command(R"({"cmd": "vr"})"), R"({"active":false,"simulated":false})") << "unchanged after " << c.args;
  }
  // A stick is clamped; a pose builds up over calls until released.
  command(R"({"cmd": "vr", "simulate": true, "left": {"position": [0, 1, 0], "stick": [3, -0.5]}})");
  // This call gives an aim without a position, which the cases above refuse. It works because the
  // position from the call before is kept, and so is the stick, where 3 was cut to 1 and -0.5 was
  // within range.
  EXPECT_NE(command(R"({"cmd": "vr", "left": {"aim": [0, 1, -5]}})").find(R"("stick":[1.0,-0.5])"), std::string::npos);
  // Ending the simulation brings back the status of a game that never had VR.
  EXPECT_EQ(command(R"({"cmd": "vr", "simulate": false})"), R"({"active":false,"simulated":false})");
}

// ---- rebinding -------------------------------------------------------------

TEST_F(PlayerSide, SaveBindingBindsKeepsTheNamesAndRefusesAsBindDoes) {
  open();
  // Wrong value types and unknown actions are refused by save_binding itself. Unknown inputs and
  // empty lists are refused by the binding step, so those messages carry both prefixes.
  const struct {
    std::string_view code, error;
  } refusals[] = {
      {"save_binding('jump', {true})", "save_binding: inputs are strings, not boolean"},
      {"save_binding('jump', {'hyperspace'})", R"(save_binding: bind: action "jump" has unknown input "hyperspace")"},
      {"save_binding('fly', {'k'})",
       R"(save_binding: no action "fly"; actions: cancel, confirm, interact, jump, pause, sprint)"},
      {"save_binding('jump', {})", R"(save_binding: bind: action "jump" has no inputs)"},
  };
  for (const auto& c : refusals) EXPECT_EQ(eval_error(c.code), c.error) << c.code;
  EXPECT_EQ(eval("return setting('bindings')"), result("null")) << "a refusal keeps nothing";

  // The setting keeps the names just as the script gave them, while the live map holds them
  // trimmed and in lower case: ' Space ' is saved as it is but bound as "space".
  EXPECT_EQ(eval("save_binding('jump', {' Space ', 'pad:South'}) return {setting('bindings'), bindings('jump')}"),
            result(R"([{"jump":[" Space ","pad:South"]},["space","pad:south"]])"));
  // The saved binding applies again after the input map is read anew.
  write("input.json", R"({"actions": {"jump": ["k"]}})");
  // The file now asks for "k", but the player's saved choice is laid over it and wins.
  game->game().load_input_map(game->engine());
  EXPECT_EQ(eval("return bindings('jump')"), result(R"(["space","pad:south"])"));
  // reset_bindings forgets it; the map reads as input.json says after the scripts.
  eval("reset_bindings()");
  // The reset takes effect after the scripts of a tick, so the old binding would still be read
  // without this step.
  step();
  // The "and" gives the list only if the setting is gone; otherwise the answer would be false.
  EXPECT_EQ(eval("return setting('bindings') == nil and bindings('jump')"), result(R"(["k"])"));
}

// Two inputs go down in each busy case and one is named. It is neither always the first sent nor
// always the last: "a" wins over the earlier "k", and the mouse button wins over the later pad
// button.
TEST_F(PlayerSide, PressedInputNamesWhatWentDownThisTick) {
  // The pressed sets last one tick: the script writes down what it saw.
  write("scripts/main.luau", R"(
    function update(dt)
      ui_set("pressed", pressed_input() or "none")
    end
  )");
  write("game.json", R"({"title": "Player side", "scene": "scenes/main.json", "script": "scripts/main.luau"})");
  open();
  const struct {
    std::string_view commands;  // run before the tick, one per line
    std::string_view answer;
  } cases[] = {
      {"", R"("none")"},
      {R"({"cmd": "key", "key": "k", "tap": true}
{"cmd": "key", "key": "a", "tap": true})",
       R"("a")"},
      {R"({"cmd": "mouse", "button": "right", "tap": true}
{"cmd": "pad", "button": "pad:south", "tap": true})",
       R"("mouse:right")"},
      {R"({"cmd": "pad", "button": "pad:start", "tap": true}
{"cmd": "pad", "button": "pad:east", "tap": true})",
       R"("pad:east")"},
  };
  // All cases run in one game. They use taps alone, so no key or button stays down to disturb the
  // next case.
  for (const auto& c : cases) {
    std::string_view rest = c.commands;
    while (!rest.empty()) {
      // On the last line find gives npos, so substr takes all that is left and the rest becomes
      // empty, which ends the loop. The case without commands skips the loop and still gets its
      // tick.
      std::size_t end = rest.find('\n');
      command(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    step();
    EXPECT_EQ(eval("return ui_get('pressed')"), result(c.answer)) << c.commands;
  }
}

// ---- keys and buttons from commands -------------------------------------------

// The key and mouse commands press as the player's hand does: two taps
// sent before one tick land one tick apart, each a press, and a press
// with its release before the tick holds the key or button for it, as
// the window's input and the command's own tap do. The game writes down,
// tick by tick, q, e and the left button: "+" pressed, "h" held.
TEST_F(PlayerSide, CommandKeysAndButtonsReachTheGameAsAPersonsInputWould) {
  // An entry such as "q+he+h" means q and e both went down in that tick and are held. A quiet tick
  // writes ".", so each tick leaves one entry and the position in the text tells which tick it
  // was.
  write("scripts/main.luau", R"(
    function update(dt)
      local t = ""
      for _, k in {"q", "e"} do
        if key_pressed(k) or key(k) then
          t = t .. k .. (key_pressed(k) and "+" or "") .. (key(k) and "h" or "")
        end
      end
      if mouse_pressed("left") or mouse("left") then
        t = t .. "L" .. (mouse_pressed("left") and "+" or "") .. (mouse("left") and "h" or "")
      end
      local seen = ui_get("seen")
      ui_set("seen", (seen and seen .. " " or "") .. (t == "" and "." or t))
    end
  )");
  write("game.json", R"({"title": "Player side", "scene": "scenes/main.json", "script": "scripts/main.luau"})");
  // In the fourth case tick one gives "q+h". The second tap waits for tick two, and e, sent after
  // it, waits as well, giving "q+he+h". In tick three q has been let go, but e was never released,
  // so "eh" remains.
  const struct {
    std::string_view commands;  // one per line, "tick" a tick between them; then three ticks
    std::string_view seen;      // what the game saw in those ticks
  } cases[] = {
      {R"({"cmd": "key", "key": "q", "tap": true}
{"cmd": "key", "key": "q", "tap": true})",
       "q+h q+h ."},
      {R"({"cmd": "key", "key": "e", "down": true}
{"cmd": "key", "key": "e", "down": false})",
       "e+h . ."},
      {R"({"cmd": "key", "key": "e", "down": true}
{"cmd": "key", "key": "e", "down": false}
{"cmd": "key", "key": "e", "tap": true})",
       "e+h e+h ."},
      // A key pressed after them takes its turn behind the second tap.
      {R"({"cmd": "key", "key": "q", "tap": true}
{"cmd": "key", "key": "q", "tap": true}
{"cmd": "key", "key": "e", "down": true})",
       "q+h q+he+h eh"},
      // A tap of a key held already is no press, and lets go after its tick.
      {R"({"cmd": "key", "key": "q", "down": true}
tick
{"cmd": "key", "key": "q", "tap": true})",
       "q+h qh . ."},
      {R"({"cmd": "mouse", "button": "left", "tap": true}
{"cmd": "mouse", "button": "left", "tap": true})",
       "L+h L+h ."},
      {R"({"cmd": "mouse", "button": "left", "down": true}
{"cmd": "mouse", "button": "left", "down": false})",
       "L+h . ."},
      {R"({"cmd": "mouse", "x": 0.5, "y": 0.5, "tap": true}
{"cmd": "mouse", "x": 0.5, "y": 0.5, "tap": true})",
       "L+h L+h ."},
  };
  for (const auto& c : cases) {
    // Each case opens the game anew, because some leave a key down, as the e above, and it would
    // show up in the next case.
    open();
    // Anything noted before the case is dropped, so the first entry belongs to the first tick
    // after the commands.
    eval("ui_set('seen', nil)");
    std::string_view rest = c.commands;
    while (!rest.empty()) {
      std::size_t end = rest.find('\n');
      // The word "tick" is no command: it runs a tick between two of them. Other lines must not be
      // answered with an error, or a mistyped command would look like a quiet game.
      if (rest.substr(0, end) == "tick") step();
      else EXPECT_NE(command(rest.substr(0, end)).substr(0, 6), "error:") << rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    // These three come on top of any "tick" in the case, which is why the case with one expects
    // four entries, "q+h qh . .".
    for (int i = 0; i < 3; ++i) step();
    // The answer is JSON text, so the expected string is put in quotes before the two are
    // compared.
    EXPECT_EQ(eval("return ui_get('seen')"), result("\"" + std::string(c.seen) + "\"")) << c.commands;
  }
}

}  // namespace
}  // namespace hv::play::testing
