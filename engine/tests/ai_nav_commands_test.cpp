/*
 * Drives an in-memory engine with JSON commands, as a client would, and compares the reply texts
 * and the engine's own state. Definitions go straight into the engine and must be there before a
 * spawn or set names them. Commands act on entities at once, while walking, patrolling and the
 * event log need tick_world, so the tests alternate between commands and ticks. The last test
 * leaves commands aside and checks the list of known names that is gathered from the loaded
 * definitions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ai/ai_read.h"
#include "engine/core/ai_names.h"
#include "engine/tests/command_text.h"
#include "engine/core/engine.h"
#include "engine/core/world_tick.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// googletest builds a new fixture for each test, so entity ids, definitions and navigation data
// start afresh every time.
class AiNavCommands : public ::testing::Test {
 protected:
  // A fixed step makes tick counts readable as time: 300 ticks are 5 simulated seconds.
  AiNavCommands() { engine.seconds_per_tick = 1.0f / 60.0f; }

  // Gives the result as text, or the message behind "error: ", so that one string comparison
  // covers success and failure. The command must be valid JSON, because the parsed value is used
  // without a check.
  std::string run(std::string_view command) {
    json::Value reply = answer_command(engine, frame, *json::parse(command));
    if (reply.find("ok")->as_bool()) return json::to_text(*reply.find("result"));
    return "error: " + std::string(reply.find("error")->as_string());
  }
  // Only for commands that should succeed: an "error: ..." text is not JSON and could not be
  // parsed back.
  json::Value value(std::string_view command) { return *json::parse(run(command)); }
  // A failed assertion leaves only this helper, not the test, so the definition is then simply
  // absent. Defining a name again replaces the entry in the map; the name pass over stats, effects
  // and sounds is not run here.
  void define(const std::string& name, std::string_view text) {
    auto def = read_ai_defs("ai/" + name + ".json", text);
    ASSERT_TRUE(def) << def.error().message;
    engine.ai.defs[name] = std::make_shared<const AiDef>(std::move(*def));
  }
  // The slab is 1 high and centred at y -0.5, so its top lies at y 0, the height at which the
  // walkers are placed.
  void floor() { run(R"({"cmd":"spawn","mesh":"cube","body":"static","position":[0,-0.5,0],"scale":[60,1,60]})"); }

  Engine engine;
  FrameInfo frame;
};

TEST_F(AiNavCommands, SpawnAndSetApplyNavAndAiWithTheirChecks) {
  define("deer", R"({"start": "idle", "states": {"idle": {}}})");
  define("wolf", R"({"start": "idle", "states": {"idle": {}, "hunt": {"do": {"wander": {"radius": 3}}}}})");
  EXPECT_EQ(run(R"({"cmd":"spawn","ai":"guard"})"), "error: no AI guard; AIs: deer, wolf");
  EXPECT_EQ(run(R"({"cmd":"spawn","ai":{"def":"wolf","state":"fly"}})"),
            "error: AI wolf has no state fly; states: hunt, idle");
  // The wolf starts in idle, which does not move. The spawn is refused all the same because its
  // hunt state wanders, so the check has to look at the states it may reach later.
  EXPECT_EQ(run(R"({"cmd":"spawn","ai":"wolf"})"), "error: ai: wolf moves the entity, so it needs a nav field");
  // The three refused spawns must leave no half-made entity behind.
  EXPECT_EQ(engine.entities.size(), 0u);

  const json::Value wolf = value(R"({"cmd":"spawn","name":"w","ai":"wolf","nav":{"speed":2}})");
  ASSERT_TRUE(wolf.is_object()) << json::to_text(wolf);
  EXPECT_EQ(json::to_text(*wolf.find("ai")), R"({"def":"wolf","patrol":0,"state":"idle","time":0.0})");
  // Only speed was given; the rest are defaults. The radius is a float 0.4 written with the digits
  // of a double.
  EXPECT_EQ(json::to_text(*wolf.find("nav")), R"({"accel":12.0,"radius":0.4000000059604645,"speed":2.0,"turn":540.0})");
  const json::Value listed = value(R"({"cmd":"list"})");
  // Spawn, list and get must describe the entity alike, so a client can use any of the replies.
  EXPECT_EQ(json::to_text(*listed.find("entities")->items()[0].find("ai")), json::to_text(*wolf.find("ai")));
  EXPECT_EQ(run(R"({"cmd":"get","name":"w"})"), json::to_text(wolf));

  // set: an agent's body cannot become dynamic; a deer needs no navigation,
  // and an entity that already walks can take a moving AI.
  EXPECT_EQ(run(R"({"cmd":"set","name":"w","body":"dynamic"})"),
            "error: nav: an agent moves its transform, so its body must be none or kinematic, not dynamic");
  run(R"({"cmd":"spawn","name":"d"})");
  EXPECT_TRUE(run(R"({"cmd":"set","name":"d","ai":"deer"})").starts_with("{"));
  EXPECT_EQ(run(R"({"cmd":"set","name":"d","ai":"wolf"})"), "error: ai: wolf moves the entity, so it needs a nav field");
  EXPECT_TRUE(run(R"({"cmd":"set","name":"w","ai":{"def":"wolf","state":"hunt","time":3}})").starts_with("{"));
  // The wolf has id 1, as it was the first spawn that succeeded.
  EXPECT_EQ(engine.ai.states.at(1).state, "hunt");
  // The set gave a state together with 3 seconds already spent in it, so the entity counts as
  // being inside the state and no enter step is left to run.
  EXPECT_FALSE(engine.ai.states.at(1).enter_pending);

  // A spawned entity may follow itself by its own name.
  EXPECT_TRUE(run(R"({"cmd":"spawn","name":"self","nav":{"target":{"follow":"self"}}})").starts_with("{"));

  // Clearing removes what belongs to entities, but the two loaded definitions stay and can be used
  // by later spawns.
  run(R"({"cmd":"clear"})");
  EXPECT_TRUE(engine.ai.states.empty());
  EXPECT_TRUE(engine.nav.agents.empty());
  EXPECT_EQ(engine.ai.defs.size(), 2u);
}

TEST_F(AiNavCommands, TheAiCommandListsAndForcesStates) {
  define("deer", R"({"start": "idle", "states": {"idle": {}, "run": {}}})");
  EXPECT_EQ(run(R"({"cmd":"ai"})"), R"({"agents":[],"defs":["deer"],"rays_per_tick":32,"rays_used":0})");
  run(R"({"cmd":"spawn","name":"doe","ai":"deer"})");
  run(R"({"cmd":"spawn","name":"rock"})");
  // The refusals follow the order of the checks: first the type of set_state, then whether an
  // entity is given, then whether it has an AI, and last whether that AI knows the state.
  EXPECT_EQ(run(R"({"cmd":"ai","set_state":3})"), "error: set_state must be a state name");
  EXPECT_EQ(run(R"({"cmd":"ai","set_state":"run"})"), R"(error: give "id" or "name")");
  EXPECT_EQ(run(R"({"cmd":"ai","set_state":"run","name":"rock"})"), "error: the entity has no ai field");
  EXPECT_EQ(run(R"({"cmd":"ai","set_state":"fly","name":"doe"})"), "error: AI deer has no state fly; states: idle, run");
  const json::Value r = value(R"({"cmd":"ai","set_state":"run","name":"doe"})");
  const json::Value& agent = r.find("agents")->items()[0];
  EXPECT_EQ(agent.find("state")->as_string(), "run");
  EXPECT_EQ(json::to_text(*agent.find("last")), R"({"from":"idle","reason":"forced","to":"run"})");
  // The forced change is an AI event of this tick, so the log takes it.
  ASSERT_EQ(engine.tick_events.ai.size(), 1u);
  // The tick moves the pending event into the log that the events command reads, so it has to come
  // before the query. The count of 1 also shows that the tick adds no AI event of its own.
  tick_world(engine);
  const json::Value events = value(R"({"cmd":"events","kinds":"ai"})");
  EXPECT_EQ(events.find("events")->size(), 1u) << json::to_text(events);
}

TEST_F(AiNavCommands, TheWorldTickWalksAgentsOverStaticGround) {
  floor();
  const json::Value a = value(R"({"cmd":"spawn","name":"walker","nav":{"target":[6,0,2]},"position":[1,0,2]})");
  const EntityId id = a.find("id")->number().u;
  TickTimes times;
  // The walk is 5 units long. The loop ends on arrival or after 300 ticks, so an agent that gets
  // stuck fails the next check instead of hanging the test.
  for (int i = 0; i < 300 && engine.nav.agents.at(id).state == NavState::Moving; ++i) times = tick_world(engine);
  EXPECT_EQ(engine.nav.agents.at(id).state, NavState::Arrived);
  EXPECT_NEAR(engine.entities.get(id)->position.x, 6, 0.06);
  EXPECT_GE(times.nav_ms, 0.0f);
  EXPECT_GT(engine.nav.built, 0u);
  // After arrival the target is gone from the entity's nav field.
  EXPECT_EQ(run(R"({"cmd":"get","name":"walker"})").find("\"target\""), std::string::npos);

  // A static box spawned later drops the tiles under it in the next tick.
  const uint64_t stamp = engine.nav.change_stamp();
  run(R"({"cmd":"spawn","mesh":"cube","body":"static","position":[3,0.5,2]})");
  tick_world(engine);
  EXPECT_GT(engine.nav.change_stamp(), stamp);
  EXPECT_GT(engine.nav.dropped, 0u);
}

TEST_F(AiNavCommands, AnAiWalksItsPatrolThroughTheWorldTick) {
  floor();
  define("guard", R"({"start": "walk", "states": {"walk": {"do": {"patrol": {"points": [[2, 0, 2], [8, 0, 2]]}}}}})");
  const json::Value g = value(R"({"cmd":"spawn","name":"g","ai":"guard","nav":{},"position":[2,0,2]})");
  const EntityId id = g.find("id")->number().u;
  bool reached = false;
  // The guard starts on its first point and has 6 units to go to the second. The loop stops at the
  // first tick near x 8, because the patrol goes on and would lead it away again.
  for (int i = 0; i < 600 && !reached; ++i) {
    tick_world(engine);
    reached = engine.entities.get(id)->position.x > 7.9f;
  }
  EXPECT_TRUE(reached);
  const json::Value listing = value(R"({"cmd":"ai"})");
  // The ai listing gives nav as a plain string, unlike the object in an entity's own nav field.
  EXPECT_TRUE(listing.find("agents")->items()[0].find("nav")->is_string()) << json::to_text(listing);
}

TEST_F(AiNavCommands, TheNamePassSeesWhatTheOtherLoadersLeft) {
  std::map<std::string, StatDef> stats;
  stats["stamina"] = StatDef{};
  // The last member is the upper bound. It is what makes hp map to true below, while stamina,
  // without one, maps to false.
  stats["hp"] = StatDef{10, std::nullopt, Bound{100.0f}};
  std::map<std::string, EffectDef> effects;
  effects["poison"] = EffectDef{};
  engine.effects.replace_definitions(stats, effects);
  // Added as smoke, then dust; the names must come back sorted, as error messages list them in
  // that order.
  engine.particles.defs["smoke"] = std::make_shared<const EmitterDef>();
  engine.particles.defs["dust"] = std::make_shared<const EmitterDef>();
  const AiKnownNames known = ai_known_names(engine);
  EXPECT_EQ(known.stats, (std::map<std::string, bool>{{"hp", true}, {"stamina", false}}));
  EXPECT_EQ(known.effects, std::vector<std::string>{"poison"});
  EXPECT_EQ(known.emitters, (std::vector<std::string>{"dust", "smoke"}));
  EXPECT_TRUE(known.sounds.empty());
}

}  // namespace
}  // namespace hv::engine
