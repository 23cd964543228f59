// The editor's play session on the real game and its own ticks: the world
// kept as play begins is put back when play ends, byte for byte as the scene
// writer writes it, under the same ids, the bodies at rest, the scripts as
// far as they had got, and scripts that play started begin afresh at the
// next play; the terrain keeps the brush work of the edit session.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/sim/debug_gate.h"
#include "engine/terrain/terrain.h"
#include "json/text/reader.h"
#include "play/game/game.h"
#include "play/playtest/headless_game.h"
#include "play/scene/scene_writer.h"
#include "play/script/host_records.h"
#include "play/script/script_loading.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

using testing::ProjectTest;

class PlaySession : public ProjectTest {
 protected:
  void open(std::string_view scene,
            std::string_view game_script = "function start()\n  print('game start')\nend\n") {
    write("game.json", "{}");
    write("scripts/game.luau", game_script);
    write("scripts/spin.luau", "function update(dt)\n  this.turn(vec3(0, 90 * dt, 0))\nend\n");
    write("scripts/counter.luau",
          "function start()\n  print('counter start')\n  this.n = 0\nend\n"
          "function update(dt)\n  this.n = this.n + 1\nend\n");
    write("scenes/main.json", scene);
    Result<std::unique_ptr<HeadlessGame>> opened = HeadlessGame::open(project, root_ / "saves");
    ASSERT_TRUE(opened) << opened.error().message;
    run = std::move(*opened);
  }
  void ticks_for(int n) {
    for (int i = 0; i < n; ++i) run->tick(++ticks);
  }
  json::Value command(std::string_view text) {
    Result<json::Value> parsed = json::parse(text);
    EXPECT_TRUE(parsed) << text;
    std::optional<json::Value> reply = run->run_command(std::string(parsed->find("cmd")->as_string()), *parsed);
    EXPECT_TRUE(reply && reply->find("ok") && reply->find("ok")->as_bool()) << text;
    return reply ? *reply : json::Value();
  }
  std::string scene_text() { return write_scene(run->game().scene, run->game(), run->engine(), false); }
  std::vector<engine::EntityId> ids() {
    const auto span = run->engine().entities.ids();
    return {span.begin(), span.end()};
  }
  engine::EntityId id_of(std::string_view name) { return run->engine().entities.first_named(name).value_or(0); }
  size_t printed(std::string_view line) {
    size_t n = 0;
    for (const std::string& l : run->game().script_host.state->read()->printed_lines) n += l == line;
    return n;
  }

  std::unique_ptr<HeadlessGame> run;
  uint64_t ticks = 0;
};

TEST_F(PlaySession, PlayAndBackPutsTheEditedWorldBackUnderItsIds) {
  open(R"({"lighting": {"exposure": 1.2}, "camera": {"position": [0, 2, 8]}, "entities": [
    {"name": "ground", "mesh": "plane", "scale": 40, "body": "static"},
    {"name": "tree", "mesh": "cube", "position": [-3, 0, -2], "body": "static"},
    {"name": "spinner", "mesh": "torus", "position": [0, 1.5, 0], "script": "scripts/spin.luau"},
    {"name": "crate", "mesh": "cube", "position": [2, 50, 0], "body": "dynamic"},
    {"name": "counter", "mesh": "sphere", "position": [4, 1, 0], "script": "scripts/counter.luau"}]})");
  // What the edit session did before play.
  command(R"({"cmd": "set", "name": "tree", "position": [-4, 0, -2.5]})");
  command(R"({"cmd": "spawn", "name": "lamp", "mesh": "sphere", "position": [1, 3, 1], "light": {"range": 6}})");
  const std::string edited = scene_text();
  const std::vector<engine::EntityId> edited_ids = ids();
  const engine::EntityId crate = id_of("crate");

  Game& game = run->game();
  game.begin_play_session(run->engine());
  ticks_for(60);
  // Play turns, drops and starts things, and the player changes the world.
  EXPECT_LT(run->engine().entities.get(crate)->position.y, 46.0f) << "the crate falls";
  EXPECT_EQ(printed("counter start"), 1u);
  EXPECT_EQ(printed("game start"), 1u);
  command(R"({"cmd": "remove", "name": "tree"})");
  command(R"({"cmd": "spawn", "name": "coin", "mesh": "cylinder", "position": [0, 1, 3]})");
  command(R"({"cmd": "lighting", "exposure": 3})");
  command(R"({"cmd": "camera", "position": [20, 20, 20]})");
  ticks_for(10);
  ASSERT_NE(scene_text(), edited);

  game.end_play_session(run->engine(), run->exchange());
  EXPECT_EQ(scene_text(), edited) << "the edited world, byte for byte";
  EXPECT_EQ(ids(), edited_ids) << "every entity under the id it had";
  EXPECT_TRUE(run->game_errors().empty()) << run->game_errors().front();
  EXPECT_FALSE(game.play_snapshot);
  // The bodies start at rest (one tick's fall, not a second's), and the
  // next play starts the scripts again.
  ticks_for(1);
  EXPECT_NEAR(run->engine().physics.linear_velocity(crate).y, -9.81f / 60, 0.01f);
  EXPECT_EQ(printed("counter start"), 2u);
  EXPECT_EQ(printed("game start"), 2u);
  // Ending a session that is not there changes nothing.
  const std::string now = scene_text();
  game.end_play_session(run->engine(), run->exchange());
  EXPECT_EQ(scene_text(), now);
}

