// The entity methods that reach the world's systems, through real scripts
// on a lent world: stats and effects, navigation and motion clips,
// animation graphs and model animations, AI, sounds and particles. Each
// table runs argument errors first, then the removed entity, then the
// system's own texts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ai/ai_runtime.h"
#include "engine/anim/anim_def.h"
#include "engine/anim/motion.h"
#include "engine/anim/motion_def.h"
#include "engine/commands/spawn_set.h"
#include "engine/core/imported_models.h"
#include "engine/nav/nav_agent.h"
#include "engine/particles/emitter_def.h"
#include "engine/stats/effects.h"
#include "engine/tests/anim_fixture.h"
#include "json/text/reader.h"
#include "script_api_fixture.h"

namespace hv::play {
namespace {

// Runs short scripts against a test world and compares the text that comes back, either a returned
// value or a message starting with "error:", with the expected text. The rows of a run_cases table
// share one world and run in order, so a later row can depend on what an earlier one set, stopped
// or removed. Around the tables, tests put definitions and per-entity state straight into the
// engine's stores, then read those stores back to see what a call wrote or that a refused call
// wrote nothing. AnimMethods extends this fixture with a model, an animation graph and two spawned
// entities.
class WorldMethods : public ScriptApiTest {
 protected:
  // The numbers here are what the stat and effect rows are worked out from: changing the base, a
  // bound, the duration or the modifier changes expected texts such as "150", "120" and "burn 5 1
  // 90".
  void SetUp() override {
    engine::StatDef hp;
    hp.base = 100;
    hp.min = engine::Bound(0.0f);
    // The maximum sits above the base of 100, so a script can raise hp and still be seen to hit
    // the ceiling.
    hp.max = engine::Bound(150.0f);
    engine::EffectDef burn;
    burn.duration = 5;
    burn.tags = {"fire"};
    burn.modifiers = {{"hp", -10.0f, std::nullopt}};
    engine::EffectDef blessed;  // on until taken off
    // Both names appear in the expected messages as "effects: blessed, burn", so another effect
    // defined here would change those texts too.
    engine.effects.replace_definitions({{"hp", hp}}, {{"burn", burn}, {"blessed", blessed}});
  }
};

// Reading hp on an entity without stats gives the definition's base, 100, and creates nothing:
// has_stats is still false. The refused NaN leaves it false as well. The first accepted write
// creates the stats.
TEST_F(WorldMethods, StatsReadAndChangeThroughTheStoreWithTheMethodsPrefix) {
  add("hero");
  add("ghost");
  const std::string hero = "local e = find('hero') ";
  // The last rows form a chain. Setting 1e9 is clamped to the maximum and returns 150, adding -30
  // returns 120, and stat_base then reads 120 because the writes went to the base value.
  // Reordering these rows breaks their numbers.
  run_cases(*this, {
      {hero + "return e.stat()", "error: missing argument"},
      {hero + "return e.stat(5)", "error: expected a string, got integer"},
      {hero + "return e.set_stat('hp')", "error: missing argument"},
      {hero + "return e.add_stat('hp', '5')", "error: expected a number, got string"},
      {"local e = find('ghost') remove(e) return e.stat('hp')", "error: stat: the entity was removed"},
      {hero + "return e.stat('nope')", "error: stat: no stat nope; stats: hp"},
      {hero + "return e.stat_base('nope')", "error: stat_base: no stat nope; stats: hp"},
      {hero + "return tostring(e.has_stats()) .. ' ' .. e.stat('hp')", "false 100"},
      {hero + "return e.set_stat('hp', 0/0)", "error: set_stat: a stat value must be a number"},
      {hero + "return tostring(e.has_stats())", "false"},
      {hero + "return e.add_stat('hp', 1/0)", "error: add_stat: an amount must be a number"},
      {hero + "return e.set_stat('hp', 1e9)", "150"},
      {hero + "return e.add_stat('hp', -30)", "120"},
      {hero + "return tostring(e.has_stats()) .. ' ' .. e.stat_base('hp')", "true 120"},
  });
}

// An unknown effect name is an error even for has_effect and remove_effect, while a known effect
// that is not active simply gives false. On a removed entity the reading methods answer false or
// an empty list instead of failing, although burn was applied in the row before.
TEST_F(WorldMethods, EffectsGoOnAndOffAndListThemselves) {
  add("hero");
  add("ghost");
  const std::string hero = "local e = find('hero') ";
  // A nil duration counts as left out, so burn gets its defined 5 seconds, and its -10 turns the
  // base 100 into 90. The list keeps the order of application: burn first, blessed second, with a
  // nil time left because it has no duration. The list is a copy, so renaming an element does not
  // reach the store. Removing by tag returns how many effects went: 0 for ice, 1 for fire.
  run_cases(*this, {
      {hero + "return e.apply_effect()", "error: missing argument"},
      {hero + "return e.apply_effect('burn', 'long')", "error: expected a number, got string"},
      {"local e = find('ghost') remove(e) return e.apply_effect('burn')",
       "error: apply_effect: the entity was removed"},
      {hero + "return e.apply_effect('frost')", "error: apply_effect: no effect frost; effects: blessed, burn"},
      {hero + "return e.apply_effect('burn', 0)", "error: apply_effect: seconds must be above 0, got 0"},
      {hero + "return e.apply_effect('burn', -1)", "error: apply_effect: seconds must be above 0, got -1"},
      {hero + "return e.has_effect('frost')", "error: has_effect: no effect frost; effects: blessed, burn"},
      {hero + "return e.remove_effect('frost')", "error: remove_effect: no effect frost; effects: blessed, burn"},
      {hero + "return #e.effects() .. ' ' .. tostring(e.has_effect('burn')) .. ' ' .. tostring(e.remove_effect('burn'))",
       "0 false false"},
      {hero + "e.apply_effect('burn', nil) local x = e.effects()[1] "
              "return x.name .. ' ' .. x.left .. ' ' .. x.stacks .. ' ' .. e.stat('hp')",
       "burn 5 1 90"},
      {hero + "e.apply_effect('blessed') local x = e.effects()[2] return x.name .. ' ' .. tostring(x.left)",
       "blessed nil"},
      {hero + "e.effects()[1].name = 'changed' return e.effects()[1].name", "burn"},
      {hero + "return e.remove_effects_tagged('ice') .. ' ' .. e.remove_effects_tagged('fire')", "0 1"},
      {hero + "return tostring(e.remove_effect('blessed')) .. ' ' .. tostring(e.remove_effect('blessed'))",
       "true false"},
      {hero + "e.apply_effect('burn', 2) return e.effects()[1].left", "2"},
      {"local e = find('hero') remove(e) "
       "return tostring(e.has_stats()) .. ' ' .. tostring(e.has_effect('burn')) .. ' ' .. #e.effects()",
       "false false 0"},
  });
}

// The closing check works because stop_moving, follow and the removal all leave the agent's
// target_point alone. It therefore still holds (4, 0, 2) from the one accepted move_to, and would
// differ if the infinite position had been stored before being refused.
TEST_F(WorldMethods, NavigationMethodsSteerTheAgentAndAFailedOneChangesNothing) {
  const engine::EntityId walker = add("walker");
  add("post");
  add("gone");
  // Having an entry in this map is what the methods report as the nav field. The post gets none,
  // so it stands for entities that cannot be steered, and a fresh agent starts idle.
  engine.nav.agents.emplace(walker, engine::NavAgent{});
  const std::string w = "local e = find('walker') ";
  // Asking for the state never fails: without an agent, or once the entity is removed, it is
  // "none". Steering calls do fail in both situations. A follow distance of 0 is accepted, since
  // only negative ones are refused.
  run_cases(*this, {
      {w + "return e.move_to()", "error: missing argument"},
      {w + "return e.move_to(5)", "error: expected a vec3, got integer"},
      {w + "return e.follow(find('post'))", "error: missing argument"},
      {w + "return e.follow(vec3(0, 0, 0), 1)", "error: userdata is not expected type"},
      {"local e = find('gone') remove(e) return e.move_to(vec3(0, 0, 0))", "error: move_to: the entity was removed"},
      {"return find('post').move_to(vec3(0, 0, 0))",
       "error: move_to: the entity has no nav field; add one to its description"},
      {"return find('post').stop_moving()",
       "error: stop_moving: the entity has no nav field; add one to its description"},
      {"return find('post').nav_state() .. ' ' .. find('walker').nav_state()", "none idle"},
      {w + "e.move_to(vec3(4, 0, 2)) return e.nav_state()", "moving"},
      {w + "return e.move_to(vec3(1/0, 0, 0))", "error: move_to: the position must be finite"},
      {w + "return e.follow(find('post'), -1)", "error: follow: distance must be 0 or more"},
      {w + "e.stop_moving() return e.nav_state()", "idle"},
      {w + "e.follow(find('post'), 0) return e.nav_state()", "moving"},
      {"local e = find('walker') remove(e) return e.nav_state()", "none"},
  });
  // The refused target left the one before it.
  EXPECT_EQ(engine.nav.agents.at(walker).target_point, (engine::Vec3{4, 0, 2}));
}

// Unlike the stat and effect methods, these give the motion system's messages without a method
// name in front. An explicit nil speed is also refused here, whereas apply_effect takes nil as
// left out.
TEST_F(WorldMethods, MotionClipsStartAndStopOnTheEntity) {
  Result<engine::MotionDef> wave =
      engine::parse_motion_def("wave.json", R"({"channels":[{"path":"position","keys":[[0,[0,0,0]],[2,[0,1,0]]]}]})");
  ASSERT_TRUE(wave);
  // Scripts find a clip by this map key, and the key is what the "clips: wave" part of the message
  // lists.
  engine.motion.clips["wave"] = std::make_shared<const engine::MotionDef>(*wave);
  const engine::EntityId flag = add("flag");
  const std::string f = "local e = find('flag') ";
  run_cases(*this, {
      {f + "return e.play_motion()", "error: missing argument"},
      {f + "return e.play_motion('wave', nil)", "error: expected a number, got nil"},
      {f + "return e.play_motion('wave', 0)", "error: speed must be above 0"},
      {f + "return e.play_motion('flap')", "error: no motion clip \"flap\"; clips: wave"},
      {f + "return e.stop_motion()", "nil"},
  });
  // The refused calls above must not leave a runner behind, and stopping an entity that has none
  // is harmless and returns nil.
  EXPECT_FALSE(engine.motion.runners.contains(flag));
  EXPECT_EQ(run(f + "e.play_motion('wave')"), "nil");
  ASSERT_TRUE(engine.motion.runners.contains(flag));
  EXPECT_EQ(engine.motion.runners.at(flag).speed, 1.0f);
  // Playing again on an entity that already has a runner takes the new speed, so 1 becomes 2.5
  // without a stop in between.
  EXPECT_EQ(run(f + "e.play_motion('wave', 2.5)"), "nil");
  EXPECT_EQ(engine.motion.runners.at(flag).speed, 2.5f);
  EXPECT_EQ(run(f + "e.stop_motion()"), "nil");
  EXPECT_FALSE(engine.motion.runners.contains(flag));
  // The removed entity is reported by its id here, which is why the test keeps the value that add
  // returned.
  EXPECT_EQ(run("local e = find('flag') remove(e) return e.play_motion('wave')"),
            "error: no entity " + std::to_string(flag));
}

class AnimMethods : public WorldMethods {
 protected:
  // The base SetUp runs first so the stat and effect definitions exist here too. The model and the
  // graph must be registered before the spawns, which refer to them by name.
  void SetUp() override {
    WorldMethods::SetUp();
    ASSERT_TRUE(engine::register_imported_model(engine, "knight_model", engine::testing::skinned_model(), {0}));
    // The graph has two states and no transitions, so it stays in its start state, idle, whatever
    // the parameters are set to. There is one parameter of each type so that every kind of
    // mismatch can be tried.
    Result<engine::AnimDef> def = engine::load_anim_defs("hero", R"({"start":"idle",
        "params":{"speed":{"type":"float"},"armed":{"type":"bool"},"jump":{"type":"trigger"}},
        "states":{"idle":{"clip":"idle"},"run":{"clip":"run"}}})");
    ASSERT_TRUE(def) << def.error().message;
    engine.anim.graphs["hero"] = std::make_shared<const engine::AnimDef>(std::move(*def));
    // A fatal assertion cannot be used in a lambda that returns a value, so a failed spawn is
    // recorded as a test failure and gives id 0.
    auto spawn = [&](std::string_view json) {
      auto r = engine::run_spawn_command(engine, *json::parse(json));
      EXPECT_TRUE(r) << (r ? "" : r.error().message);
      return r ? r->first : 0;
    };
    // The rider's model is driven by a graph, while the knight has the same model without one.
    // That difference decides which of the two animation interfaces accepts the entity.
    rider = spawn(R"({"cmd":"spawn","name":"rider","mesh":"knight_model","anim":{"def":"hero"}})");
    knight = spawn(R"({"cmd":"spawn","name":"knight","mesh":"knight_model"})");
  }
  engine::EntityId rider = 0, knight = 0;
};

// A value must match the declared type exactly: 1 is no substitute for true. Numbers arrive as
// floats, hence "got 1.0", and infinity is printed as null. Setting a trigger to true is allowed
// and raises its flag, but fire_anim refuses a parameter that is not a trigger.
TEST_F(AnimMethods, GraphParametersAndStatesWithTheMethodsPrefix) {
  add("crate");
  const std::string r = "local e = find('rider') ";
  run_cases(*this, {
      {r + "return e.set_anim('speed')", "error: missing argument"},
      {r + "return e.set_anim('speed', '1')", "error: expected a number, got string"},
      {r + "return e.fire_anim()", "error: missing argument"},
      {"return find('crate').set_anim('speed', 1)", "error: set_anim: the entity has no anim field"},
      {"return find('crate').fire_anim('jump')", "error: fire_anim: the entity has no anim field"},
      {r + "return e.set_anim('speed', 1/0)",
       "error: set_anim: parameter \"speed\" of graph \"hero\" is a float: give a finite number that fits in 32 "
       "bits, got null"},
      {r + "return e.set_anim('armed', 1)",
       "error: set_anim: parameter \"armed\" of graph \"hero\" is a bool: give true or false, got 1.0"},
      {r + "return e.fire_anim('speed')", "error: fire_anim: parameter \"speed\" of graph \"hero\" is not a trigger"},
      {r + "return e.set_anim('walk', 1)",
       "error: set_anim: graph \"hero\" has no parameter \"walk\"; parameters: armed, jump, speed"},
      {r + "e.set_anim('speed', 2.5) e.set_anim('armed', true) e.set_anim('jump', true) return e.anim_state()",
       "idle"},
      {"return find('crate').anim_state() .. ' ' .. find('knight').anim_state()", "none none"},
  });
  // This reference points into the stored instance, so its checks come before the script that
  // removes the rider.
  const auto& params = engine.anim.instances.at(rider).params;
  EXPECT_EQ(params.at("speed").number, 2.5f);
  EXPECT_TRUE(params.at("armed").flag);
  EXPECT_TRUE(params.at("jump").flag);
  EXPECT_EQ(run("local e = find('rider') remove(e) return e.anim_state()"), "none");
  // The knight never had a graph, yet the message is about the removal, so that check comes before
  // the one for the anim field.
  EXPECT_EQ(run("local e = find('knight') remove(e) return e.set_anim('speed', 1)"),
            "error: set_anim: the entity was removed");
}

// Options can be given as a map with any subset of the fields, or as a list that must hold all
// four in the order speed, loop, fade, start. A list of three is refused rather than filled up
// with defaults.
TEST_F(AnimMethods, PlayAnimationReadsItsOptionsFirst) {
  const std::string k = "local e = find('knight') ";
  run_cases(*this, {
      {k + "return e.play_animation()", "error: missing argument"},
      {k + "return e.play_animation('run', 5)", "error: expected a map, got integer"},
      {k + "return e.play_animation('run', {spede = 1})",
       "error: play_animation options: unknown field `spede`, expected one of `speed`, `loop`, `fade`, `start`"},
      {k + "return e.play_animation('run', {1, true, 0.5})",
       "error: play_animation options: invalid length 3, expected struct AnimOpts with 4 elements"},
      {k + "return e.play_animation('fly')", "error: model \"knight_model\" has no animation \"fly\"; it has: idle, walk, "
                                             "run, short, frozen"},
      {"return find('rider').play_animation('run')",
       "error: entity " + std::to_string(rider) +
           " runs an animation graph (its anim field); set graph parameters instead of calling play_animation"},
  });
  // Only the beginning is compared, so the wording of the type mismatch after it is not fixed by
  // this test.
  EXPECT_TRUE(run(k + "return e.play_animation('run', {speed = 'fast'})")
                  .starts_with("error: play_animation options: invalid type"));
  EXPECT_FALSE(engine.playback.entries.contains(knight)) << "a refused call plays nothing";

  // No options: speed 1, looping, from the start.
  ASSERT_EQ(run(k + "e.play_animation('run')"), "nil");
  // The reference is used only until the next play call. Later checks look the entry up again, so
  // they do not rely on it staying in place.
  const engine::ModelAnimation& entry = engine.playback.entries.at(knight);
  EXPECT_EQ(entry.speed, 1.0f);
  EXPECT_TRUE(entry.looping);
  EXPECT_TRUE(entry.playing);
  EXPECT_EQ(entry.time, 0.0f);
  // The list form of all four, then a fade below 0 that counts as none.
  ASSERT_EQ(run(k + "e.play_animation('walk', {2, false, 0, 0.25})"), "nil");
  EXPECT_EQ(engine.playback.entries.at(knight).speed, 2.0f);
  EXPECT_FALSE(engine.playback.entries.at(knight).looping);
  EXPECT_EQ(engine.playback.entries.at(knight).time, 0.25f);
  // No frame has been computed here, so a pose is put in by hand. The missing fade_pose below then
  // comes from the negative fade and not from having no pose to fade from.
  engine.playback.entries.at(knight).pose = asset::Pose{};
  ASSERT_EQ(run(k + "e.play_animation('run', {fade = -1})"), "nil");
  EXPECT_FALSE(engine.playback.entries.at(knight).fade_pose) << "a fade below 0 is no fade";
  // The pose is set again so that the next call, with the default fade, has something to blend
  // from.
  engine.playback.entries.at(knight).pose = asset::Pose{};
  // An empty table could also be read as a list that is too short, but it is accepted and means
  // defaults throughout.
  ASSERT_EQ(run(k + "e.play_animation('idle', {})"), "nil");
  EXPECT_TRUE(engine.playback.entries.at(knight).fade_pose) << "the default fade is 0.2 s";
  EXPECT_EQ(engine.playback.entries.at(knight).fade_length, 0.2f);

  // Stopping keeps the entry and only clears its playing flag, so the lookup with at still
  // succeeds.
  ASSERT_EQ(run(k + "e.stop_animation()"), "nil");
  EXPECT_FALSE(engine.playback.entries.at(knight).playing);
  // Stopping is accepted on an entity run by a graph, although play_animation is refused there.
  EXPECT_EQ(run("return find('rider').stop_animation()"), "nil");
}

// The target comes back in three forms: nil when there is none, the string "player", or an entity
// value that scripts can compare and read an id from.
TEST_F(WorldMethods, AiStateAndTarget) {
  const engine::EntityId guard = add("guard");
  const engine::EntityId thief = add("thief");
  add("crate");
  // Indexing creates the guard's AI state, which is what gives it an ai field as far as the
  // methods are concerned. The crate has no entry and gets the error.
  engine.ai.states[guard].target_kind = engine::AiTargetKind::Player;
  const std::string g = "local e = find('guard') ";
  run_cases(*this, {
      {g + "return e.set_ai_state()", "error: missing argument"},
      {"return find('crate').set_ai_state('chase')", "error: set_ai_state: the entity has no ai field"},
      {"return find('crate').ai_state() .. ' ' .. tostring(find('crate').ai_target())", "none nil"},
      {g + "return e.ai_target()", "player"},
  });
  // Both fields are needed for an entity target: the kind selects how the target is reported, and
  // the id says which entity it is.
  engine.ai.states[guard].target_kind = engine::AiTargetKind::Entity;
  engine.ai.states[guard].target_id = thief;
  EXPECT_EQ(run(g + "return e.ai_target() == find('thief')"), "true");
  // Still the thief's value once the thief is gone.
  EXPECT_EQ(run("local t = find('thief') remove(t) return find('guard').ai_target().id == " + std::to_string(thief)),
            "true");
  // The crate has no AI state either, so this also shows that removal is checked before the
  // missing field.
  EXPECT_EQ(run("local e = find('crate') remove(e) return e.set_ai_state('chase')"),
            "error: set_ai_state: the entity was removed");
}

// An entity keeps one emitter for smoke through play, play again, stop and play. The list size is
// asserted before each look at element 0, since indexing an empty list would be undefined.
TEST_F(WorldMethods, ParticlesPlayOnceAndRestartAStoppedEmitter) {
  auto smoke = std::make_shared<engine::EmitterDef>();
  smoke->loop = true;
  smoke->rate = 10;
  engine.particles.defs["smoke"] = smoke;
  const engine::EntityId chimney = add("chimney");
  add("gone");
  const std::string c = "local e = find('chimney') ";
  run_cases(*this, {
      {c + "return e.particles_play()", "error: missing argument"},
      {c + "return e.particles_play(3)", "error: expected a string, got integer"},
      {"local e = find('gone') remove(e) return e.particles_play('smoke')",
       "error: particles_play: the entity was removed"},
      {c + "return e.particles_play('fog')", "error: particles_play: no particle emitter \"fog\"; emitters: smoke"},
  });
  EXPECT_TRUE(engine.particles.emitters.empty()) << "a failed call starts nothing";
  // The second play finds the emitter already running and adds no other, so the size below is 1
  // and not 2.
  EXPECT_EQ(run(c + "e.particles_play('smoke') e.particles_play('smoke')"), "nil");
  ASSERT_EQ(engine.particles.emitters.size(), 1u);
  EXPECT_TRUE(engine.particles.emitters[0].attached);
  EXPECT_EQ(engine.particles.emitters[0].entity, chimney);
  EXPECT_TRUE(engine.particles.emitters[0].playing);
  // Stopping leaves the emitter in the list with playing off, which is what lets the next play
  // reuse it.
  EXPECT_EQ(run(c + "e.particles_stop()"), "nil");
  ASSERT_EQ(engine.particles.emitters.size(), 1u);
  EXPECT_FALSE(engine.particles.emitters[0].playing);
  EXPECT_EQ(run(c + "e.particles_play('smoke')"), "nil");
  ASSERT_EQ(engine.particles.emitters.size(), 1u) << "the stopped emitter starts again";
  EXPECT_TRUE(engine.particles.emitters[0].playing);
}

// No sound is loaded, so "ding" can never be found. The bad bus is still the error reported in its
// row, which shows that the options are read before the sound is looked up.
TEST_F(WorldMethods, PlaySoundAtTheEntityReadsItsOptions) {
  add("bell");
  const std::string b = "local e = find('bell') ";
  run_cases(*this, {
      {b + "return e.play_sound()", "error: missing argument"},
      {b + "return e.play_sound('ding', 3)", "error: expected a map, got integer"},
      {b + "return e.play_sound('ding', {bus = 'master'})",
       "error: play_sound options: unknown variant `master`, expected one of `music`, `sfx`, `voice`, `ui`"},
      {b + "return e.play_sound('ding')", "error: no sound \"ding\"; there are no sounds loaded"},
  });
}

}  // namespace
}  // namespace hv::play
