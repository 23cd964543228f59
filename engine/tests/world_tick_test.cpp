/*
 * Runs whole ticks of a small world through tick_world and checks which phases are entered, in
 * what order, and what they leave behind. A recorder handed to the tick notes the phases and can
 * run a hook on entering one, so a test can look at the engine in the middle of a tick. The
 * fixture loads the definitions, and populate then spawns entities that use them; a test without
 * populate has definitions but nothing to work on. Clocks, event lists and the log live in the
 * fixture's one engine, so what a tick leaves behind is the next one's starting point.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_read.h"
#include "engine/anim/anim_state.h"
#include "engine/anim/model_playback.h"
#include "engine/anim/motion.h"
#include "engine/core/world_tick.h"
#include "engine/stats/stat_defs.h"
#include "engine/terrain/terrain.h"
#include "engine/tests/anim_fixture.h"

namespace hv::engine {
namespace {

class Recorder final : public TickRecorder {
 public:
  // The phase is noted before the hook runs, and the hook sees the engine as the earlier phases
  // left it.
  void enter(TickPhase phase, const Engine& engine) override {
    phases.push_back(phase);
    if (on_enter) on_enter(phase, engine);
  }
  bool saw(TickPhase phase) const { return std::find(phases.begin(), phases.end(), phase) != phases.end(); }

  std::vector<TickPhase> phases;
  std::function<void(TickPhase, const Engine&)> on_enter;
};

class WorldTickPhases : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.graph("loop", R"({"start":"s","states":{"s":{"clip":"walk"}},
                                    "events":[{"clip":"walk","at":0.25,"name":"step"}]})"));
    // The clip lifts its entity by 1 over 2 seconds, so the bobber is at a new height after a tick
    // and a follower that lags behind would show.
    Result<MotionDef> bob = parse_motion_def("bob.json", R"({"channels":[{"path":"position","keys":[[0,[0,0,0]],[2,[0,1,0]]]}]})");
    ASSERT_TRUE(bob);
    w.engine.motion.clips["bob"] = std::make_shared<const MotionDef>(*bob);
  }
  // One of everything this world has: a falling body, a motion clip, a
  // graph with a marker and a follower.
  void populate() {
    ball = w.spawn(R"({"name":"ball","body":"dynamic","mesh":"sphere","position":[0,10,0]})");
    bobber = w.spawn(R"({"name":"bobber","motion":"bob"})");
    walker = w.spawn(R"({"name":"walker","mesh":"knight_model","anim":"loop"})");
    // The rider has no name and finds its parent by the name "bobber". Its offset puts it 1 above.
    rider = w.spawn(R"({"attach":{"to":"bobber","offset":[0,1,0]}})");
    ASSERT_TRUE(ball && bobber && walker && rider) << w.last_error;
  }
  TickTimes tick(Recorder& r) { return tick_world(w.engine, r); }

  testing::AnimWorld w;
  EntityId ball = 0, bobber = 0, walker = 0, rider = 0;
};

TEST_F(WorldTickPhases, PhasesRunInTheirOrder) {
  populate();
  Recorder r;
  tick(r);
  // The strict comparison also proves that no phase is entered twice in a tick. It relies on the
  // phases being declared in the order they run.
  for (std::size_t i = 1; i < r.phases.size(); ++i) EXPECT_LT(r.phases[i - 1], r.phases[i]) << i;
  for (TickPhase p : {TickPhase::RecordEvents, TickPhase::ClearLists, TickPhase::Physics, TickPhase::Motion,
                      TickPhase::Animation, TickPhase::Skinning, TickPhase::Attachments, TickPhase::FinalEvents}) {
    EXPECT_TRUE(r.saw(p)) << static_cast<int>(p);
  }
  // Parents move before the followers in the same tick.
  EXPECT_FLOAT_EQ(w.engine.entities.get(rider)->position.y, w.engine.entities.get(bobber)->position.y + 1);
}

// The graph and the motion clip are loaded here, but no entity uses them: definitions alone do not
// make a system run.
TEST_F(WorldTickPhases, IdlePhasesAreSkipped) {
  Recorder r;
  const TickTimes t = tick(r);
  for (TickPhase p : {TickPhase::RecordEvents, TickPhase::ClearLists, TickPhase::Physics, TickPhase::FinalEvents}) {
    EXPECT_TRUE(r.saw(p)) << static_cast<int>(p);
  }
  // Systems without anything to work on are not entered at all.
  for (TickPhase p : {TickPhase::Stats, TickPhase::Particles, TickPhase::Motion, TickPhase::Animation,
                      TickPhase::Skinning, TickPhase::Attachments}) {
    EXPECT_FALSE(r.saw(p)) << static_cast<int>(p);
  }
  for (float ms : {t.physics_ms, t.ai_ms, t.nav_ms, t.animation_ms}) EXPECT_GE(ms, 0.0f);
}

TEST_F(WorldTickPhases, AStepOfNoLengthMovesNothingButPhysicsStillRuns) {
  populate();
  Recorder warm;
  // One normal tick first gives the clip and the graph a time above zero, so that a reset would be
  // noticed as well as an advance.
  tick(warm);
  const float bob_time = w.engine.motion.runners.at(bobber).time;
  const double phase = w.engine.anim.instances.at(walker).phase;
  w.engine.seconds_per_tick = 0;
  for (int i = 0; i < 3; ++i) {
    Recorder r;
    tick(r);
    EXPECT_TRUE(r.saw(TickPhase::Physics));
    EXPECT_FALSE(r.saw(TickPhase::Motion));
    EXPECT_TRUE(w.engine.tick_events.anim.empty());
  }
  // Exact equality is right here, since a step of zero must leave the clocks untouched, not just
  // close.
  EXPECT_EQ(w.engine.motion.runners.at(bobber).time, bob_time);
  EXPECT_EQ(w.engine.anim.instances.at(walker).phase, phase);
}

TEST_F(WorldTickPhases, WhileTheTerrainBuildsTheWorldWaitsButAnimationGoesOn) {
  populate();
  w.engine.terrain.configured = true;
  w.engine.terrain.building = true;
  const float y = w.engine.entities.get(ball)->position.y;
  Recorder r;
  TickTimes t{};
  // One recorder gathers the phases of all five ticks, so a phase not seen below was skipped in
  // each of them. The times are those of the last tick.
  for (int i = 0; i < 5; ++i) t = tick(r);
  EXPECT_FALSE(r.saw(TickPhase::Physics));
  EXPECT_FALSE(r.saw(TickPhase::Ai));
  EXPECT_FALSE(r.saw(TickPhase::Nav));
  EXPECT_EQ(t.ai_ms, 0.0f);
  EXPECT_EQ(t.nav_ms, 0.0f);
  EXPECT_EQ(w.engine.entities.get(ball)->position.y, y);
  EXPECT_TRUE(r.saw(TickPhase::Animation));
  EXPECT_GT(w.engine.anim.instances.at(walker).phase, 0.0);
  EXPECT_GT(w.engine.motion.runners.at(bobber).time, 0.0f);
  // Once the ground is there, bodies fall.
  w.engine.terrain.collider_built = true;
  // `building` is still true at this point, so what the bodies wait for is the collider, not the
  // end of the building.
  tick(r);
  EXPECT_LT(w.engine.entities.get(ball)->position.y, y);
}

TEST_F(WorldTickPhases, EventsFromBetweenTicksReachTheLogBeforeTheListsEmpty) {
  populate();
  // An unusual tick number lets the hook check which tick the record is stamped with.
  w.engine.tick = 7;
  w.engine.tick_events.anim.push_back(AnimEvent{walker, "from_a_script", ""});
  Recorder r;
  // Entering ClearLists is the one moment when the event must already be in the log while the
  // lists have not been emptied. An ASSERT that fails in here leaves only the hook, not the test.
  r.on_enter = [&](TickPhase phase, const Engine& e) {
    if (phase != TickPhase::ClearLists) return;
    ASSERT_FALSE(e.event_log.ring.empty());
    const auto* ev = std::get_if<AnimEvent>(&e.event_log.ring.back().event);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->event, "from_a_script");
    EXPECT_EQ(e.event_log.ring.back().tick, 7u);
  };
  tick(r);
  ASSERT_FALSE(r.phases.empty());
  // The list holds only this tick's events: the marker of the first advance.
  for (const AnimEvent& e : w.engine.tick_events.anim) EXPECT_NE(e.event, "from_a_script");
  std::size_t logged = 0;
  for (const EventRecord& rec : w.engine.event_log.ring) logged += std::holds_alternative<AnimEvent>(rec.event);
  // The scripted event counts once and this tick's events once each, so an event logged twice, or
  // not at all, breaks the sum.
  EXPECT_EQ(logged, 1 + w.engine.tick_events.anim.size());
}

TEST_F(WorldTickPhases, AnEntityRemovedBetweenTicksSilentlyLosesItsState) {
  populate();
  // Stats, an effect, an agent and an AI beside the motion, graph and
  // attachment of the populated world.
  Result<StatsFile> stats = read_stats_file("stats.json", R"({"stats":{"hp":{"base":10,"min":0}}})");
  Result<EffectDef> slow = read_effect_defs("effects/slow.json", R"({"duration":100})");
  auto deer = read_ai_defs("ai/deer.json", R"({"start":"idle","states":{"idle":{}}})");
  ASSERT_TRUE(stats && slow && deer);
  w.engine.effects.replace_definitions(stats->stats, {{"slow", *slow}});
  w.engine.ai.defs["deer"] = std::make_shared<const AiDef>(std::move(*deer));
  // An empty text means that the command succeeded.
  ASSERT_EQ(w.set(R"({"name":"bobber","stats":{"hp":3},"effects":[{"name":"slow"}]})"), "");
  ASSERT_EQ(w.set(R"({"name":"walker","nav":{"speed":2},"ai":"deer"})"), "");
  Recorder r;
  tick(r);
  // These checks make sure the state exists before the removal; otherwise the empty lists at the
  // end would prove nothing.
  ASSERT_TRUE(w.engine.effects.has_stats(bobber));
  ASSERT_TRUE(w.engine.nav.agents.contains(walker));
  ASSERT_TRUE(w.engine.ai.states.contains(walker));
  const uint64_t newest = w.engine.event_log.newest_seq();
  // The entities are taken straight out of the list, so no other system is told. The next tick has
  // to find the leftovers by itself and drop them. The ball stays, so the world is not empty.
  w.engine.entities.swap_remove(bobber);
  w.engine.entities.swap_remove(walker);
  w.engine.entities.swap_remove(rider);
  tick(r);
  EXPECT_TRUE(w.engine.motion.runners.empty());
  EXPECT_TRUE(w.engine.anim.instances.empty());
  EXPECT_TRUE(w.engine.anim.attachments.empty());
  EXPECT_TRUE(w.engine.playback.entries.empty());
  EXPECT_FALSE(w.engine.effects.has_stats(bobber));
  EXPECT_TRUE(w.engine.nav.agents.empty());
  EXPECT_TRUE(w.engine.ai.states.empty());
  // The cleanup must add no events to the log: the slow effect, for one, still had most of its 100
  // seconds left and must not be reported as ended.
  EXPECT_EQ(w.engine.event_log.newest_seq(), newest);
  EXPECT_TRUE(w.engine.recent_errors.empty());
}

}  // namespace
}  // namespace hv::engine
