// The stats and effects loader and the particle loader through small project
// folders: the main path, refused files with their texts, keep-or-drop on reload.

#include <gtest/gtest.h>

#include "engine/anim/anim_state.h"
#include "engine/core/engine.h"
#include "play/game/game.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

using testing::ProjectTest;

// Runs the Game's content loaders one by one on a small project folder and checks what reaches the
// engine and what is logged. The loaders meet in the World: effects are checked against the stats
// there, weather against the particle emitters, and AI against effects, emitters and sounds, so a
// test either loads these first or leaves them out to get the error. Most tests then take a file
// through its life: a broken file keeps the last good definition, a deleted one removes it.
// take_errors empties the log and so separates one load's errors from the next.
class ContentLoaders : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    // The Game is built straight from the folder and load_project is not called, so the engine
    // starts without content and a test runs just the loaders it names.
    game.emplace(project);
  }
  // Hands out the log and leaves an empty one behind, so the next call returns what was logged in
  // between.
  std::vector<std::string> take_errors() { return std::exchange(game->script_host.error_log, {}); }

  testing::World world;
  std::optional<Game> game;
};

// Error texts list these stats as "hp, speed". kHaste below changes speed, so it is valid together
// with kStats and refused without it.
constexpr std::string_view kStats = R"({"stats": {"hp": {"base": 10}, "speed": {"base": 1}}})";
constexpr std::string_view kHaste = R"({"modifiers": [{"stat": "speed", "mul": 2}]})";

TEST_F(ContentLoaders, EffectsCheckedAgainstTheNewStats) {
  // The three effects differ in how they use stats: haste names one in a modifier, poison names
  // one in its tick, and calm names none.
  write("effects/haste.json", kHaste);
  write("effects/poison.json", R"({"tick": {"every": 1, "stat": "health", "add": -1}})");
  write("effects/calm.json", R"({"tags": ["mind"]})");
  game->load_stats_and_effects(world.engine);
  // No stats.json: an effect that names a stat fails, one that names none loads.
  std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "effects/haste.json: unknown stat \"speed\"; there are no stats");
  EXPECT_EQ(errors[1], "effects/poison.json: unknown stat \"health\"; there are no stats");
  EXPECT_TRUE(world.engine.effects.effect_defs.contains("calm"));
  EXPECT_FALSE(world.engine.effects.effect_defs.contains("haste"));

  write("stats.json", kStats);
  write("effects.json", "{\n  \"rage\": {\"modifiers\": [{\"stat\": \"mana\", \"add\": 1}, {\"stat\": \"x\", \"add\": 1}]}\n}\n");
  game->load_stats_and_effects(world.engine);
  errors = take_errors();
  // haste is valid now that speed exists. poison still names health, and its error comes before
  // the one from the bundle.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "effects/poison.json: unknown stat \"health\"; stats: hp, speed");
  // Only the first unknown stat; a bundle member's label names its line.
  EXPECT_EQ(errors[1], "effects.json (rage, line 2): unknown stat \"mana\"; stats: hp, speed");
  EXPECT_TRUE(world.engine.effects.effect_defs.contains("haste"));
  EXPECT_EQ(world.engine.effects.stat_defs.size(), 2u);

  // A stats.json that no longer reads keeps the last good stats, and the
  // effects are checked against them.
  write("stats.json", "{");
  game->load_stats_and_effects(world.engine);
  errors = take_errors();
  // The stats.json error comes first. poison and rage then fail again, because the kept stats
  // still lack health and mana.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_TRUE(errors[0].starts_with("stats.json: ")) << errors[0];
  EXPECT_EQ(world.engine.effects.stat_defs.size(), 2u);
  EXPECT_TRUE(world.engine.effects.effect_defs.contains("haste"));

  // A folder named stats.json: no stats, no message.
  std::filesystem::remove(project / "stats.json");
  std::filesystem::create_directories(project / "stats.json");
  game->load_stats_and_effects(world.engine);
  errors = take_errors();
  // A folder counts as a missing file, so the stats are cleared here, whereas the broken file
  // above kept them.
  EXPECT_TRUE(world.engine.effects.stat_defs.empty());
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "effects/haste.json: unknown stat \"speed\"; there are no stats");
  EXPECT_TRUE(world.engine.effects.effect_defs.contains("haste"));  // its last good definition
}