TEST_F(PlaySession, ASessionKeepsTheWorldOfItsBeginning) {
  open(R"({"entities": [{"name": "spinner", "mesh": "torus", "script": "scripts/spin.luau"}]})");
  ticks_for(5);
  const std::string first = scene_text();
  Game& game = run->game();
  game.begin_play_session(run->engine());
  ticks_for(30);
  // A second beginning (the game paused under the debugger and let go
  // again) keeps the first picture.
  game.begin_play_session(run->engine());
  ticks_for(30);
  game.end_play_session(run->engine(), run->exchange());
  EXPECT_EQ(scene_text(), first);
  EXPECT_EQ(printed("game start"), 1u) << "started before play began, it stays started";
  ticks_for(1);
  EXPECT_EQ(printed("game start"), 1u);
}

TEST_F(PlaySession, EachPlayStartsTheScriptsWithTheValuesOfTheirFiles) {
  // A count kept in a top-level local of the game's script and of an
  // entity's: each play counts from the file's 0, as the first did. With
  // the debugger armed, breakpoints on the files' first lines stop the
  // scripts where they load, but not as play ends and the files run again.
  write("scripts/taps.luau", "local taps = 0\nfunction update(dt)\n  taps = taps + 1\n  if taps == 3 then print('taps 3') end\nend\n");
  open(R"({"entities": [{"name": "pad", "mesh": "cube", "script": "scripts/taps.luau"}]})",
       "local plays = 0\nfunction start()\n  plays = plays + 1\n  print('play ' .. plays)\nend\n");
  Game& game = run->game();
  for (bool debugging : {false, true}) {
    SCOPED_TRACE(debugging ? "debugging" : "not debugging");
    std::shared_ptr<engine::DebugGate> gate;
    std::atomic<bool> done = false;
    std::thread resumer;
    if (debugging) {
      // As the Workshop would, each stop is let go at once.
      gate = std::make_shared<engine::DebugGate>();
      gate->set_breakpoints({{"scripts/game.luau", 1}, {"scripts/taps.luau", 1}});
      game.script_host.debugger = gate;
      resumer = std::thread([&] {
        while (!done) {
          if (gate->current_stop()) gate->resume_debug_pause(engine::kResumeContinue);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      // The scripts take the debugger's instrumentation, as the next tick
      // would give it them, without starting.
      ScriptHost& host = game.script_host;
      *host.vm.record<DebuggerRecord>()->link.write() = gate;
      std::vector<std::pair<std::string, std::string>> files;
      for (const auto& [name, loaded] : host.scripts) files.emplace_back(name, loaded.source);
      for (const auto& [name, source] : files) ASSERT_TRUE(instrument_chunk(host, name, source));
      EXPECT_EQ(gate->stops(), 2u) << "the files' first lines as they load";
    }
    const size_t plays_before = printed("play 1"), taps_before = printed("taps 3");
    for (int play = 1; play <= 3; ++play) {
      SCOPED_TRACE(play);
      game.begin_play_session(run->engine());
      ticks_for(10);
      const uint64_t stops = gate ? gate->stops() : 0;
      game.end_play_session(run->engine(), run->exchange());
      if (gate) EXPECT_EQ(gate->stops(), stops) << "the end of play stopped at a breakpoint";
      EXPECT_EQ(printed("play 1"), plays_before + size_t(play));
      EXPECT_EQ(printed("play 2"), 0u) << "the play took the count the last one left";
      EXPECT_EQ(printed("taps 3"), taps_before + size_t(play));
    }
    done = true;
    if (resumer.joinable()) resumer.join();
  }
  EXPECT_TRUE(run->game_errors().empty()) << run->game_errors().front();
}

TEST_F(PlaySession, TheTerrainKeepsTheBrushWorkOfTheEditSession) {
  open(R"({"terrain": {"size": 64, "spacing": 1, "height": 12, "erosion": 0, "layers": [{"color": "#336622"},
    {"color": "#998855"}]}, "entities": [{"name": "box", "mesh": "cube"}]})");
  const engine::Terrain& terrain = run->engine().terrain;
  ASSERT_TRUE(terrain.heights);
  command(R"({"cmd": "sculpt", "x": 3, "z": -5, "mode": "raise", "radius": 9, "strength": 1})");
  command(R"({"cmd": "paint", "x": -4, "z": 6, "layer": 1, "radius": 10, "strength": 1})");
  ASSERT_TRUE(terrain.edited && terrain.painted);
  const std::vector<float> heights = terrain.heights->heights;
  Game& game = run->game();
  game.begin_play_session(run->engine());
  ticks_for(20);
  game.end_play_session(run->engine(), run->exchange());
  ASSERT_TRUE(terrain.heights);
  EXPECT_TRUE(terrain.edited && terrain.painted);
  EXPECT_EQ(terrain.heights->heights, heights);
  EXPECT_FALSE(terrain.undo.undo.empty()) << "the strokes can still be undone";
}

}  // namespace
}  // namespace hv::play
