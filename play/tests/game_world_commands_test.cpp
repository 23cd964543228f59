// The game's world commands through the simulation's own command runner:
// load_scene, cells, stats, effect, the game's get, set and spawn, and
// playtest answered later or refused.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/engine.h"
#include "engine/sim/sim_state.h"
#include "play/api/api_registry.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/commands/scene_commands.h"
#include "play/playtest/headless_game.h"
#include "play/playtest/playtest_hooks.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

using namespace std::chrono_literals;

// Drives commands as JSON text through the simulation's dispatcher, with the game attached as its
// hooks. SetUp writes files but opens nothing, so a test or a derived fixture can add or replace
// files before it calls open().
class WorldCommands : public testing::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", R"({"title": "World"})");
    write("scenes/main.json", R"({"entities": [{"name": "box", "mesh": "cube"}]})");
    write("scenes/arena.json", R"({"entities": [{"name": "a", "mesh": "cube"}, {"name": "b", "mesh": "sphere"}]})");
    // The first entity is valid and the next two name meshes that do not exist, so one load yields
    // two separate errors.
    write("scenes/broken.json",
          R"({"entities": [{"name": "ok", "mesh": "cube"}, {"name": "x", "mesh": "nothing"}, {"name": "y", "mesh": "nada"}]})");
  }

  // Opens and loads the project as the simulation thread does.
  void open() {
    auto hooks = std::make_unique<PlayCommandHooks>();
    // The reference stays valid after the pointer is moved into sim.hooks below, because the move
    // hands over ownership and leaves the object where it is.
    PlayCommandHooks& h = *hooks;
    engine::SimStart start;
    start.project_folder = project.string();
    h.open_game(start);
    sim.hooks = std::move(hooks);
    sim.hooks->load_game(sim.engine, sim.exchange);
    // A failed ASSERT returns from open() and not from the calling test, and game then stays null.
    ASSERT_TRUE(h.game);
    // Points into the hooks that sim owns, so it is valid as long as sim.hooks is not replaced.
    game = &*h.game;
  }

  // Sends one command object through the runner; the reply object, or
  // null when the answer is left for later.
  json::Value send(std::string_view command) {
    Result<json::Value> args = json::parse(command);
    EXPECT_TRUE(args) << command;
    auto [request, reply] = engine::CommandRequest::make(std::string(args->find("cmd")->as_string()), *args);
    engine::dispatch_agent_command(sim, std::move(request));
    // The receiver is kept beyond this call so that wait_for_answer can go on polling the same
    // reply. The next send replaces it.
    last_reply = std::move(reply);
    std::optional<json::Value> answer;
    if (last_reply->poll(answer) == engine::OneShotReceiver<json::Value>::State::Ready) return std::move(*answer);
    return json::Value();
  }
  // Expects success and returns the bare result, or null when the reply has none. The check does
  // not end the test, so a caller goes on with whatever came back.
  json::Value ok(std::string_view command) {
    json::Value r = send(command);
    EXPECT_TRUE(r.find("ok") && r.find("ok")->as_bool()) << command << " -> " << json::to_text(r);
    const json::Value* result = r.find("result");
    return result ? *result : json::Value();
  }
  // Expects a refusal and returns its error text, or an empty string when there was none. A null
  // reply, meaning the command was parked, also counts as a failed expectation.
  std::string failed(std::string_view command) {
    json::Value r = send(command);
    const json::Value* error = r.is_object() ? r.find("error") : nullptr;
    EXPECT_TRUE(error) << command << " -> " << json::to_text(r);
    return error ? std::string(error->as_string()) : std::string();
  }
  // Tests compare whole replies as text. The expected texts list object keys alphabetically and
  // write floats with a decimal, as in 2.0, so literals have to follow that form.
  static std::string text(const json::Value& v) { return json::to_text(v); }
  size_t count_named(std::string_view name) const {
    size_t n = 0;
    // The comparison adds 1 or 0, so duplicates of a name are counted and not just found.
    for (engine::EntityId id : sim.engine.entities.ids()) n += sim.engine.entities.name(id) == name;
    return n;
  }

  engine::SimState sim;
  Game* game = nullptr;
  std::optional<engine::OneShotReceiver<json::Value>> last_reply;
};

