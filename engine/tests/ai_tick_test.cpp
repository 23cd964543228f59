/*
 * Builds small worlds of AIs from JSON definitions and checks how they think, sense, change state,
 * act and move. AiFixture::define installs a definition, ai() places an entity that uses it, and
 * tick() runs the AI phase followed, if wanted, by navigation. Many tests set think_in to 0 first,
 * so that the AI thinks in the next tick, and then read its AiState, the recorded events, or the
 * notes, calls and variable changes gathered in the runtime. A few skip the tick and call
 * follow_or_flee or evaluate_ai_condition directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "engine/ai/ai_read.h"
#include "engine/ai/ai_runtime.h"
#include "engine/ai/ai_tick.h"
#include "engine/nav/nav_phase.h"
#include "engine/physics/physics_world.h"
#include "engine/tests/nav_fixture.h"
#include "engine/world/entity_table.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using testing::kDt;

// A world of AIs on a floor, without stats, particles or sound.
struct AiFixture {
  AiFixture() { probe.boxes.push_back(testing::floor_box(-60, -60, 60, 60)); }

  // Defining a name again replaces its entry while existing AIs keep their state, which is how a
  // test plays a reloaded file.
  void define(const std::string& name, std::string_view text) {
    auto def = read_ai_defs("ai/" + name + ".json", text);
    ASSERT_TRUE(def) << def.error().message;
    runtime.defs[name] = std::make_shared<const AiDef>(std::move(*def));
  }
  EntityId entity(Vec3 at, std::string name = {}, uint32_t tag = 0) {
    EntityRecord r;
    r.position = at;
    r.tag = tag;
    return entities.insert(std::move(name), r);
  }
  // The definition must be in place before this is called, because the component check looks it
  // up. With with_nav false the check refuses an AI that has a moving state.
  EntityId ai(Vec3 at, AiField field, bool with_nav = true, std::string name = {}) {
    const EntityId id = entity(at, std::move(name));
    if (with_nav) {
      EXPECT_TRUE(parse_nav_component(nav.agents, id, NavField{}, entities));
    }
    EXPECT_TRUE(check_ai_component(runtime, field, with_nav));
    EXPECT_TRUE(apply_ai_component(runtime, id, field, entities));
    return id;
  }
  AiWorld world() {
    return AiWorld{.entities = entities, .physics = physics, .nav = nav, .probe = probe, .player = player,
                   .dt = kDt, .events = events};
  }
  // One world tick's AI and navigation phases.
  void tick(int n = 1, bool walk = true) {
    for (int i = 0; i < n; ++i) {
      // events holds the latest tick only; all_events keeps the whole history of the fixture.
      events.clear();
      // Built anew for each tick, so a test that changes player between ticks is noticed.
      AiWorld w = world();
      run_ai_tick(runtime, w);
      all_events.insert(all_events.end(), events.begin(), events.end());
      // Without walking, AIs still choose goals, but the navigation phase does not carry them
      // there.
      if (walk) {
        std::vector<NavEvent> nav_events;
        run_nav_phase(nav, entities, probe, {}, false, kDt, nav_events);
      }
    }
  }
  AiState& state(EntityId id) { return runtime.states.at(id); }

  EntityTable entities;
  PhysicsWorld physics;
  NavGrid nav;
  testing::BoxProbe probe;
  AiRuntime runtime;
  Vec3 player{0, 1.7f, 0};
  std::vector<AiEvent> events, all_events;
};

TEST(AiRuntime, ComponentChecksAndStartValues) {
  AiFixture f;
  EXPECT_EQ(check_ai_component(f.runtime, AiField{"guard"}, true).error().message, "no AI guard; there are no AIs");
  f.define("deer", R"({"start": "idle", "states": {"idle": {}}})");
  f.define("wolf", R"({"start": "idle", "states": {"idle": {}, "chase": {"do": {"follow": {}}}}})");
  EXPECT_EQ(check_ai_component(f.runtime, AiField{"guard"}, true).error().message, "no AI guard; AIs: deer, wolf");
  // The states are listed by name, not in the order of the JSON, where idle comes first.
  EXPECT_EQ(check_ai_component(f.runtime, AiFull{"wolf", "fly"}, true).error().message,
            "AI wolf has no state fly; states: chase, idle");
  // The start state idle stands still, but chase follows, and one moving state is enough to
  // require navigation.
  EXPECT_EQ(check_ai_component(f.runtime, AiField{"wolf"}, false).error().message,
            "ai: wolf moves the entity, so it needs a nav field");
  EXPECT_TRUE(check_ai_component(f.runtime, AiField{"deer"}, false));
  AiFull timed{"deer"};
  timed.time = -0.001f;
  EXPECT_EQ(check_ai_component(f.runtime, timed, false).error().message, "ai.time must be 0 or more");
  // Negative zero compares equal to zero, so it passes a check for values below 0.
  timed.time = -0.0f;
  EXPECT_TRUE(check_ai_component(f.runtime, timed, false));

  // The think clocks of ids 1 and 2 with think 0.1.
  const EntityId one = f.ai({}, AiField{"deer"}, false);
  const EntityId two = f.ai({3, 0, 4}, AiFull{"deer"}, false);
  // The first think is spread by id: the fraction of id times 0.618034, times the think interval.
  // For id 1 that is 0.618034 * 0.1; for id 2 it is 1.236068, of which 0.236068 * 0.1 remains.
  EXPECT_NEAR(f.state(one).think_in, 0.0618034f, 1e-6);
  EXPECT_NEAR(f.state(two).think_in, 0.0236068f, 1e-6);
  EXPECT_EQ(f.state(two).home, (Vec3{3, 0, 4}));
  EXPECT_TRUE(f.state(one).enter_pending);

  // Naming a state resumes the AI in it, so its enter actions are not due again, unlike for an AI
  // that begins in its start state.
  AiFull resumed{"wolf", "chase", 1.23456f, 3, "Player"};
  const EntityId three = f.ai({}, resumed);
  EXPECT_FALSE(f.state(three).enter_pending);
  EXPECT_EQ(f.state(three).pending_target, "Player");  // a name, not the player
  json::Value obj = json::Value::object();
  ai_component_json(f.runtime, three, f.entities, obj);
  // The time is rounded to thousandths, 1.23456 to 1.235, and the long tail is the nearest float
  // to that written out as a double.
  EXPECT_EQ(json::to_text(obj),
            R"({"ai":{"def":"wolf","patrol":3,"state":"chase","target":"Player","time":1.2350000143051147}})");
}

TEST(AiRuntime, ForcingAStateAndTheListing) {
  AiFixture f;
  f.define("deer", R"({"start": "idle", "states": {"idle": {}, "run": {}}})");
  EXPECT_EQ(json::to_text(ai_listing_json(f.runtime, f.entities, f.nav.agents)),
            R"({"agents":[],"defs":["deer"],"rays_per_tick":32,"rays_used":0})");
  const EntityId id = f.ai({}, AiField{"deer"}, false, "doe");
  const EntityId plain = f.entity({}, "rock");
  EXPECT_EQ(set_ai_state(f.runtime, plain, "run", f.events).error().message, "the entity has no ai field");
  EXPECT_EQ(set_ai_state(f.runtime, id, "fly", f.events).error().message, "AI deer has no state fly; states: idle, run");
  // Values other than 0, so that the resets checked below can be told from untouched fields.
  f.state(id).time_in_state = 4;
  f.state(id).every_in = 2;
  ASSERT_TRUE(set_ai_state(f.runtime, id, "idle", f.events));  // the same state again
  EXPECT_EQ(f.events, (std::vector<AiEvent>{{id, "idle", "idle", "forced"}}));
  EXPECT_EQ(f.state(id).time_in_state, 0.0f);
  EXPECT_EQ(f.state(id).every_in, 0.0f);
  EXPECT_TRUE(f.state(id).enter_pending);
  // The rock has no AI and is not listed. Fields that have no value yet, such as the distance
  // without a target, are null.
  EXPECT_EQ(json::to_text(ai_listing_json(f.runtime, f.entities, f.nav.agents)),
            R"({"agents":[{"def":"deer","distance":null,"hears":false,"id":1,"last":{"from":"idle","reason":"forced",)"
            R"("to":"idle"},"lost":0.0,"name":"doe","nav":null,"sees":false,"state":"idle","target":null,"time":0.0}],)"
            R"("defs":["deer"],"rays_per_tick":32,"rays_used":0})");

  f.runtime.defs.clear();
  EXPECT_EQ(set_ai_state(f.runtime, id, "run", f.events).error().message, "AI deer is no longer defined");
}

TEST(AiRuntime, NotesAreReportedOnce) {
  AiRuntime r;
  r.note("a");
  r.note("b");
  r.note("a");
  EXPECT_EQ(r.notes, (std::vector<std::string>{"a", "b"}));
  // Emptying the list does not make the runtime forget: a text reported before stays silent even
  // after it was taken.
  r.notes.clear();  // the script host takes them
  r.note("a");
  EXPECT_TRUE(r.notes.empty());

  // The first draw uses the golden-ratio seed advanced once.
  AiRuntime fresh;
  uint64_t x = 0x9E3779B97F4A7C15ull;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  // Shifting by 40 leaves the top 24 bits, which a float holds exactly. Scaled by 2 to the power
  // -24 they give at least 0 and always less than 1.
  EXPECT_EQ(fresh.draw(), static_cast<float>(static_cast<double>(x >> 40) * 0x1p-24));
  EXPECT_EQ(fresh.rng, x);
}

TEST(AiTick, FortyAIsThatSeeShareThirtyTwoRaysAndTheRestGoFirstNextTick) {
  AiFixture f;
  f.define("watch", R"({"start": "a", "think": 0.02, "senses": {"fov": 360}, "states": {"a": {}}})");
  std::vector<EntityId> ids;
  // A grid of 8 by 5: x runs from 0 to 7 and the integer division i / 8 moves z from 5 to 9.
  for (int i = 0; i < 40; ++i) ids.push_back(f.ai({static_cast<float>(i % 8), 0, 5.0f + i / 8}, AiField{"watch"}, false));
  // Every think clock runs out in this tick.
  for (EntityId id : ids) f.state(id).think_in = 0.0001f * static_cast<float>(id);
  f.tick(1, false);
  EXPECT_EQ(f.runtime.rays_used, 32u);
  std::vector<EntityId> waiting;
  for (EntityId id : ids) {
    // An AI that got no ray keeps its run-out clock, which marks it as still due.
    if (f.state(id).think_in <= 0) waiting.push_back(id);
  }
  ASSERT_EQ(waiting.size(), 8u);
  // The time spent waiting is kept, so the delayed think can account for it.
  for (EntityId id : waiting) EXPECT_FLOAT_EQ(f.state(id).since_think, kDt);
  f.tick(1, false);
  // The count starts again each tick. The 32 that have thought were given a new interval and are
  // not due yet, so just the 8 waiting ones use rays.
  EXPECT_EQ(f.runtime.rays_used, 8u);
  for (EntityId id : waiting) {
    EXPECT_TRUE(f.state(id).sees);
    EXPECT_FLOAT_EQ(f.state(id).since_think, 0);
    EXPECT_FLOAT_EQ(f.state(id).think_in, 0.02f);
  }
}

TEST(AiTick, HearingThroughWallsAndSightUpClose) {
  AiFixture f;
  f.define("ears", R"({"start": "a", "senses": {"sight": 0, "hearing": 5}, "states": {"a": {}}})");
  const EntityId id = f.ai({4, 0, 0}, AiField{"ears"}, false);
  // Otherwise the first think would wait for the part of the interval that its id gives it.
  f.state(id).think_in = 0;
  f.tick(1, false);
  EXPECT_TRUE(f.state(id).hears);
  EXPECT_FALSE(f.state(id).sees);
  EXPECT_EQ(f.state(id).target_kind, AiTargetKind::Player);
  // Measured along the ground: with the player's height of 1.7 it would be about 4.35.
  EXPECT_NEAR(f.state(id).distance, 4, 1e-6);
  // With a sight of 0 there is nothing to look for, so hearing alone finds the target and costs no
  // ray.
  EXPECT_EQ(f.runtime.rays_used, 0u);

  // 0.2 m away the target is in view whatever the facing (here away from it).
  f.define("eyes", R"({"start": "a", "senses": {"fov": 10}, "states": {"a": {}}})");
  const EntityId near = f.ai({0, 0, -0.2f}, AiField{"eyes"}, false);
  f.entities.get_mut(near)->rotation = {0, 1, 0, 0};
  f.state(near).think_in = 0;
  f.tick(1, false);
  EXPECT_TRUE(f.state(near).sees);
}

TEST(AiTick, TagAndNameTargetsAndTheNearestFirst) {
  AiFixture f;
  f.define("hunter", R"({"start": "a", "senses": {"fov": 360, "targets": ["tag:3", "name:bait"]},
                        "states": {"a": {}}})");
  f.entity({30, 0, 0}, "far", 3);
  const EntityId near = f.entity({0, 0, 5}, "near", 3);
  // Closer than near, at 3 m against 5 m, but its tag is not among the targets.
  f.entity({0, 0, 3}, "other", 4);
  const EntityId id = f.ai({0, 0, 0}, AiField{"hunter"}, false);
  f.state(id).think_in = 0;
  f.tick(1, false);
  EXPECT_EQ(f.state(id).target_kind, AiTargetKind::Entity);
  EXPECT_EQ(f.state(id).target_id, near);
  // At 1 m it takes over from the target already held, so nearness counts across both kinds of
  // target and not the order of the list.
  const EntityId bait = f.entity({0, 0, 1}, "bait");
  f.state(id).think_in = 0;
  f.tick(1, false);
  EXPECT_EQ(f.state(id).target_id, bait);
}

TEST(AiTick, ALostRuleClearsTheTargetAndAnAllHoldingLostDoesNot) {
  for (const bool nested : {false, true}) {
    AiFixture f;
    const std::string rule = nested ? R"({"all": [{"lost": 0.05}]})" : R"({"lost": 0.05})";
    f.define("g", R"({"start": "a", "senses": {"sight": 5, "fov": 360}, "states": {
        "a": {"go": [{"if": )" + rule + R"(, "to": "b"}]}, "b": {}}})");
    const EntityId id = f.ai({0, 0, 3}, AiField{"g"}, false);
    f.state(id).think_in = 0;
    f.tick(1, false);
    ASSERT_EQ(f.state(id).target_kind, AiTargetKind::Player);
    f.player = {100, 1.7f, 0};  // out of range
    f.tick(20, false);
    ASSERT_EQ(f.state(id).state, "b") << nested;
    // Only a lost condition that is itself the rule drops the target. Inside an all, the AI
    // changes state but still holds the player.
    EXPECT_EQ(f.state(id).target_kind, nested ? AiTargetKind::Player : AiTargetKind::None) << nested;
    ASSERT_FALSE(f.all_events.empty());
    // The reason names the outermost condition, so the nested lost is reported as all.
    EXPECT_EQ(f.all_events.back().reason, nested ? "all" : "lost");
  }
}

TEST(AiTick, RulesActionsAndEnterExitOrder) {
  AiFixture f;
  f.define("r", R"({"start": "a", "states": {
      "a": {"enter": [{"set": {"var": "in", "value": "a"}}], "exit": [{"set": {"var": "out", "value": "a"}}],
            "go": [{"if": {"after": 0.15}, "to": "a"}]},
      "b": {}}})");
  const EntityId id = f.ai({0, 0, 0}, AiField{"r"}, false);
  f.state(id).think_in = 0;
  f.tick(1, false);
  // The enter actions of the start state wait for the first think, which this tick brings.
  ASSERT_EQ(f.runtime.var_sets.size(), 1u);
  EXPECT_EQ(f.runtime.var_sets[0].var, "in");
  // A rule back to its own state runs exit and enter and records an event.
  f.tick(20, false);
  // At least three, since the rule may fire again within the 20 ticks. The first entry is from the
  // start; leaving then adds out before coming back adds in.
  ASSERT_GE(f.runtime.var_sets.size(), 3u);
  EXPECT_EQ(f.runtime.var_sets[1].var, "out");
  EXPECT_EQ(f.runtime.var_sets[2].var, "in");
  ASSERT_FALSE(f.all_events.empty());
  EXPECT_EQ(f.all_events[0], (AiEvent{id, "a", "a", "after"}));
  // Entering again set the time back to 0, even though the state has the same name.
  EXPECT_LT(f.state(id).time_in_state, 0.15f);
}

TEST(AiTick, ActionsRunAThinkAfterTheStateWasEnteredThenEverySecond) {
  AiFixture f;
  f.define("e", R"({"start": "a", "states": {"a": {"go": [{"if": {"after": 0}, "to": "b"}]},
                                             "b": {"every": 1, "actions": [{"call": "tick"}]}}})");
  const EntityId id = f.ai({}, AiField{"e"}, false);
  f.state(id).think_in = 0;
  f.tick(1, false);  // enters b by the rule
  EXPECT_EQ(f.state(id).state, "b");
  // The think that changes the state does not run the new state's repeated actions as well.
  EXPECT_TRUE(f.runtime.calls.empty());
  f.tick(8, false);  // the next think
  ASSERT_EQ(f.runtime.calls.size(), 1u);
  EXPECT_EQ(f.runtime.calls[0].function, "tick");
  EXPECT_FALSE(f.runtime.calls[0].from_condition);
  f.tick(50, false);  // counted in whole thinks: not yet after 58 ticks
  EXPECT_EQ(f.runtime.calls.size(), 1u);
  f.tick(20, false);
  EXPECT_EQ(f.runtime.calls.size(), 2u);
}

TEST(AiTick, CallConditionsQueueOnceAndAnswerTheLastAnswer) {
  AiFixture f;
  f.define("c", R"({"start": "a", "states": {"a": {"go": [{"if": {"call": "ready"}, "to": "b"}]}, "b": {}}})");
  const EntityId id = f.ai({}, AiField{"c"}, false);
  f.state(id).think_in = 0;
  f.tick(20, false);
  // Several thinks asked the same question, yet one call is queued while the answer is
  // outstanding. Until then the condition counts as false and the AI stays in a.
  ASSERT_EQ(f.runtime.calls.size(), 1u);
  EXPECT_TRUE(f.runtime.calls[0].from_condition);
  EXPECT_EQ(f.state(id).state, "a");
  // Plays the part of the script host. The answer is stored, and the rule reads it at the next
  // think.
  record_call_answer(f.runtime, id, "ready", true);
  f.tick(7, false);
  EXPECT_EQ(f.state(id).state, "b");
}

TEST(AiTick, PatrolsVisitTheirPointsInOrder) {
  struct Case {
    std::string mode;
    int points;
    std::vector<uint64_t> visits;
  };
  // visits holds point indices. Ping-pong turns round at the ends without repeating them, as in 0,
  // 1, 2, 1, 0, while loop goes from the last point to the first.
  const Case cases[] = {{"ping_pong", 2, {0, 1, 0, 1}}, {"ping_pong", 3, {0, 1, 2, 1, 0, 1}}, {"loop", 3, {0, 1, 2, 0}}};
  for (const Case& c : cases) {
    AiFixture f;
    std::string points;
    // The points lie 4 m apart in a row: x is 2, 6, 10, and z stays 2.
    for (int i = 0; i < c.points; ++i) points += std::string(i ? ", " : "") + "[" + std::to_string(4 * i + 2) + ", 0, 2]";
    f.define("p", R"({"start": "a", "states": {"a": {"do": {"patrol": {"points": [)" + points +
                      R"(], "mode": ")" + c.mode + R"("}}}}})");
    // Starts on the first point, which still has to show up as a visit.
    const EntityId id = f.ai({2, 0, 2}, AiField{"p"});
    std::vector<uint64_t> visits;
    // The tick limit turns an AI that gets stuck into a failed comparison instead of an endless
    // loop.
    for (int t = 0; t < 2000 && visits.size() < c.visits.size(); ++t) {
      f.tick();
      // Notes an index when the AI sets out for it. The comparison with the last entry keeps a
      // walk of many ticks from being recorded more than once.
      if (f.state(id).has_goal && (visits.empty() || visits.back() != f.state(id).patrol)) {
        visits.push_back(f.state(id).patrol);
      }
    }
    EXPECT_EQ(visits, c.visits) << c.mode << " " << c.points;
  }
}

TEST(AiTick, APingPongIndexBeyondAShorterReloadedPatrolComesBackInRange) {
  AiFixture f;
  f.define("p", R"({"start": "a", "states": {"a": {"do": {"patrol": {"points": [[2, 0, 2], [6, 0, 2], [10, 0, 2], [14, 0, 2]],
                    "mode": "ping_pong"}}}}})");
  const EntityId id = f.ai({2, 0, 2}, AiField{"p"});
  f.tick();
  f.state(id).patrol = 3;  // heading for the fourth point
  f.define("p", R"({"start": "a", "states": {"a": {"do": {"patrol": {"points": [[2, 0, 2], [6, 0, 2]],
                    "mode": "ping_pong"}}}}})");
  // An agent that has arrived makes the patrol choose its next point in this think, starting from
  // index 3, while the new list ends at 1.
  ASSERT_TRUE(nav_stop_moving(f.nav.agents, id));
  f.nav.agents.at(id).state = NavState::Arrived;  // as if it got there
  f.state(id).think_in = 0;
  f.tick(1, false);
  EXPECT_LT(f.state(id).patrol, 2u);
  // The index must not only be valid again; the agent has to be sent to a point as well.
  EXPECT_EQ(f.nav.agents.at(id).target, NavTargetKind::Point);
}

TEST(AiTick, AMovingStateWithoutNavigationNotesItOnceAndStillRunsItsRules) {
  AiFixture f;
  f.define("p", R"({"start": "a", "states": {"a": {"do": {"move_to": [5, 0, 5]},
                    "go": [{"if": {"after": 0.5}, "to": "a"}]}}})");
  const EntityId id = f.entity({});
  // Applied directly, because the fixture's ai() also runs the check that refuses a moving AI
  // without navigation.
  ASSERT_TRUE(apply_ai_component(f.runtime, id, AiField{"p"}, f.entities));
  f.state(id).think_in = 0;
  f.tick(60, false);
  EXPECT_EQ(f.runtime.notes, (std::vector<std::string>{"ai p state a: moves the entity, which has no nav field"}));
  EXPECT_FALSE(f.all_events.empty());
}

TEST(AiTick, AMissingDefinitionFreezesTheAIWithOneNote) {
  AiFixture f;
  f.define("d", R"({"start": "a", "states": {"a": {"go": [{"if": {"after": 0}, "to": "b"}]}, "b": {}}})");
  const EntityId id = f.ai({}, AiField{"d"}, false);
  // The shared pointer keeps the definition alive after the map is cleared, so the same one can be
  // put back.
  const SharedAiDef def = f.runtime.defs.at("d");
  f.runtime.defs.clear();
  f.tick(30, false);
  EXPECT_EQ(f.runtime.notes, (std::vector<std::string>{"ai: AI d is not defined (file removed?)"}));
  // The rule with after 0 would have fired at the first think, so still being in a shows that no
  // rules ran.
  EXPECT_EQ(f.state(id).state, "a");
  f.runtime.defs["d"] = def;
  f.tick(10, false);
  // The AiState outlived the missing definition, and the AI carries on without being applied
  // again.
  EXPECT_EQ(f.state(id).state, "b");
}

TEST(AiTick, FollowingThePlayerKeepsAGoalUntilThePlayerMovesAMetre) {
  AiFixture f;
  f.define("f", R"({"start": "a", "states": {"a": {"do": {"follow": {"of": "player", "distance": 2}}}}})");
  const EntityId id = f.ai({0, 0, 10}, AiField{"f"});
  AiState& s = f.state(id);
  // One world serves the whole test and its player is moved directly. Navigation never runs, so
  // the AI stays at z 10 throughout.
  AiWorld w = f.world();
  const Chase chase{"player", 2};
  follow_or_flee(f.runtime, w, id, s, chase, false, 0.1f);
  ASSERT_TRUE(s.has_goal);
  // The goal is the player's place on the floor, with the height of 1.7 dropped.
  EXPECT_EQ(s.goal, (Vec3{0, 0, 0}));
  w.player = {0.8f, 1.7f, 0};
  follow_or_flee(f.runtime, w, id, s, chase, false, 0.1f);
  // 0.8 m from the goal is too little to plan again; the 1.5 m of the next step is enough.
  EXPECT_EQ(s.goal, (Vec3{0, 0, 0}));
  w.player = {1.5f, 1.7f, 0};
  follow_or_flee(f.runtime, w, id, s, chase, false, 0.1f);
  EXPECT_EQ(s.goal, (Vec3{1.5f, 0, 0}));
  w.player = {0, 1.7f, 8.1f};
  follow_or_flee(f.runtime, w, id, s, chase, false, 0.1f);
  // At z 8.1 the player is 1.9 m away, within the wanted 2 m, so the goal is dropped and the agent
  // stops. The gap between stopping at 2 m and setting off again beyond 2.4 m keeps an AI at the
  // edge from starting and stopping over and over.
  EXPECT_FALSE(s.has_goal);
  EXPECT_EQ(f.nav.agents.at(id).state, NavState::Idle);
  // Idle, 2.4 m away it does not set off; 2.6 m away it does.
  w.player = {0, 1.7f, 7.6f};
  follow_or_flee(f.runtime, w, id, s, chase, false, 0.1f);
  EXPECT_FALSE(s.has_goal);
  w.player = {0, 1.7f, 7.4f};
  follow_or_flee(f.runtime, w, id, s, chase, false, 0.1f);
  EXPECT_TRUE(s.has_goal);
}

TEST(AiTick, FleeingFromTheSameSpotRunsAlongX) {
  AiFixture f;
  f.define("r", R"({"start": "a", "states": {"a": {"do": {"flee": {"of": "wolf", "distance": 8}}}}})");
  // Exactly the AI's own position, so there is no direction that leads away and a fixed one has to
  // be used.
  f.entity({10.1f, 0, 10.1f}, "wolf");
  const EntityId id = f.ai({10.1f, 0, 10.1f}, AiField{"r"});
  f.state(id).think_in = 0;
  f.tick(1, false);
  ASSERT_TRUE(f.state(id).has_goal);
  // 6 m along +x, snapped to the centre of its cell.
  EXPECT_FLOAT_EQ(f.state(id).goal.x, 16.25f);
  // Both results fit cells half a metre wide: 10.1 lies between 10 and 10.5 with the centre 10.25,
  // and 10.1 + 6 = 16.1 between 16 and 16.5 with the centre 16.25.
  EXPECT_FLOAT_EQ(f.state(id).goal.z, 10.25f);
  EXPECT_EQ(f.nav.agents.at(id).state, NavState::Moving);
}

TEST(AiTick, WanderPicksItsFirstPointAtOnceAndTheNextAfterItsWait) {
  AiFixture f;
  f.define("w", R"({"start": "a", "states": {"a": {"do": {"wander": {"radius": 4, "wait": 0.5}}}}})");
  const EntityId id = f.ai({0, 0, 0}, AiField{"w"});
  f.state(id).think_in = 0;
  f.tick();
  ASSERT_TRUE(f.state(id).has_goal);
  const Vec3 first = f.state(id).goal;
  // The limit allows 2 m beyond the radius of 4, measured from the origin, where the AI was
  // placed.
  EXPECT_LE(std::hypot(first.x, first.z), 4 + 2.0f);
  int ticks = 0;
  // Covers the walk to the first point and the wait there. The limit ends the loop if no second
  // point is ever chosen.
  while (f.state(id).goal == first && ticks < 3000) {
    f.tick();
    ++ticks;
  }
  EXPECT_LT(ticks, 3000);
  EXPECT_NE(f.state(id).goal, first);
}

TEST(AiTick, FaceTurnsTowardsTheTargetOnTheGround) {
  AiFixture f;
  // An interval of 0.01 is shorter than the time between thinks, so the action is due at each
  // think.
  f.define("f", R"({"start": "a", "senses": {"fov": 360}, "states": {"a": {"every": 0.01, "actions": [{"face": "target"}]}}})");
  const EntityId id = f.ai({0, 0, 0}, AiField{"f"}, false);
  f.player = {5, 1.7f, 0};  // along +x: yaw -90 degrees
  f.state(id).think_in = 0;
  f.tick(1, false);
  const Quat q = f.entities.get(id)->rotation;
  // A turn about the vertical axis by -90 degrees has y = sin(-45°) and w = cos(-45°).
  EXPECT_NEAR(q.y, -0.70710678f, 1e-5);
  EXPECT_NEAR(q.w, 0.70710678f, 1e-5);
  // The player is the target: effect and stat actions note that once.
  f.define("g", R"({"start": "a", "senses": {"fov": 360}, "states": {"a": {"every": 0.01,
      "actions": [{"effect": {"on": "target", "name": "poison"}}]}}})");
  const EntityId g = f.ai({0, 0, 2}, AiField{"g"}, false);
  f.state(g).think_in = 0;
  // Long enough for several thinks, so the single note shows that repeats are dropped.
  f.tick(30, false);
  EXPECT_EQ(f.runtime.notes,
            (std::vector<std::string>{"ai g state a: the target is the player, which has no stats or effects; use a call action"}));
}

TEST(AiTick, ChanceFiresWithItsProbabilityPerSecond) {
  AiFixture f;
  f.define("c", R"({"start": "a", "states": {"a": {}}})");
  const EntityId id = f.ai({}, AiField{"c"}, false);
  AiWorld w = f.world();
  Cond always;
  always.kind = CondKind::Chance;
  always.number = 1;
  Cond never = always;
  never.number = 0;
  for (int i = 0; i < 100; ++i) {
    // The chance for a step is 1 - (1 - p)^dt. With p = 1 that is 1 and with p = 0 it is 0 for any
    // step, so neither end may ever miss.
    EXPECT_TRUE(evaluate_ai_condition(f.runtime, w, id, f.state(id), always, 0.1f));
    EXPECT_FALSE(evaluate_ai_condition(f.runtime, w, id, f.state(id), never, 0.1f));
  }
  Cond half = always;
  half.number = 0.5f;
  int fired = 0;
  for (int i = 0; i < 20000; ++i) fired += evaluate_ai_condition(f.runtime, w, id, f.state(id), half, 0.1f);
  // 1 - 0.5^0.1 is about 0.067, or some 1340 of the 20000 draws. The generator starts from a fixed
  // seed, so the count is the same in each run.
  EXPECT_NEAR(fired / 20000.0, 1 - std::pow(0.5, 0.1), 0.01);

  Cond far;
  far.kind = CondKind::Far;
  far.number = 5;
  Cond near = far;
  near.kind = CondKind::Near;
  Cond lost = far;
  lost.kind = CondKind::Lost;
  lost.number = 0;
  // This AI has never thought and has no target. That counts as far and not as near, and nothing
  // can be lost, even with a limit of 0 seconds.
  EXPECT_TRUE(evaluate_ai_condition(f.runtime, w, id, f.state(id), far, 0.1f));
  EXPECT_FALSE(evaluate_ai_condition(f.runtime, w, id, f.state(id), near, 0.1f));
  EXPECT_FALSE(evaluate_ai_condition(f.runtime, w, id, f.state(id), lost, 0.1f));
  Cond all;
  all.kind = CondKind::All;
  Cond any = all;
  any.kind = CondKind::Any;
  Cond not_all;
  not_all.kind = CondKind::Not;
  not_all.list = {all};
  // The lists are empty: all holds because no part fails, any fails because no part holds, and the
  // negated all is therefore false.
  EXPECT_TRUE(evaluate_ai_condition(f.runtime, w, id, f.state(id), all, 0.1f));
  EXPECT_FALSE(evaluate_ai_condition(f.runtime, w, id, f.state(id), any, 0.1f));
  EXPECT_FALSE(evaluate_ai_condition(f.runtime, w, id, f.state(id), not_all, 0.1f));
}

}  // namespace
}  // namespace hv::engine
