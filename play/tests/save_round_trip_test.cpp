// A game that uses every part of the save record, saved and loaded through
// the real commands on the simulation thread's own ticks: the capture after
// the load equals the one before it, and the game runs on from there.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/anim/anim_def.h"
#include "engine/core/engine.h"
#include "engine/core/imported_models.h"
#include "engine/tests/anim_fixture.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/game/game.h"
#include "play/game/save_state.h"
#include "play/playtest/headless_game.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

// The nested table gives the script state strings, numbers and tables three levels deep to carry.
// ticks grows with each update, so the thirty ticks between save and load leave it different from
// its saved value. The line on_load prints is what the test counts to see that the hook ran once.
constexpr std::string_view kGameScript = R"(
function start()
  this.bag = {gold = 5, items = {"rope", "lamp"}, deep = {x = {y = {1, 2, 3}}}}
  this.ticks = 0
end
function update(dt)
  this.ticks = this.ticks + 1
end
function on_load(extra)
  print("loaded " .. tostring(extra.note))
end
)";

// Printing from start makes a second start visible: the count of this line stays at one if the
// loaded rock is restored and becomes two if it is started afresh.
constexpr std::string_view kRockScript = R"(
function start()
  print("rock start")
end
)";

// Fixture that writes a small project to disk, opens it as a headless game and drives it from the
// test's own thread. The files must be written before the open. Ticks happen only through the
// helpers here, so a capture and a command that follow each other describe the same moment.
class SaveRoundTrip : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    write("scripts/game.luau", kGameScript);
    write("scripts/rock.luau", kRockScript);
    // The scene gives c1 a mass of 7 over this 3, so the instance differs from its prefab.
    write("prefabs/crate.json", R"({"mesh": "cube", "color": [0.5, 0.25, 0], "mass": 3, "body": "dynamic"})");
    write("scenes/main.json", R"({
      "sky": {"time": 10, "weather": "clear"},
      "cells": {"dir": "cells", "size": 10, "load": 15, "unload": 40},
      "entities": [
        {"name": "hero", "mesh": "sphere", "position": [0, 1, 0], "rotation": [0, 45, 0], "scale": 2,
         "color": [1, 0, 0], "body": "kinematic", "tag": 3, "emissive": 0.5, "visible": false},
        {"prefab": "crate", "name": "c1", "position": [2, 0, 2], "mass": 7},
        {"name": "walker", "mesh": "sphere", "position": [4, 0, 4], "nav": {"speed": 2}, "stats": {"hp": 7},
         "effects": [{"name": "haste"}], "ai": "guard", "particles": "smoke"}
      ]})");
    // The walker's hp of 7 differs from the base of 10, so a load that fell back to the base would
    // show.
    write("stats.json", R"({"stats": {"hp": {"base": 10}, "speed": {"base": 1}}})");
    write("effects/haste.json", R"({"modifiers": [{"stat": "speed", "mul": 2}]})");
    write("ai/guard.json", R"({"start": "a", "states": {"a": {}}})");
    write("particles/smoke.json", R"({"rate": 10})");
    write("cells/0_0.json", R"({"entities": [{"name": "rock", "mesh": "cube", "position": [1, 0, 1],
                                               "script": "scripts/rock.luau"}]})");
    // With cells of size 10, x = 31 falls in column 3 and the rock's x = 1 in column 0, which
    // matches the two file names.
    write("cells/3_0.json", R"({"entities": [{"name": "far", "mesh": "cube", "position": [31, 0, 1]}]})");
    write("weather/storm.json", R"({"rain": 1, "cloud_coverage": 0.8})");
    write("ui/hud.json", R"({"panels": [{"type": "panel", "children": []}]})");
    write("quests/wolves.json", R"({"title": "Wolves", "start": "hunt", "stages": {
      "hunt": {"objectives": {"kill": {"text": "Kill", "count": 3}}, "next": "report"},
      "report": {"objectives": {"talk": {"text": "Talk"}}}}})");
    write("quests/herbs.json", R"({"title": "Herbs", "start": "pick", "stages": {"pick": {}}})");
    write("quests/lost.json", R"({"title": "Lost", "start": "go", "stages": {"go": {}}})");
    write("data/items.json", R"({"fields": {"stack": {"type": "int", "optional": true}, "weight": {"type": "number", "optional": true}},
                               "rows": {"rope": {"stack": 5, "weight": 1}, "lamp": {"weight": 2.5}}})");
    Result<std::unique_ptr<HeadlessGame>> opened = HeadlessGame::open(project, root_ / "saves");
    // A fatal failure in SetUp makes gtest skip the test body, so the test does not go on to use a
    // null run.
    ASSERT_TRUE(opened) << opened.error().message;
    run = std::move(*opened);
    // An animated model and its graph, so the world holds an animation block too.
    engine::Engine& e = run->engine();
    // The model and the graph go straight into the engine, so this has to wait until the game is
    // open, and it has to come before the runner is spawned, which names both.
    ASSERT_TRUE(engine::register_imported_model(e, "knight_model", engine::testing::skinned_model(), {0}));
    Result<engine::AnimDef> graph = engine::load_anim_defs("hero", R"({"start":"idle",
        "params":{"speed":{"type":"float"}}, "states":{"idle":{"clip":"idle"},"run":{"clip":"run"}}})");
    ASSERT_TRUE(graph) << graph.error().message;
    e.anim.graphs["hero"] = std::make_shared<const engine::AnimDef>(std::move(*graph));
  }

  // The first tick is number 1. The count is not set back by a load: the tick numbers passed in
  // keep rising while the game's own time returns to the saved one.
  void tick() { run->tick(++ticks); }
  // Cell files are read on their own thread: ticks go on, a little apart,
  // until `done` holds or 20 seconds have passed.
  template <class Done>
  bool tick_until(Done done) {
    // A steady clock, so a change of the system time can neither cut the wait short nor stretch
    // it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the clock, so one that already holds costs no tick, and one
    // met by the last tick still counts.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void ticks_for(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  // The whole object is passed on, cmd included. A missing reply fails the test, but a reply whose
  // ok is false does not: callers that depend on success check it themselves.
  json::Value command(std::string_view text) {
    Result<json::Value> parsed = json::parse(text);
    EXPECT_TRUE(parsed) << text;
    std::optional<json::Value> reply = run->run_command(std::string(parsed->find("cmd")->as_string()), *parsed);
    EXPECT_TRUE(reply) << text;
    return reply ? *reply : json::Value();
  }
  // Gives the whole reply as text, so one comparison covers both the ok flag and the result.
  std::string eval(std::string_view code) {
    json::Value c = json::Value::object();
    c.set("cmd", "eval");
    c.set("code", std::string(code));
    std::optional<json::Value> reply = run->run_command("eval", c);
    return reply ? json::to_text(*reply) : "no reply";
  }
  std::size_t printed(std::string_view line) {
    std::size_t n = 0;
    // Adds one for a line that contains the text, however often it occurs in that line.
    for (const std::string& l : run->game().script_host.state->read()->printed_lines) n += l.find(line) != std::string::npos;
    return n;
  }
  // The record with the save time left out.
  json::Value captured() {
    Result<SaveFile> save = capture_save_file(run->game(), run->engine(), {});
    EXPECT_TRUE(save) << save.error().message;
    // Two captures taken at different moments would differ in this field even when the game is the
    // same, so it is zeroed before the texts are compared.
    save->saved_at = 0;
    return save_file_value(*save);
  }

  std::unique_ptr<HeadlessGame> run;
  uint64_t ticks = 0;
};