// ---- load_scene ----

TEST_F(WorldCommands, LoadSceneReplacesTheWorldAndAnswersSceneAndEntities) {
  open();
  EXPECT_EQ(text(ok(R"({"cmd": "load_scene", "path": "scenes/arena.json"})")), R"({"entities":2,"scene":"scenes/arena.json"})");
  EXPECT_EQ(count_named("box"), 0u);
  EXPECT_EQ(count_named("b"), 1u);
  EXPECT_EQ(game->scene.scene_path, "scenes/arena.json");
  // A missing path, a number and null all get the same answer.
  for (std::string_view bad : {R"({"cmd": "load_scene"})", R"({"cmd": "load_scene", "path": 5})",
                               R"({"cmd": "load_scene", "path": null})"})
    EXPECT_EQ(failed(bad), "give \"path\"") << bad;
}

TEST_F(WorldCommands, LoadSceneFailsWithOnlyThisLoadsErrorsJoinedByLineFeeds) {
  open();
  // This error is already in the host when the load starts, so the reply must be built from what
  // came after that point.
  game->report_error("an older error");
  const std::string error = failed(R"({"cmd": "load_scene", "path": "scenes/broken.json"})");
  EXPECT_EQ(error.find("older"), std::string::npos) << error;
  const size_t feed = error.find('\n');
  ASSERT_NE(feed, std::string::npos) << error;
  // Entity numbers in the errors count from 0: x is the second entry of the scene and is reported
  // as entity 1.
  EXPECT_NE(error.substr(0, feed).find("entity 1 (x)"), std::string::npos) << error;
  EXPECT_NE(error.substr(feed + 1).find("entity 2 (y)"), std::string::npos) << error;
  EXPECT_EQ(count_named("ok"), 1u) << "the rest of the scene still applies";
  // rfind with position 0 can match only at the start, so this reads as "starts with". The path
  // leads out of the project and the load is refused under that same path.
  EXPECT_EQ(failed(R"({"cmd": "load_scene", "path": "../outside.json"})").rfind("../outside.json: ", 0), 0u);
}

TEST_F(WorldCommands, LoadSceneFailsAlsoWhenTheRingIsFullOrTheTextRepeats) {
  open();
  for (int i = 0; i < 40; ++i) game->report_error("filler " + std::to_string(i));
  // 40 reports leave 30 kept texts. From here a new error no longer changes the size of the list,
  // so comparing sizes before and after a load would miss it.
  ASSERT_EQ(game->script_host.recent_errors.size(), 30u);
  const std::string first = failed(R"({"cmd": "load_scene", "path": "scenes/missing.json"})");
  EXPECT_EQ(first.rfind("scenes/missing.json: ", 0), 0u) << first;
  EXPECT_EQ(first.find('\n'), std::string::npos) << first;
  // The same text again is counted but not kept twice: still a failure.
  EXPECT_EQ(failed(R"({"cmd": "load_scene", "path": "scenes/missing.json"})"), first);
  // A good load right after two failures succeeds, so errors left in the ring are not held against
  // it.
  EXPECT_EQ(text(ok(R"({"cmd": "load_scene", "path": "scenes/main.json"})")), R"({"entities":1,"scene":"scenes/main.json"})");
}

// mark_errors remembers a point in the host's history and errors_since returns the texts reported
// after it. An untouched mark gives an empty list.
TEST(ErrorsSince, TellsTheNewTextsByTheHostsCounts) {
  ScriptHost host{api::script_api()};
  host.report_error("a");
  ErrorMark mark = mark_errors(host);
  EXPECT_TRUE(errors_since(host, mark).empty());
  host.report_error("a");  // repeats the newest: counted only
  EXPECT_EQ(errors_since(host, mark), std::vector<std::string>{"a"});
  host.report_error("b");
  host.report_error("c");
  // The repeated "a" was also reported after the mark, yet it is gone from the answer. It shares
  // its kept text with the report before the mark, and it is named above only while no newer text
  // exists.
  EXPECT_EQ(errors_since(host, mark), (std::vector<std::string>{"b", "c"}));
}

