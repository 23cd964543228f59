/*
 * Runs whole script ticks and checks what ran, in which order, and what was reported. A test loads
 * Luau source by name, binds it as the game script or to an entity, calls tick, then compares
 * notes and host.error_log with exact lists. The last tests run no scripts and use WorldLoan
 * directly. While a loan lives, the entities are reached through lent_world and engine holds a
 * placeholder; the end of the loan gives them back.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "play/script/call_budget.h"
#include "play/script/host_records.h"
#include "play/tests/script_frame_fixture.h"

namespace hv::play {
namespace {

using NoteList = std::vector<std::string>;

// Start and the first update share one tick, so two ticks give three notes.
TEST_F(ScriptFrameTest, TheGameScriptStartsOnceThenUpdatesWithDt) {
  ASSERT_EQ(load("function start() note('start') end\nfunction update(dt) note('update ' .. dt) end\n",
                 "scripts/game.luau"),
            "");
  host.game_script = "scripts/game.luau";
  tick(0.5f);
  tick(0.25f);
  EXPECT_EQ(notes, (NoteList{"start", "update 0.5", "update 0.25"}));
  EXPECT_TRUE(host.error_log.empty());
}

// A failing start also cancels the update due in the same tick, so the first case notes start
// alone. The second case has no start, which is no error, and fails in update.
TEST_F(ScriptFrameTest, AGameScriptThatFailsIsReportedOnceAndNotCalledAgain) {
  struct Case {
    const char* source;
    NoteList ran;
  };
  const Case cases[] = {
      {"function start() note('start'); error('no') end\nfunction update() note('update') end\n", {"start"}},
      {"function update() note('update'); error('no') end\n", {"update"}},
  };
  for (const Case& c : cases) {
    notes.clear();
    ASSERT_EQ(load(c.source, "scripts/game.luau"), "");
    host.game_script = "scripts/game.luau";
    // Both cases share one host, so the flags left by the first are cleared to give the second
    // script a fresh start.
    host.game_started = host.game_failed = false;
    host.error_log.clear();
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(notes, c.ran) << c.source;
    ASSERT_EQ(host.error_log.size(), 1u) << c.source;
    EXPECT_EQ(host.error_log[0].rfind("scripts/game.luau: ", 0), 0u) << host.error_log[0];
  }
}

// Id order decides, not binding order. The script of the first entity fails in tick one and is
// skipped in tick two; the second entity still gets start and update, then update alone.
TEST_F(ScriptFrameTest, EntityScriptsRunInIdOrderStartOnceAndFailOnce) {
  ASSERT_EQ(load("function start() note('b start') end\nfunction update() note('b update') end\n", "scripts/b.luau"), "");
  ASSERT_EQ(load("function update() note('a update'); error('bad') end\n", "scripts/a.luau"), "");
  // Bound in the other order than their ids.
  const engine::EntityId first = spawn("first");
  const engine::EntityId second = spawn("second");
  // A script can be bound with or without its folder: b.luau finds the chunk that was loaded as
  // scripts/b.luau.
  engine::EntityDesc bind_b;
  bind_b.script = "b.luau";
  attach_entity_script(host, second, bind_b);
  engine::EntityDesc bind_a;
  bind_a.script = "scripts/a.luau";
  attach_entity_script(host, first, bind_a);
  tick();
  tick();
  EXPECT_EQ(notes, (NoteList{"a update", "b start", "b update", "b update"}));
  ASSERT_EQ(host.error_log.size(), 1u);
  EXPECT_EQ(host.error_log[0].rfind("scripts/a.luau (entity " + std::to_string(first) + " first): ", 0), 0u)
      << host.error_log[0];
  EXPECT_TRUE(host.state->read()->entity_scripts.at(first).failed);
}

TEST_F(ScriptFrameTest, AScriptThatIsNotLoadedIsReportedOnce) {
  const engine::EntityId id = spawn("door", "scripts/door.luau");
  tick();
  tick();
  EXPECT_EQ(host.error_log, (NoteList{"entity " + std::to_string(id) +
                                      " door uses scripts/door.luau, which is not loaded (missing or did "
                                      "not compile)"}));
}

TEST_F(ScriptFrameTest, ARemovedEntityLosesItsScriptAndVariables) {
  ASSERT_EQ(load("function update() note('update') end\n", "scripts/e.luau"), "");
  engine::EntityDesc d;
  d.name = "e";
  d.script = "e.luau";
  d.vars = std::map<std::string, json::Value>{{"speed", json::Value(3)}};
  const engine::EntityId id = *spawn_described_entity(host, engine, d);
  tick();
  EXPECT_EQ(notes, (NoteList{"update"}));
  // The entity is taken out of the engine directly, with no call into the script side, so the next
  // tick has to notice and drop both the script entry and the variables table.
  engine.entities.swap_remove(id);
  tick();
  EXPECT_EQ(notes, (NoteList{"update"}));
  EXPECT_FALSE(host.state->read()->entity_scripts.contains(id));
  EXPECT_FALSE(lookup_entity_table(host.vm, id));
}

// An empty side in a record stands for the player, and the flag tells the start of a contact from
// its end. For {a, b, true} a is called before b; {b, a, false} gives one note because b defines
// no on_leave.
TEST_F(ScriptFrameTest, ContactsReachBothSidesWithTheOtherSide) {
  ASSERT_EQ(load("function on_hit(other) note('a hit ' .. (other == 'player' and 'player' or typeof(other))) end\n"
                 "function on_leave(other) note('a leave') end\n",
                 "scripts/a.luau"),
            "");
  ASSERT_EQ(load("function on_hit(other) note('b hit ' .. typeof(other)) end\n", "scripts/b.luau"), "");
  const engine::EntityId a = spawn("a", "a.luau");
  const engine::EntityId b = spawn("b", "b.luau");
  tick();  // the scripts start
  engine.physics.collision_records = {{a, b, true}, {std::nullopt, a, true}, {b, a, false}};
  tick();
  EXPECT_EQ(notes, (NoteList{"a hit Entity", "b hit Entity", "a hit player", "a leave"}));
  // Taken: the next tick delivers nothing again.
  tick();
  EXPECT_EQ(notes.size(), 4u);
}

TEST_F(ScriptFrameTest, AiCallsAndWritesAreServedAndTheirProblemsReportedOnce) {
  ASSERT_EQ(load("function ready(target) note('ready ' .. tostring(target)) return true end\n"
                 "function count() return 3 end\n",
                 "scripts/guard.luau"),
            "");
  const engine::EntityId id = spawn("guard", "guard.luau");
  engine.ai.states[id];  // an AI record for the answer to land in
  // The same requests are queued for both ticks, so the good call is served twice while the wrong
  // result type and the missing function are logged once apiece.
  for (int i = 0; i < 2; ++i) {
    engine.ai.calls = {{engine::AiTargetKind::Player, 0, "ready", id, true},
                       {engine::AiTargetKind::None, 0, "count", id, true},
                       {engine::AiTargetKind::None, 0, "missing", id, false}};
    engine.ai.var_sets = {{"alert", json::Value(true), id}};
    tick();
  }
  EXPECT_EQ(notes, (NoteList{"ready player", "ready player"}));
  EXPECT_TRUE(engine.ai.states.at(id).answers.at("ready"));
  const std::string sid = std::to_string(id);
  EXPECT_EQ(host.error_log, (NoteList{"scripts/guard.luau (entity " + sid + " guard): count must return true or false",
                                      "ai: entity " + sid + " guard has no script function missing for its AI to call"}));
  std::optional<luau::Value> vars = lookup_entity_table(host.vm, id);
  ASSERT_TRUE(vars);
  EXPECT_TRUE(host.vm.raw_get(*vars, luau::Value::string("alert")).as_bool());
}

// The entities a tick hands to scripts (`this`, the other side of a
// contact, an AI call's target) are the values the natives give for them.
TEST_F(ScriptFrameTest, CallbacksGetTheEntitysOneValue) {
  // rawequal compares identity and skips __eq, so true means the very value that find returns, not
  // one that merely looks equal.
  ASSERT_EQ(load("function update() note('this ' .. tostring(rawequal(this, find('a')))) end\n"
                 "function on_hit(other) note('other ' .. tostring(rawequal(other, find('b')))) end\n"
                 "function ready(target) note('target ' .. tostring(rawequal(target, find('b')))) return true end\n",
                 "scripts/a.luau"),
            "");
  const engine::EntityId a = spawn("a", "a.luau");
  const engine::EntityId b = spawn("b");
  tick();
  engine.physics.collision_records = {{a, b, true}};
  engine.ai.states[a];
  engine.ai.calls = {{engine::AiTargetKind::Entity, b, "ready", a, true}};
  tick();
  // The first entry comes from the first tick. In the second, contacts and AI calls are delivered
  // before update, hence other, target, this.
  EXPECT_EQ(notes, (NoteList{"this true", "other true", "target true", "this true"}));
  EXPECT_TRUE(host.error_log.empty()) << host.error_log.front();
}

TEST_F(ScriptFrameTest, ScriptsPastTheTickBudgetWaitForTheNextTick) {
  // Wide margins, so a loaded machine's late wake-ups cannot move a script
  // across the budget: a sleep may overshoot by 200 ms and the test holds.
  host.tick_script_budget = std::chrono::milliseconds(500);
  ASSERT_EQ(load("function update() note('ran'); sleep_ms(300) end\n", "scripts/slow.luau"), "");
  for (const char* n : {"a", "b", "c"}) spawn(n, "slow.luau");
  tick();
  // The test comes before each script: 0 and 300 ms pass, 600 ms does not.
  EXPECT_EQ(notes.size(), 2u);
  ASSERT_EQ(host.error_log.size(), 1u);
  // One of the three entities is left over, so the count is 1; the budget of 500 ms is printed in
  // seconds.
  EXPECT_EQ(host.error_log[0].rfind("scripts ran longer than 0.5 s this tick; 1 entity scripts wait for the next tick", 0),
            0u)
      << host.error_log[0];
}

// Without the booked pause the first script would use 150 ms of a 100 ms budget, and b and c would
// wait. With it the stops cancel out and the three run in one tick.
TEST_F(ScriptFrameTest, TimeStoppedAtABreakpointDoesNotCountAgainstTheTick) {
  host.tick_script_budget = std::chrono::milliseconds(100);
  // Stands in for a stop: 150 ms pass and are booked as paused.
  add_native("stop", [this](luau::Call&) -> luau::VmResult<int> {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    host.vm.record<CallBudget>()->add_pause(std::chrono::milliseconds(150));
    return 0;
  });
  ASSERT_EQ(load("function update() note('ran'); stop() end\n", "scripts/s.luau"), "");
  for (const char* n : {"a", "b", "c"}) spawn(n, "s.luau");
  tick();
  EXPECT_EQ(notes.size(), 3u);
  EXPECT_TRUE(host.error_log.empty());
}

// The second argument is paused time taken off the first, and the rest must exceed the limit to
// count as over: 12 s less 10 s is exactly 2 s and still runs.
TEST(TickBudget, ExactlyTheLimitStillRuns) {
  using std::chrono::nanoseconds;
  const nanoseconds limit = std::chrono::seconds(2);
  EXPECT_FALSE(over_tick_budget(nanoseconds(2'000'000'000), nanoseconds(0), limit));
  EXPECT_TRUE(over_tick_budget(nanoseconds(2'000'000'001), nanoseconds(0), limit));
  EXPECT_FALSE(over_tick_budget(nanoseconds(12'000'000'000), nanoseconds(10'000'000'000), limit));
  EXPECT_FALSE(over_tick_budget(nanoseconds(-5), nanoseconds(0), limit));  // a clock that went back
}

TEST_F(ScriptFrameTest, AnEntityRemovedByItsOwnStartGetsNoUpdate) {
  add_native("remove_me", [this](luau::Call&) -> luau::VmResult<int> {
    // During a tick the entities sit in the lent world, so a native has to go through lent_world;
    // removing from the captured engine would reach the placeholder.
    engine::Engine* w = lent_world(*host.state);
    EXPECT_TRUE(w);
    if (w) w->entities.swap_remove(w->entities.first_named("gone").value_or(0));
    return 0;
  });
  ASSERT_EQ(load("function start() note('start'); remove_me() end\nfunction update() note('update') end\n",
                 "scripts/r.luau"),
            "");
  spawn("gone", "r.luau");
  tick();
  EXPECT_EQ(notes, (NoteList{"start"}));
  EXPECT_TRUE(engine.entities.empty());
}

// ---- lending ----

TEST_F(ScriptFrameTest, ScriptsSeeTheirOwnSpawnsAtOnceAndTheEngineAfterTheReturn) {
  spawn("before");
  engine.input.key_event(4, true);
  engine::Engine* seen = nullptr;
  // The 99 cannot pass the later check for 0, so that check needs a size read during the loan.
  std::size_t seen_entities = 0, engine_entities_during = 99;
  bool key_seen = false;
  {
    // The block's end matters: it destroys the loan, which returns the world, and the checks below
    // rely on that. seen is not followed after the block.
    WorldLoan loan(*host.state, engine);
    seen = lent_world(*host.state);
    ASSERT_TRUE(seen);
    engine_entities_during = engine.entities.size();
    engine::EntityDesc d;
    d.name = "made by a script";
    ASSERT_TRUE(spawn_described_entity(host, *seen, d));
    seen_entities = seen->entities.size();
    key_seen = seen->input.keys_held.test(4);
    seen->time_scale = 3;
    seen->camera.position = {1, 2, 3};
  }
  EXPECT_EQ(engine_entities_during, 0u);  // the engine holds a placeholder meanwhile
  EXPECT_EQ(seen_entities, 2u);
  EXPECT_TRUE(key_seen);
  EXPECT_FALSE(lent_world(*host.state));
  EXPECT_EQ(engine.entities.size(), 2u);
  EXPECT_TRUE(engine.entities.first_named("made by a script"));
  EXPECT_TRUE(engine.input.keys_held.test(4));  // whole again
  EXPECT_EQ(engine.time_scale, 3.0f);
  EXPECT_EQ(engine.camera.position, (engine::Vec3{1, 2, 3}));
}

// Both ends of 0.1 to 16 are accepted. Values outside, such as 0.05 and 20, are not clamped to the
// nearer end: the engine has 1 after the loan.
TEST_F(ScriptFrameTest, ATimeScaleComesBackOnlyWithinItsRange) {
  const std::pair<float, float> cases[] = {{0.1f, 0.1f}, {16.0f, 16.0f}, {0.05f, 1.0f}, {20.0f, 1.0f}};
  for (const auto& [set, expected] : cases) {
    engine.time_scale = 1;
    {
      WorldLoan loan(*host.state, engine);
      lent_world(*host.state)->time_scale = set;
    }
    EXPECT_EQ(engine.time_scale, expected) << set;
  }
}

// The inner loan ends first, and its end must not hand the world back: lent_world still has the
// one entity and engine stays empty until outer ends.
TEST_F(ScriptFrameTest, ALoanInsideALoanLeavesTheOuterOneWhole) {
  spawn("e");
  {
    WorldLoan outer(*host.state, engine);
    { WorldLoan inner(*host.state, engine); }
    ASSERT_TRUE(lent_world(*host.state));
    EXPECT_EQ(lent_world(*host.state)->entities.size(), 1u);
    EXPECT_TRUE(engine.entities.empty());
  }
  EXPECT_EQ(engine.entities.size(), 1u);
}

TEST_F(ScriptFrameTest, LendingMovesEntityDataWithoutCopying) {
  for (int i = 0; i < 50; ++i) spawn("e" + std::to_string(i));
  // The address is the proof: it stays the same when the storage itself changes hands, and copied
  // records would lie elsewhere.
  const engine::EntityRecord* before = &engine.entities.records()[0];
  const engine::EntityRecord* during = nullptr;
  {
    WorldLoan loan(*host.state, engine);
    during = &lent_world(*host.state)->entities.records()[0];
  }
  EXPECT_EQ(before, during);
  EXPECT_EQ(before, &engine.entities.records()[0]);
}

// The error is reported on the lent world but looked up in the engine after the loan, so the event
// log and recent_errors must both come back with it.
TEST_F(ScriptFrameTest, EventsLoggedOnTheLentWorldReachTheEngine) {
  const uint64_t before = engine.event_log.newest_seq();
  {
    WorldLoan loan(*host.state, engine);
    lent_world(*host.state)->report_error("from a script function");
  }
  EXPECT_EQ(engine.event_log.newest_seq(), before + 1);
  ASSERT_FALSE(engine.recent_errors.empty());
  EXPECT_EQ(engine.recent_errors.back(), "from a script function");
}

}  // namespace
}  // namespace hv::play