TEST_F(ContentLoaders, EffectKeepOrDropOnReload) {
  write("stats.json", kStats);
  write("effects/haste.json", kHaste);
  write("effects/poison.json", R"({"tick": {"every": 1, "stat": "hp", "add": -1}})");
  game->load_stats_and_effects(world.engine);
  ASSERT_TRUE(take_errors().empty());
  engine::Effects& effects = world.engine.effects;
  // The records are keyed by id, so no entity 7 has to be spawned. poison is added before haste,
  // which matters for the order checked at the end.
  ASSERT_TRUE(effects.add_for_seconds(7, "poison", std::nullopt));
  ASSERT_TRUE(effects.add_for_seconds(7, "haste", std::nullopt));

  // Broken: the last good definition stays, and so does the active effect.
  write("effects/poison.json", R"({"tick": {"every": 0, "stat": "hp", "add": -1}})");
  game->load_stats_and_effects(world.engine);
  std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("effects/poison.json: ")) << errors[0];
  ASSERT_TRUE(effects.effect_defs.contains("poison"));
  EXPECT_EQ(effects.effect_defs.at("poison").tick->every, 1.0f);
  // Both effects are still on 7: refusing the new file did not touch what was already active.
  EXPECT_EQ(effects.records.at(7).effects.size(), 2u);

  // Fixed: the new definition.
  write("effects/poison.json", R"({"tick": {"every": 2, "stat": "hp", "add": -1}})");
  game->load_stats_and_effects(world.engine);
  EXPECT_TRUE(take_errors().empty());
  EXPECT_EQ(effects.effect_defs.at("poison").tick->every, 2.0f);

  // Deleted: gone, and off every entity; the others keep their order.
  std::filesystem::remove(project / "effects/poison.json");
  game->load_stats_and_effects(world.engine);
  EXPECT_TRUE(take_errors().empty());
  EXPECT_FALSE(effects.effect_defs.contains("poison"));
  // poison was at index 0 and haste at index 1; with poison taken off, haste moves up to index 0.
  ASSERT_EQ(effects.records.at(7).effects.size(), 1u);
  EXPECT_EQ(effects.records.at(7).effects[0].name, "haste");

  // A deleted stats.json leaves the engine without stats.
  std::filesystem::remove(project / "stats.json");
  // The errors are not read after this load. haste names a stat that is now gone, so it is refused
  // here, as in the test above.
  game->load_stats_and_effects(world.engine);
  EXPECT_TRUE(effects.stat_defs.empty());
}

TEST_F(ContentLoaders, StatsPathThroughALinkChangesNothing) {
  write("stats.json", kStats);
  write("effects/haste.json", kHaste);
  game->load_stats_and_effects(world.engine);
  ASSERT_TRUE(take_errors().empty());
  std::filesystem::remove(project / "stats.json");
  write("elsewhere.json", kStats);
  // The link points to a valid stats file, so the link itself is the one reason to refuse it.
  std::filesystem::create_symlink(project / "elsewhere.json", project / "stats.json");
  // The deleted effect is what shows that nothing changes: had the loader gone on to the effects
  // folder, haste would be dropped. It is still defined at the end, so the refused path stopped
  // the whole load, effects included.
  std::filesystem::remove(project / "effects/haste.json");
  game->load_stats_and_effects(world.engine);
  const std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("link"), std::string::npos) << errors[0];
  EXPECT_EQ(world.engine.effects.stat_defs.size(), 2u);
  EXPECT_TRUE(world.engine.effects.effect_defs.contains("haste"));
}

TEST_F(ContentLoaders, ParticlesKeepOrDropAndRunningEmitters) {
  write("particles/smoke.json", R"({"rate": 10})");
  write("particles/fire.json", R"({"burst": 5})");
  write("particles.json", "{\n  \"spark\": {\"burst\": 2000}\n}\n");
  game->load_particles(world.engine);
  std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "particles.json (spark, line 2): burst 2000 is above max 1000");
  engine::Particles& particles = world.engine.particles;
  ASSERT_TRUE(particles.defs.contains("smoke"));
  // The order of the two starts fixes the indexes used below: smoke is emitters[0] and fire is
  // emitters[1].
  ASSERT_TRUE(particles.start("smoke", false, 0, {}, {}, true));
  ASSERT_TRUE(particles.start("fire", false, 0, {}, {}, true));

  // Broken: the last good definition stays.
  write("particles/smoke.json", R"({"rate": -1})");
  game->load_particles(world.engine);
  errors = take_errors();
  // The second error is the spark entry, which is still above its limit.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].starts_with("particles/smoke.json: rate must be from 0 to 100000")) << errors[0];
  EXPECT_EQ(particles.defs.at("smoke")->rate, 10.0f);

  // Fixed: running smoke emitters take the new definition at once.
  write("particles/smoke.json", R"({"rate": 20})");
  game->load_particles(world.engine);
  // The result is dropped on purpose; this just clears the log of the spark error before the next
  // step.
  take_errors();
  EXPECT_EQ(particles.emitters[0].def->rate, 20.0f);

  // Deleted: the definition goes; the running fire emitter keeps its own.
  std::filesystem::remove(project / "particles/fire.json");
  game->load_particles(world.engine);
  take_errors();
  EXPECT_FALSE(particles.defs.contains("fire"));
  // A changed definition is handed to running emitters, but a deleted one is not taken from them.
  // The emitter has to hold the definition itself, since the table no longer does.
  ASSERT_TRUE(particles.emitters[1].def);
  EXPECT_EQ(particles.emitters[1].def->burst, 5u);
}

