/*
 * Runs AI actions and conditions against real stats, effects, particles and sound objects and
 * checks what they leave behind. ServicesFixture wraps a JSON fragment in a one-state definition,
 * installs it under the name guard and passes it straight to the action runner or the condition
 * evaluator, so no think clock or sensing takes part. The tests then read the effects, the
 * emitters or the runtime's notes. Those notes build up over the calls of one test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "audio/engine/audio_engine.h"
#include "engine/ai/ai_read.h"
#include "engine/ai/ai_tick.h"
#include "engine/particles/particles.h"
#include "engine/physics/physics_world.h"
#include "engine/stats/effects.h"
#include "engine/tests/nav_fixture.h"
#include "engine/world/entity_table.h"

namespace hv::engine {
namespace {

// An AI acting on the stats, particles and sound of the world.
struct ServicesFixture {
  // hp starts at 5 and is held between 0 and 100, while stamina has no bounds. The tests rely on
  // mana, smoke and growl being absent here.
  ServicesFixture() {
    std::map<std::string, StatDef> stats;
    stats["hp"] = StatDef{5, Bound{0.0f}, Bound{100.0f}};
    stats["stamina"] = StatDef{10, std::nullopt, std::nullopt};
    std::map<std::string, EffectDef> effect_defs;
    effect_defs["poison"] = EffectDef{};
    effects.replace_definitions(stats, effect_defs);
    particles.defs["spark"] = std::make_shared<const EmitterDef>();
    EntityRecord r;
    self = entities.insert("guard", r);
  }

  // Runs the actions of state "attack" once, as its enter actions.
  void act(std::string_view actions) {
    auto def = read_ai_defs("ai/guard.json", R"({"start": "attack", "states": {"attack": {"enter": )" +
                                                 std::string(actions) + "}}}");
    ASSERT_TRUE(def) << def.error().message;
    runtime.defs["guard"] = std::make_shared<const AiDef>(std::move(*def));
    // Applying the component must come before the at() below, which throws for an entity without
    // an AI state.
    ASSERT_TRUE(apply_ai_component(runtime, self, AiField{"guard"}, entities));
    AiState& s = runtime.states.at(self);
    // No senses run here, so the target has to be put into the state by hand.
    s.target_kind = target_kind;
    s.target_id = target_id;
    AiWorld w = world();
    run_ai_actions(runtime, w, self, s, runtime.defs["guard"]->states.at("attack").enter);
  }
  bool condition(std::string_view cond) {
    auto def = read_ai_defs("ai/c.json", R"({"start": "a", "states": {"a": {"go": [{"if": )" + std::string(cond) +
                                             R"(, "to": "a"}]}}})");
    // EXPECT instead of ASSERT, because a failing ASSERT returns without a value, which a function
    // returning bool cannot do.
    EXPECT_TRUE(def) << def.error().message;
    runtime.defs["guard"] = std::make_shared<const AiDef>(std::move(*def));
    // Applied only when there is no state yet, so repeated conditions work on the same AiState.
    if (!runtime.states.contains(self)) {
      EXPECT_TRUE(apply_ai_component(runtime, self, AiField{"guard"}, entities));
    }
    AiState& s = runtime.states.at(self);
    s.state = "attack";  // the notes name this state
    AiWorld w = world();
    // The condition is fetched from state a by name, since s.state now names a state that this
    // definition lacks.
    return evaluate_ai_condition(runtime, w, self, s, runtime.defs["guard"]->states.at("a").go[0].condition, 0.1f);
  }
  AiWorld world() {
    return AiWorld{.entities = entities, .physics = physics, .nav = nav, .probe = probe, .player = {}, .dt = 0.1f,
                   .events = events, .effects = &effects, .particles = &particles, .audio = &audio,
                   .sound_attachments = &attachments};
  }

  EntityTable entities;
  PhysicsWorld physics;
  NavGrid nav;
  testing::BoxProbe probe;
  AiRuntime runtime;
  std::vector<AiEvent> events;
  Effects effects;
  Particles particles;
  audio::AudioEngine audio = audio::AudioEngine::silent("headless");
  std::vector<audio::SoundAttachment> attachments;
  EntityId self = 0;
  AiTargetKind target_kind = AiTargetKind::None;
  EntityId target_id = 0;
};

TEST(AiServices, StatActionsClampAndUnknownStatsLeaveOneNote) {
  ServicesFixture f;
  // 5 - 10 would be -5, so the lower bound leaves 0.
  f.act(R"([{"stat": {"on": "self", "stat": "hp", "add": -10}}])");
  EXPECT_EQ(*f.effects.stat_base(f.self, "hp"), 0.0f);
  f.act(R"([{"stat": {"on": "self", "stat": "hp", "set": 42}}])");
  EXPECT_EQ(*f.effects.stat_value(f.self, "hp"), 42.0f);
  // The same failure twice in one list: the second action still runs into it, but its identical
  // text adds no second note.
  f.act(R"([{"stat": {"on": "self", "stat": "mana", "add": 1}}, {"stat": {"on": "self", "stat": "mana", "add": 1}}])");
  ASSERT_EQ(f.runtime.notes.size(), 1u);
  EXPECT_EQ(f.runtime.notes[0], "ai guard state attack: " + f.effects.stat_value(f.self, "mana").error().message);
}

TEST(AiServices, EffectsGoOnTheSubject) {
  ServicesFixture f;
  const EntityId other = f.entities.insert("wolf", EntityRecord{});
  f.target_kind = AiTargetKind::Entity;
  f.target_id = other;
  f.act(R"([{"effect": {"on": "target", "name": "poison", "seconds": 3}}])");
  EXPECT_TRUE(*f.effects.has(other, "poison"));
  EXPECT_FALSE(*f.effects.has(f.self, "poison"));
  EXPECT_TRUE(f.condition(R"({"has_effect": "poison"})") == false);  // the AI's own entity
  f.act(R"([{"effect": {"on": "self", "name": "poison"}}])");
  EXPECT_TRUE(f.condition(R"({"has_effect": "poison"})"));
  // Without a target nothing happens and nothing is noted.
  f.target_kind = AiTargetKind::None;
  f.act(R"([{"effect": {"on": "target", "name": "poison"}}])");
  EXPECT_TRUE(f.runtime.notes.empty());
}

TEST(AiServices, StatTestsCompareStrictlyAndFractionsNeedAMaximum) {
  ServicesFixture f;
  // With a maximum of 100 the fraction 0.25 means 25, and 25 is not below 25. The 24.9 set next
  // is.
  ASSERT_TRUE(f.effects.set_stat(f.self, "hp", 25));
  EXPECT_FALSE(f.condition(R"({"stat_below": {"stat": "hp", "fraction": 0.25}})"));
  ASSERT_TRUE(f.effects.set_stat(f.self, "hp", 24.9));
  EXPECT_TRUE(f.condition(R"({"stat_below": {"stat": "hp", "fraction": 0.25}})"));
  EXPECT_TRUE(f.condition(R"({"stat_above": {"stat": "hp", "value": 20}})"));
  // Without a maximum there is nothing to take a fraction of, so the test answers false. It is
  // asked twice to show that the note stays single.
  EXPECT_FALSE(f.condition(R"({"stat_below": {"stat": "stamina", "fraction": 0.5}})"));
  EXPECT_FALSE(f.condition(R"({"stat_below": {"stat": "stamina", "fraction": 0.5}})"));
  EXPECT_EQ(f.runtime.notes,
            (std::vector<std::string>{"ai guard state attack: stat stamina has no max for a fraction"}));
}

TEST(AiServices, EmitAndSound) {
  ServicesFixture f;
  f.entities.get_mut(f.self)->position = {1, 2, 3};
  // The first emit has no place of its own and uses the entity's position, the second uses its
  // "at", and the unknown third adds a note but no emitter.
  f.act(R"([{"emit": {"name": "spark"}}, {"emit": {"name": "spark", "at": [5, 0, 5]}}, {"emit": {"name": "smoke"}}])");
  ASSERT_EQ(f.particles.emitters.size(), 2u);
  EXPECT_EQ(f.particles.emitters[0].position, (Vec3{1, 2, 3}));
  EXPECT_EQ(f.particles.emitters[1].position, (Vec3{5, 0, 5}));
  ASSERT_EQ(f.runtime.notes.size(), 1u);
  EXPECT_EQ(f.runtime.notes[0], "ai guard state attack: " + unknown_emitter_message("smoke", f.particles));

  f.act(R"([{"sound": {"name": "growl"}}])");
  // The smoke note is still in the list, so the one for the sound is the second.
  ASSERT_EQ(f.runtime.notes.size(), 2u);
  EXPECT_TRUE(f.runtime.notes[1].starts_with("ai guard state attack: no sound \"growl\"")) << f.runtime.notes[1];
}

}  // namespace
}  // namespace hv::engine