// The first scene loads and both steps run: b is there with its mesh, and asking for box has to
// fail, which shows that main.json's world was replaced. Neither step asks for ticks, so the count
// stays 0.
TEST_F(WorldCommands, APlaytestsSceneLoadsThroughTheGamesLoadScene) {
  write("tests/arena.json", R"({"scene": "scenes/arena.json", "steps": [
    {"expect": {"cmd": "get", "name": "b"}, "check": {"mesh": "sphere"}},
    {"do": {"cmd": "get", "name": "box"}, "fails": "box"}
  ]})");
  PlaytestResult passed = run_headless_playtest(project, "arena");
  EXPECT_TRUE(passed.passed) << (passed.failure ? passed.failure->message : "");
  EXPECT_EQ(passed.ticks, 0u);

  write("tests/broken.json", R"({"scene": "scenes/broken.json", "steps": [{"ticks": 1}]})");
  PlaytestResult broken = run_headless_playtest(project, "broken");
  ASSERT_TRUE(broken.failure);
  // The scene failed before any step ran, so the failure names no step and gives the scene in its
  // place. The one-tick step is not reached either, and ticks stays 0.
  EXPECT_FALSE(broken.failure->step);
  EXPECT_EQ(text(broken.failure->what), R"({"scene":"scenes/broken.json"})");
  EXPECT_NE(broken.failure->message.find("entity 1 (x)"), std::string::npos) << broken.failure->message;
  EXPECT_NE(broken.failure->message.find('\n'), std::string::npos) << broken.failure->message;
  EXPECT_EQ(broken.ticks, 0u);
}

// ---- cells ----

TEST_F(WorldCommands, CellsAnswersTheStreamingState) {
  open();
  EXPECT_EQ(text(ok(R"({"cmd": "cells"})")), R"({"enabled":false})");
  EXPECT_EQ(failed(R"({"cmd": "cells", "load": [0, 0]})"), "the scene has no \"cells\" setting, or `clear` stopped it");

  // Written after open(), which works because load_scene reads the file when the command runs.
  write("scenes/open.json", R"({"cells": {"dir": "cells", "size": 10}, "entities": []})");
  ok(R"({"cmd": "load_scene", "path": "scenes/open.json"})");
  // Asking for a cell by hand lists it under forced_in at once. No cell file has been written
  // here.
  const json::Value status = ok(R"({"cmd": "cells", "load": [1, 2]})");
  EXPECT_EQ(text(*status.find("forced_in")), "[[1,2]]");
  EXPECT_EQ(text(*status.find("enabled")), "true");
  // 1.0 is refused although its value is whole: the check goes by how the JSON number is written.
  EXPECT_EQ(failed(R"({"cmd": "cells", "load": [1.0, 2]})"), "\"load\" must be two whole numbers [x, z]");

  // clear ends streaming along with the world, so cells answers as it did before any scene had the
  // setting.
  ok(R"({"cmd": "clear"})");
  EXPECT_EQ(text(*ok(R"({"cmd": "cells"})").find("enabled")), "false");
  EXPECT_EQ(failed(R"({"cmd": "cells", "unload": [1, 2]})"), "the scene has no \"cells\" setting, or `clear` stopped it");
}