TEST_F(ContentLoaders, WeatherChecksItsEmitterAndKeepsTheLastGood) {
  write("weather/storm.json", R"({"rain": 0.8, "emitter": "rain"})");
  write("weather/fog.json", R"({"rain": 0.1})");
  game->load_weather(world.engine);
  std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "weather/storm.json: no particle emitter \"rain\"; there are no emitters");
  EXPECT_TRUE(world.engine.sky.defs.contains("fog"));
  EXPECT_FALSE(world.engine.sky.defs.contains("storm"));

  // Two emitters, so that a later error can show the whole list in name order: "drops, rain".
  write("particles/drops.json", R"({"rate": 10})");
  write("particles/rain.json", R"({"rate": 10})");
  // Particles have to load before weather, because the emitter name is looked up among the
  // definitions already in the engine.
  game->load_particles(world.engine);
  game->load_weather(world.engine);
  EXPECT_TRUE(take_errors().empty());
  ASSERT_TRUE(world.engine.sky.defs.contains("storm"));

  // Broken by a range, then by an emitter that is gone: the last good stays.
  write("weather/storm.json", R"({"rain": 1.5, "emitter": "rain"})");
  game->load_weather(world.engine);
  errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("weather/storm.json: rain must be 0 to 1")) << errors[0];
  write("weather/storm.json", R"({"rain": 0.5, "emitter": "hail"})");
  game->load_weather(world.engine);
  errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "weather/storm.json: no particle emitter \"hail\"; emitters: drops, rain");
  // The refused file asked for rain 0.5. The value is still 0.8, so a file that fails on its
  // emitter passes on none of its other values.
  EXPECT_EQ(world.engine.sky.defs.at("storm").values.rain, 0.8f);

  // Deleted: gone.
  std::filesystem::remove(project / "weather/storm.json");
  game->load_weather(world.engine);
  EXPECT_TRUE(take_errors().empty());
  EXPECT_FALSE(world.engine.sky.defs.contains("storm"));
}

TEST_F(ContentLoaders, NavSettingsDropTilesOnlyWhenTheyChange) {
  engine::NavGrid& nav = world.engine.nav;
  game->load_nav_settings(world.engine);  // no nav.json: the defaults
  EXPECT_EQ(nav.settings(), engine::NavSettings{});
  // The stamp moves when the tiles are dropped, so comparing it before and after a load tells
  // whether that happened.
  uint64_t stamp = nav.change_stamp();

  write("nav.json", R"({"cell_size": 0.5})");  // the defaults again
  game->load_nav_settings(world.engine);
  // The settings are compared by value: a file that spells out the default 0.5 is no change,
  // although there was no file before.
  EXPECT_EQ(nav.change_stamp(), stamp);

  write("nav.json", R"({"cell_size": 0.25})");
  game->load_nav_settings(world.engine);
  EXPECT_EQ(nav.settings().cell_size, 0.25f);
  EXPECT_GT(nav.change_stamp(), stamp);
  stamp = nav.change_stamp();

  // Broken: reported, the settings and tiles stay.
  write("nav.json", R"({"cell_size": 20})");
  game->load_nav_settings(world.engine);
  std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("cell_size"), std::string::npos) << errors[0];
  EXPECT_EQ(nav.settings().cell_size, 0.25f);
  EXPECT_EQ(nav.change_stamp(), stamp);

  // Deleted after custom settings: the defaults, tiles dropped; a folder
  // named nav.json counts as none.
  std::filesystem::remove(project / "nav.json");
  std::filesystem::create_directories(project / "nav.json");
  game->load_nav_settings(world.engine);
  EXPECT_TRUE(take_errors().empty());
  EXPECT_EQ(nav.settings(), engine::NavSettings{});
  // Going back from 0.25 to the default 0.5 is a real change, so the tiles are dropped. The second
  // load below finds the same defaults and leaves the stamp alone.
  EXPECT_GT(nav.change_stamp(), stamp);
  stamp = nav.change_stamp();
  game->load_nav_settings(world.engine);
  EXPECT_EQ(nav.change_stamp(), stamp);
}