TEST_F(SaveRoundTrip, TheLoadedGameEqualsTheSavedOneAndRunsOnFromIt) {
  // Cell 0_0 is in range; 3_0 is forced in and then out, so it leaves kept state.
  const auto has = [&](std::string_view name) { return run->engine().entities.first_named(name).has_value(); };
  ASSERT_TRUE(tick_until([&] { return has("rock"); }));
  command(R"({"cmd": "cells", "load": [3, 0]})");
  ASSERT_TRUE(tick_until([&] { return has("far"); }));
  command(R"({"cmd": "cells", "unload": [3, 0]})");
  ASSERT_TRUE(tick_until([&] { return !has("far"); }));
  ASSERT_EQ(printed("rock start"), 1u);
  {
    Game& game = run->game();
    // The inner braces end this pointer's life before the eval below runs.
    auto state = game.script_host.state->write();
    // One quest for each of three states. Two kills of the three asked for leave the hunt stage
    // unfinished.
    state->quests.runs["wolves"] = {engine::QuestState::Active, "hunt", {{"kill", 2}}};
    state->quests.runs["herbs"] = {engine::QuestState::Done, "pick", {}};
    state->quests.runs["lost"] = {engine::QuestState::Failed, "go", {}};
    // The pack has both limits and the chest neither, so set and unset optionals are both covered.
    // The seven ropes stay one entry although the item's stack is 5, and the load of 7 * 1 + 2.5 =
    // 9.5 is under 12.5.
    state->inventory.containers["pack"] = {uint32_t{4}, 12.5f, {{"rope", 7}, {"lamp", 1}}};
    state->inventory.containers["chest"] = {std::nullopt, std::nullopt, {}};
  }
  EXPECT_EQ(eval("ui_open('hud') ui_set('score', 5) ui_set('menu.items', {1, 2})"), R"({"ok":true,"result":null})");
  // Position 6, 6 lies in cell 0_0, which is why the runner is looked for under cells below and
  // not under world.
  command(R"({"cmd": "spawn", "name": "runner", "mesh": "knight_model", "position": [6, 0, 6],
              "anim": {"def": "hero", "state": "run", "params": {"speed": 2}}})");
  command(R"({"cmd": "sky", "weather": "storm", "seconds": 10})");
  // Four of the blend's ten seconds.
  ticks_for(240);
  ASSERT_TRUE(run->engine().sky.target);
  // 240 ticks at 60 a second make 4 seconds; the tolerance is a little more than one tick of about
  // 0.0167.
  ASSERT_NEAR(run->engine().sky.elapsed, 4.0f, 0.02f);

  // Taken right before the save with no tick between, so it stands for what the file holds.
  const json::Value before = captured();
  const json::Value saved = command(R"({"cmd": "save_game", "slot": "quick", "extra": {"note": "hi"}})");
  ASSERT_TRUE(saved.find("ok")->as_bool()) << json::to_text(saved);
  const float saved_time = run->engine().time;
  const float saved_elapsed = run->engine().sky.elapsed;
  const std::string cells = json::to_text(*before.find("cells"));
  // The walker's agent, stats, effect, brain and emitter are part of the world.
  const std::string world = json::to_text(*before.find("world"));
  // Without these checks the final comparison could pass with a block missing from both captures.
  for (const char* block : {R"("nav":{)", R"("stats":{)", R"("effects":[{)", R"("ai":)", R"("particles":)"})
    EXPECT_NE(world.find(block), std::string::npos) << block << " in " << world;
  // The runner, spawned while the game runs, is kept with its cell.
  EXPECT_NE(cells.find(R"("anim":{"def":"hero")"), std::string::npos) << cells;
  EXPECT_NE(cells.find(R"("0_0":{"entities":[{)"), std::string::npos) << cells;
  // Cell 3_0 is unloaded by now, so its entry can only come from the state kept when it left.
  EXPECT_NE(cells.find(R"("3_0":{"entities":[{)"), std::string::npos) << cells;
  EXPECT_EQ(json::to_text(*before.find("quests")),
            R"({"herbs":{"counts":{},"stage":"pick","state":"done"},"lost":{"counts":{},"stage":"go","state":"failed"},)"
            R"("wolves":{"counts":{"kill":2},"stage":"hunt","state":"active"}})");
  // Containers come out in name order and items in the order held; an unset limit is left out, not
  // written as null.
  EXPECT_EQ(json::to_text(*before.find("inventories")),
            R"({"chest":{"items":[]},"pack":{"items":[{"count":7,"item":"rope"},{"count":1,"item":"lamp"}],)"
            R"("slots":4,"weight":12.5}})");

  // The game moves on and changes, then the save is loaded.
  ticks_for(30);
  {
    auto state = run->game().script_host.state->write();
    // Emptied so that the quests and containers found after the load must come from the save.
    state->quests.runs.clear();
    state->inventory.containers.clear();
  }
  EXPECT_EQ(eval("ui_close('hud')"), R"({"ok":true,"result":null})");
  command(R"({"cmd": "sky", "weather": "clear"})");
  const json::Value loaded = command(R"({"cmd": "load_game", "slot": "quick"})");
  ASSERT_TRUE(loaded.find("ok")->as_bool()) << json::to_text(loaded);
  EXPECT_EQ(printed("loaded hi"), 1u) << "on_load gets the save's extra";
  // Must come before the next tick, which would move the time and the script's counter on.
  EXPECT_EQ(json::to_text(captured()), json::to_text(before));
  EXPECT_EQ(run->engine().time, saved_time);

  // Time runs on from the saved time, the kept cell comes back without its
  // script's start, and the blend ends six seconds after the load.
  tick();
  EXPECT_FLOAT_EQ(run->engine().time, saved_time + run->engine().seconds_per_tick);
  // The script's clock has to follow the engine's back to the saved time, not run on from the time
  // before the load.
  EXPECT_EQ(eval("return time()"), R"({"ok":true,"result":)" + json::to_text(json::Value(run->engine().time)) + "}");
  ticks_for(10);
  EXPECT_EQ(run->engine().entities.first_named("rock").has_value(), true);
  EXPECT_EQ(printed("rock start"), 1u);
  // With about 4 seconds elapsed, 360 ticks of the blend remain. This runs 360 - 13 = 347, which
  // with the 11 since the load makes 358, just short of the end; the 4 after it reach 362, just
  // past it.
  ticks_for(int((10.0f - saved_elapsed) * 60) - 13);
  EXPECT_TRUE(run->engine().sky.target) << "the blend is still under way";
  ticks_for(4);
  EXPECT_FALSE(run->engine().sky.target);
  EXPECT_EQ(run->engine().sky.weather, "storm");
}

}  // namespace
}  // namespace hv::play