TEST_F(WorldCommands, ScriptsSeeTheCellsThatFinishedLoadingForOneTick) {
  // Cells are 10 m wide, load within 15 m and unload beyond 40 m. The gap between the two
  // distances keeps a cell near the edge from loading and unloading in turn.
  write("scenes/open.json", R"({"cells": {"dir": "cells", "size": 10, "load": 15, "unload": 40}, "entities": []})");
  write("cells/0_0.json", R"({"entities": [{"name": "rock", "mesh": "cube", "position": [1, 0, 1]},
                                           {"name": "tree", "mesh": "cube", "position": [2, 0, 2]}]})");
  Result<std::unique_ptr<HeadlessGame>> opened = HeadlessGame::open(project, root_ / "saves");
  ASSERT_TRUE(opened) << opened.error().message;
  HeadlessGame& run = **opened;
  uint64_t tick = 0;
  // Runs a line of script and returns the whole reply as text. It does not advance the tick, so
  // several evals in a row look at the same tick, and the event checks below depend on that.
  const auto eval = [&](std::string code) {
    json::Value command = json::Value::object();
    command.set("cmd", "eval");
    command.set("code", std::move(code));
    std::optional<json::Value> reply = run.run_command("eval", command);
    return reply ? text(*reply) : std::string("no reply");
  };
  run.tick(++tick);
  // Reply texts are JSON: the message's quotes come escaped.
  EXPECT_NE(eval("return cell_of(vec3(0, 0, 0))").find(R"(cell_of: the scene has no \"cells\" setting)"),
            std::string::npos);
  // Without the setting cell_loaded answers false, where cell_of raises an error.
  EXPECT_EQ(eval("return cell_loaded(0, 0)"), R"({"ok":true,"result":false})");

  json::Value load = json::Value::object();
  load.set("cmd", "load_scene");
  load.set("path", "scenes/open.json");
  ASSERT_TRUE(run.run_command("load_scene", load));
  run.tick(++tick);
  // Coordinates divide by the cell size and round down: -0.5 / 10 is -0.05 and gives -1, where
  // cutting off the fraction would give 0. 31.9 / 10 gives 3. The height 7 plays no part.
  EXPECT_EQ(eval("return cell_of(vec3(-0.5, 7, 31.9))"), R"({"ok":true,"result":{"x":-1,"z":3}})");
  // The reading thread answers in its own time.
  const auto wait_loaded = [&](std::string_view cell) {
    const std::string code = "return cell_loaded(" + std::string(cell) + ")";
    // The condition is evaluated before each tick, so the loop stops on the very tick in which the
    // cell first counts as loaded. One tick more and its event would be gone. The 2000 rounds
    // bound the wait if the cell does not arrive.
    for (int i = 0; i < 2000 && eval(code) != R"({"ok":true,"result":true})"; ++i) {
      run.tick(++tick);
      std::this_thread::sleep_for(1ms);
    }
  };
  wait_loaded("0, 0");
  ASSERT_EQ(eval("return cell_loaded(0, 0)"), R"({"ok":true,"result":true})");
  // The event counts the entities the cell brought in, here rock and tree.
  EXPECT_EQ(eval("return cell_events()"), R"({"ok":true,"result":[{"entities":2,"kind":"loaded","x":0,"z":0}]})");
  run.tick(++tick);
  EXPECT_EQ(eval("return cell_events()"), R"({"ok":true,"result":[]})") << "one tick only";
  // 2147483648 is one more than a signed 32-bit integer can hold. It answers false and neither
  // wraps round to another cell nor raises an error.
  EXPECT_EQ(eval("return cell_loaded(2147483648, 0)"), R"({"ok":true,"result":false})");
  // The camera stands at (0, 8): cell (1, 0) lies 10 m away, inside the
  // load distance, and has no file, so it loads empty and sends no event;
  // cell (2, 0) lies 20 m away and never loads.
  wait_loaded("1, 0");
  EXPECT_EQ(eval("return cell_loaded(1, 0)"), R"({"ok":true,"result":true})");
  EXPECT_EQ(eval("return cell_events()"), R"({"ok":true,"result":[]})");
  EXPECT_EQ(eval("return cell_loaded(2, 0)"), R"({"ok":true,"result":false})");
}

// ---- stats and effect ----

class StatsCommands : public WorldCommands {
 protected:
  void SetUp() override {
    WorldCommands::SetUp();
    write("stats.json", R"({"stats": {"hp": {"base": 10}, "speed": {"base": 1}}})");
    write("effects/haste.json", R"({"duration": 4, "modifiers": [{"stat": "speed", "mul": 2}]})");
    // Replaces the base fixture's scene, so it has to come before open(). The empty "stats" object
    // is enough to give the hero the values from stats.json.
    write("scenes/main.json", R"({"entities": [{"name": "hero", "mesh": "cube", "stats": {}}]})");
    open();
  }
};

TEST_F(StatsCommands, StatsAnswersOneEntitysStatsAndEffects) {
  const json::Value stats = ok(R"({"cmd": "stats", "name": "hero"})");
  // A stat without limits reports them as null and does not leave the keys out.
  EXPECT_EQ(text(*stats.find("stats")->find("speed")), R"({"base":1.0,"current":1.0,"max":null,"min":null})");
  EXPECT_EQ(text(*stats.find("effects")), "[]");
  // Comparing with get's own refusal ties the two commands to the same wording without repeating
  // it here.
  EXPECT_EQ(failed(R"({"cmd": "stats"})"), failed(R"({"cmd": "get"})"));
  EXPECT_EQ(failed(R"({"cmd": "stats", "name": "nobody"})"), failed(R"({"cmd": "get", "name": "nobody"})"));
}