TEST_F(ContentLoaders, AiNamesCheckedAgainstWhatLoadedBefore) {
  // Written against the order of the checks: state b comes before a, and in a the action on hp
  // comes before the rule on rage. The first error must still be the one about rage in state a.
  const std::string guard =
      R"({"start": "a", "states": {"b": {"enter": [{"emit": {"name": "spark"}}]},)"
      R"( "a": {"enter": [{"stat": {"on": "self", "stat": "hp", "add": 1}}], "go": [{"if": {"has_effect": "rage"}, "to": "b"}]}}})";
  write("ai/guard.json", guard);
  write("ai/idle.json", R"({"start": "a", "states": {"a": {}}})");
  game->load_ai(world.engine);
  std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  // States in name order, rules before actions.
  EXPECT_EQ(errors[0], "ai/guard.json: state \"a\": unknown effect \"rage\"; there are no effects");
  EXPECT_TRUE(world.engine.ai.defs.contains("idle"));
  EXPECT_FALSE(world.engine.ai.defs.contains("guard"));

  // Both files are needed to get past state a, which uses the stat hp and the effect rage. The
  // check then moves on to state b and stops at its emitter.
  write("stats.json", kStats);
  write("effects/rage.json", R"({"tags": ["anger"]})");
  game->load_stats_and_effects(world.engine);
  game->load_ai(world.engine);
  errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "ai/guard.json: state \"b\": unknown emitter \"spark\"; there are no emitters");

  write("particles/spark.json", R"({"burst": 3})");
  game->load_particles(world.engine);
  game->load_ai(world.engine);
  ASSERT_TRUE(take_errors().empty());
  ASSERT_TRUE(world.engine.ai.defs.contains("guard"));
  // Kept to compare with later: after a failed reload the engine must still hold this same
  // definition, not one built anew.
  const engine::SharedAiDef running = world.engine.ai.defs.at("guard");

  // Broken: the last good version keeps running; a bundle entry's label.
  write("ai/guard.json", "{");
  // Two kinds of failure in one load: guard.json does not parse, while scout parses but names a
  // sound that is not loaded.
  write("ai.json", "{\n  \"scout\": {\"start\": \"a\", \"states\": {\"a\": {\"enter\": [{\"sound\": {\"name\": \"howl\"}}]}}}\n}\n");
  game->load_ai(world.engine);
  errors = take_errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].starts_with("ai/guard.json: ")) << errors[0];
  EXPECT_EQ(errors[1], "ai.json (scout, line 2): state \"a\": unknown sound \"howl\"; there are no sounds");
  EXPECT_EQ(world.engine.ai.defs.at("guard"), running);
  EXPECT_FALSE(world.engine.ai.defs.contains("scout"));

  // Deleted: gone; nothing left without ai/ and ai.json.
  std::filesystem::remove_all(project / "ai");
  std::filesystem::remove(project / "ai.json");
  game->load_ai(world.engine);
  EXPECT_TRUE(take_errors().empty());
  // This covers idle too, which was valid in all the loads before: a definition goes when its file
  // does.
  EXPECT_TRUE(world.engine.ai.defs.empty());
}

TEST_F(ContentLoaders, AnimationGraphsKeepOrDrop) {
  // The graph's name is its path below anims without the extension, here chars/hero. No clip named
  // walk is loaded in this test and the graph is still accepted, so this loader does not check
  // clip names.
  write("anims/chars/hero.json", R"({"start": "s", "states": {"s": {"clip": "walk"}}})");
  write("anims/bad.json", R"({"start": "x", "states": {"s": {"clip": "c"}}})");
  game->load_anims(world.engine);
  std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "anims/bad.json: start: unknown state \"x\"; states: s");
  ASSERT_TRUE(world.engine.anim.graphs.contains("chars/hero"));
  EXPECT_FALSE(world.engine.anim.graphs.contains("bad"));
  const auto running = world.engine.anim.graphs.at("chars/hero");

  // The JSON is valid but starts in a state that does not exist, so the graph is refused and the
  // running one has to stay.
  write("anims/chars/hero.json", R"({"start": "y", "states": {"s": {"clip": "walk"}}})");
  game->load_anims(world.engine);
  errors = take_errors();  // bad.json's repeated line is not logged twice
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "anims/chars/hero.json: start: unknown state \"y\"; states: s");
  EXPECT_EQ(world.engine.anim.graphs.at("chars/hero"), running);

  std::filesystem::remove_all(project / "anims");
  game->load_anims(world.engine);
  EXPECT_TRUE(take_errors().empty());
  // With the folder gone the loader has no files and no errors to report, and chars/hero goes too,
  // although it had survived the broken version.
  EXPECT_TRUE(world.engine.anim.graphs.empty());
}

}  // namespace
}  // namespace hv::play