// Covers both actions at once, neither of them, a name that is not a string, and seconds of the
// wrong type or at the limit. The stats reply at the end shows that none of these left an effect
// behind.
TEST_F(StatsCommands, EffectRefusalsChangeNothing) {
  struct Case {
    const char* command;
    const char* error;
  };
  const Case cases[] = {
      {R"({"cmd": "effect", "name": "hero", "apply": "haste", "remove": "haste"})",
       "give \"apply\" or \"remove\" with an effect name"},
      {R"({"cmd": "effect", "name": "hero"})", "give \"apply\" or \"remove\" with an effect name"},
      {R"({"cmd": "effect", "name": "hero", "apply": 3})", "give \"apply\" or \"remove\" with an effect name"},
      {R"({"cmd": "effect", "name": "hero", "apply": "haste", "seconds": "5"})", "seconds must be a number"},
      {R"({"cmd": "effect", "name": "hero", "apply": "haste", "seconds": 0})", "seconds must be above 0, got 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(failed(c.command), c.error) << c.command;
  EXPECT_EQ(failed(R"({"cmd": "effect", "name": "hero", "apply": "sloth"})").rfind("no effect sloth; ", 0), 0u);
  EXPECT_EQ(failed(R"({"cmd": "effect", "apply": "haste"})"), failed(R"({"cmd": "get"})"));
  EXPECT_EQ(text(*ok(R"({"cmd": "stats", "name": "hero"})").find("effects")), "[]");
}

TEST_F(StatsCommands, EffectAppliesForItsOwnOrTheGivenSecondsAndRemoves) {
  // A null "seconds" counts as not given, so the effect's own 4 seconds apply. A "remove" that is
  // not a string is passed over, whereas two strings together are refused in the test above.
  json::Value on = ok(R"({"cmd": "effect", "name": "hero", "apply": "haste", "seconds": null, "remove": 7})");
  EXPECT_EQ(text(*on.find("effects")), R"([{"left":4.0,"name":"haste","stacks":1}])");
  EXPECT_EQ(text(*on.find("stats")->find("speed")->find("current")), "2.0");
  // Applying again sets the time left to 1.5 and keeps one stack: the second use replaces the
  // first and does not add to it.
  on = ok(R"({"cmd": "effect", "name": "hero", "apply": "haste", "seconds": 1.5})");
  EXPECT_EQ(text(*on.find("effects")), R"([{"left":1.5,"name":"haste","stacks":1}])");
  const json::Value off = ok(R"({"cmd": "effect", "name": "hero", "remove": "haste"})");
  EXPECT_EQ(text(*off.find("effects")), "[]");
  EXPECT_EQ(text(*off.find("stats")->find("speed")->find("current")), "1.0");
}

// ---- the game's get, set and spawn ----

class EntityCommands : public WorldCommands {
 protected:
  void SetUp() override {
    WorldCommands::SetUp();
    write("scripts/spin.luau", "function update(dt) end\n");
    write("scenes/main.json", R"({"entities": [
      {"name": "door", "mesh": "cube", "position": [1, 2, 3], "script": "scripts/spin.luau", "vars": {"open": true}}]})");
    open();
  }
  // Looks into the script host's own table, since a reply without "script" would not prove that
  // the running state is gone too.
  bool has_script_state(engine::EntityId id) const { return game->script_host.state->read()->entity_scripts.contains(id); }
  // Looks the entity up by name on each call and dereferences the result, so a door must exist.
  engine::EntityId door() const { return *sim.engine.entities.first_named("door"); }
};

TEST_F(EntityCommands, GetAnswersTheFullEntityWithItsScriptAndVariables) {
  const json::Value got = ok(R"({"cmd": "get", "name": "door"})");
  EXPECT_EQ(got.find("script")->as_string(), "scripts/spin.luau");
  EXPECT_EQ(text(*got.find("vars")), R"({"open":true})");
  EXPECT_EQ(text(*got.find("position")), "[1.0,2.0,3.0]");
  EXPECT_NE(failed(R"({"cmd": "get", "name": "nobody"})").find("nobody"), std::string::npos);
}

// The null removes the script from the reply and its state from the host. The color travels in the
// same command, and the position, which it does not mention, stays as it was.
TEST_F(EntityCommands, SetWithScriptNullDropsTheScriptAndItsState) {
  ASSERT_TRUE(has_script_state(door()));
  const json::Value set = ok(R"({"cmd": "set", "name": "door", "script": null, "color": [1, 0, 0]})");
  EXPECT_FALSE(set.contains("script")) << text(set);
  EXPECT_FALSE(set.contains("warning"));
  EXPECT_FALSE(has_script_state(door()));
  EXPECT_EQ(text(*set.find("position")), "[1.0,2.0,3.0]");
}

TEST_F(EntityCommands, BindingAScriptThatIsNotLoadedWarnsBesideTheEntity) {
  // The binding is accepted although the file does not exist, and the reply carries a warning
  // beside the entity and no error.
  const json::Value set = ok(R"({"cmd": "set", "name": "door", "script": "scripts/later.luau"})");
  EXPECT_EQ(set.find("warning")->as_string(),
            "script \"scripts/later.luau\" is not loaded yet; it runs once the file compiles");
  EXPECT_EQ(set.find("script")->as_string(), "scripts/later.luau");
  const json::Value spawned = ok(R"({"cmd": "spawn", "name": "gate", "mesh": "cube", "script": "scripts/spin.luau"})");
  EXPECT_FALSE(spawned.contains("warning"));
  EXPECT_EQ(spawned.find("script")->as_string(), "scripts/spin.luau");
  // spin.luau was loaded with the project, so the spawned entity has script state as soon as the
  // command is answered.
  EXPECT_TRUE(has_script_state(*sim.engine.entities.first_named("gate")));
}

TEST_F(EntityCommands, PrefabArgumentsThatCannotBeUsedChangeNothing) {
  struct Case {
    const char* command;
    const char* error;
  };
  // The first case pairs the bad prefab with a valid color. If the color were applied before the
  // prefab is checked, the comparison with the text taken beforehand would show it.
  const Case cases[] = {
      {R"({"cmd": "set", "name": "door", "prefab": 5, "color": [1, 0, 0]})",
       "prefab: give a prefab name, or null to unlink"},
      {R"({"cmd": "set", "name": "door", "prefab": ["tree"]})", "prefab: give a prefab name, or null to unlink"},
      {R"({"cmd": "spawn", "name": "t", "mesh": "cube", "prefab": 5})", "prefab: give the prefab's name as a string"},
  };
  const std::string before = text(ok(R"({"cmd": "get", "name": "door"})"));
  const size_t entities = sim.engine.entities.size();
  for (const Case& c : cases) EXPECT_EQ(failed(c.command), c.error) << c.command;
  // No prefab of that name: the lookup's own text.
  EXPECT_NE(failed(R"({"cmd": "spawn", "name": "t", "mesh": "cube", "prefab": "tree"})").find("tree"), std::string::npos);
  EXPECT_NE(failed(R"({"cmd": "set", "name": "door", "prefab": "tree"})").find("tree"), std::string::npos);
  EXPECT_EQ(text(ok(R"({"cmd": "get", "name": "door"})")), before);
  // The door's text cannot reveal a leftover from the refused spawns, so the number of entities is
  // compared as well.
  EXPECT_EQ(sim.engine.entities.size(), entities);
}

TEST_F(EntityCommands, SetWithPrefabNullUnlinksAndKeepsTheFields) {
  // Writes the link straight into the script state, so the test needs no prefab file called
  // "doors".
  game->script_host.state->write()->entity_prefabs[door()] = "doors";
  EXPECT_EQ(ok(R"({"cmd": "get", "name": "door"})").find("prefab")->as_string(), "doors");
  const json::Value set = ok(R"({"cmd": "set", "name": "door", "prefab": null})");
  EXPECT_FALSE(set.contains("prefab"));
  EXPECT_EQ(text(*set.find("position")), "[1.0,2.0,3.0]");
  EXPECT_EQ(set.find("script")->as_string(), "scripts/spin.luau");
  // A failing set leaves the link as it was.
  game->script_host.state->write()->entity_prefabs[door()] = "doors";
  // The unlink is valid but the mesh is not, so the command fails as a whole. Removing the link
  // before checking the mesh would lose it here.
  failed(R"({"cmd": "set", "name": "door", "prefab": null, "mesh": 3})");
  EXPECT_EQ(game->script_host.state->read()->entity_prefabs.at(door()), "doors");
}

// ---- playtest ----

class PlaytestRoute : public WorldCommands {
 protected:
  // Whether a playtest thread of this process is running (Linux keeps the
  // first 15 bytes of its name).
  static bool playtest_running() {
    // With an error code the iterator does not throw. If the folder cannot be opened the loop has
    // nothing to visit and the answer is false.
    std::error_code ec;
    for (const std::filesystem::directory_entry& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::string name;
      std::ifstream(task.path() / "comm") >> name;
      // The full name has 16 characters, one more than the system keeps, so it has to be cut to 15
      // before comparing or it would not match.
      if (name == std::string_view("halvern-playtest").substr(0, 15)) return true;
    }
    return false;
  }

  // Serves the parked requests until the last one is answered, at most a minute.
  json::Value wait_for_answer() {
    const auto until = std::chrono::steady_clock::now() + 60s;
    std::optional<json::Value> answer;
    while (std::chrono::steady_clock::now() < until) {
      // The playtest reports from its own thread, but the parked reply is completed here, so
      // waiting without this call would run into the time limit. A null return means the minute
      // passed.
      engine::answer_pending_requests(sim);
      if (last_reply->poll(answer) == engine::OneShotReceiver<json::Value>::State::Ready) return std::move(*answer);
      std::this_thread::sleep_for(5ms);
    }
    return json::Value();
  }
};

TEST_F(PlaytestRoute, TheSuiteAnswersTheParkedRequestWhenItsThreadReports) {
  write("tests/box.json", R"({"steps": [{"expect": {"cmd": "get", "name": "box"}, "check": {"mesh": "cube"}}]})");
  open();
  EXPECT_TRUE(send(R"({"cmd": "playtest"})").is_null()) << "answered later";
  // Exactly one request is parked, and it must be gone again once it has been answered.
  ASSERT_EQ(sim.pending_replies.size(), 1u);
  const json::Value reply = wait_for_answer();
  EXPECT_TRUE(sim.pending_replies.empty());
  ASSERT_TRUE(reply.find("result")) << text(reply);
  EXPECT_EQ(text(*reply.find("result")->find("passed")), "1");
  EXPECT_EQ(text(*reply.find("result")->find("failed")), "0");

  // A wrong argument is refused at once, with no thread started and nothing parked.
  EXPECT_EQ(failed(R"({"cmd": "playtest", "tests": "box"})"), "tests must be a list of test names");

  // A batch refuses a playtest before it starts one.
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       playtest_running() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  // The thread can outlive the reply it sent, hence the wait above. Unless it has ended, the last
  // check of this test could not tell an old thread from one started by the batch.
  ASSERT_FALSE(playtest_running()) << "the first run's thread ended";
  // The batch itself succeeds, and the refusal sits in the result of its one command.
  const json::Value batch = ok(R"({"cmd": "batch", "commands": [{"cmd": "playtest"}]})");
  EXPECT_EQ(text(*batch.find("results")), R"([{"cmd":"playtest","error":"playtest cannot run inside a batch; send it on its own","ok":false}])");
  EXPECT_TRUE(sim.pending_replies.empty());
  EXPECT_FALSE(playtest_running());
}

// The playtest runs a step that asks for another playtest and expects that exact refusal. It
// passes because the inner command fails.
TEST_F(PlaytestRoute, APlaytestCannotStartPlaytests) {
  write("tests/inner.json", R"({"steps": [
    {"do": {"cmd": "playtest"}, "fails": "playtest does not run in a player build or inside a playtest"}]})");
  PlaytestResult r = run_headless_playtest(project, "inner");
  EXPECT_TRUE(r.passed) << (r.failure ? r.failure->message : "");
}

}  // namespace
}  // namespace hv::play
