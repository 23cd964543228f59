/*
 * Runs animation graphs through world ticks and checks what the instances do: how phase advances,
 * when markers fire, which transition is taken, how fades weigh two states, and what happens when
 * a graph or model changes under a running instance. Most tests spawn an entity with an anim
 * block, tick the world, then read the instance back from the engine's store. Expected numbers
 * follow from 60 ticks a second and the clip lengths of the shared test model. The later tests
 * cover refused blocks and writing an instance out as a block that restores it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/desc/block_read.h"
#include "engine/anim/anim_components.h"
#include "engine/desc/component_forms.h"
#include "engine/core/world_tick.h"
#include "engine/tests/anim_fixture.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using testing::AnimWorld;

// idle 2 s, walk 1 s, run 3 s, short 0.5 s; the blend runs walk at 0,
// idle at 1.5 and run at 5.
constexpr std::string_view kHero = R"({
  "start": "idle",
  "params": {"speed": {"type": "float"}, "jump": {"type": "trigger"}, "armed": {"type": "bool"}},
  "states": {
    "idle": {"clip": "idle"},
    "move": {"blend": {"param": "speed", "clips": [{"clip": "walk", "at": 0}, {"clip": "idle", "at": 1.5},
                                                   {"clip": "run", "at": 5}]}},
    "hop": {"clip": "short", "loop": false},
    "spin": {"clip": "walk", "speed": 300},
    "mix": {"blend": {"param": "speed", "clips": [{"clip": "walk", "at": 0}, {"clip": "run", "at": 1}]}}
  },
  "transitions": [
    {"from": "idle", "to": "hop", "when": [{"trigger": "jump"}, {"is": {"param": "armed", "value": true}}]},
    {"from": "idle", "to": "move", "when": [{"compare": {"param": "speed", "op": ">", "value": 0.5}}], "fade": 0.2},
    {"from": "hop", "to": "idle", "when": [{"finished": true}]},
    {"from": "any", "to": "idle", "when": [{"compare": {"param": "speed", "op": "<", "value": -5}}]}
  ],
  "events": [{"clip": "walk", "at": 0.5, "name": "step"}]
})";

class AnimGraph : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can take the "hero" graph
  // for granted.
  void SetUp() override { ASSERT_TRUE(w.graph("hero", kHero)) << w.last_error; }

  // The argument is raw JSON, so a plain graph name needs its own quotes, as in R"("hero")".
  // EXPECT is used because ASSERT works only in functions that return void.
  EntityId spawn(std::string_view anim) {
    const EntityId id = w.spawn(R"({"mesh":"knight_model","anim":)" + std::string(anim) + "}");
    EXPECT_NE(id, 0u) << w.last_error;
    return id;
  }
  // at() throws for an entity without an instance, which fails the test instead of quietly
  // creating an empty one.
  AnimInstance& in(EntityId id) { return w.engine.anim.instances.at(id); }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) tick_world(w.engine);
  }
  void set(EntityId id, const std::string& param, json::Value v) { ASSERT_TRUE(set_anim_param(in(id), param, v)); }
  // Holds the events of the latest tick, so a test that counts over time has to add them up after
  // each tick.
  std::vector<AnimEvent> events() { return w.engine.tick_events.anim; }

  AnimWorld w;
};

TEST_F(AnimGraph, BlendWeightsFollowTheParameterBetweenNeighbours) {
  const AnimStateDef& move = w.engine.anim.graphs.at("hero")->states.at("move");
  struct Case {
    float x;
    std::vector<float> weights;
  };
  // At 3 the parameter lies between idle at 1.5 and run at 5: run gets (3 - 1.5) / 3.5 = 3/7 and
  // idle the other 4/7. Values beyond either end give the end clip full weight, and a value
  // exactly on a clip gives that clip alone.
  const Case cases[] = {{3, {0, 4.0f / 7, 3.0f / 7}}, {-1, {1, 0, 0}}, {9, {0, 0, 1}}, {1.5f, {0, 1, 0}}, {0, {1, 0, 0}}};
  for (const Case& c : cases) {
    ParamMap params{{"speed", ParamValue{ParamKind::Float, false, c.x}}};
    std::vector<float> got;
    blend_weights(move, params, got);
    ASSERT_EQ(got.size(), c.weights.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.weights[i], 1e-6) << c.x << " " << i;
  }
  // A missing parameter counts as 0.
  std::vector<float> got;
  blend_weights(move, {}, got);
  EXPECT_EQ(got, (std::vector<float>{1, 0, 0}));
}

// Phase counts whole passes of the clip, not seconds, so a tick adds its time divided by the
// current length.
TEST_F(AnimGraph, PhaseAdvancesByTheWeightedClipLength) {
  const EntityId idle = spawn(R"("hero")");
  const EntityId mix = spawn(R"({"def":"hero","state":"mix","params":{"speed":0.5}})");
  tick();
  EXPECT_NEAR(in(idle).phase, 1.0 / 120, 1e-7);  // a 2 s clip
  // The lengths are averaged, not the rates: 0.5 * 1 + 0.5 * 3 = 2 s, so a tick adds 1/120.
  // Averaging the rates 1 and 1/3 would give 1/90 instead.
  EXPECT_NEAR(in(mix).phase, (1.0 / 60) / 2, 1e-7);  // 1 s and 3 s at equal weights
}

TEST_F(AnimGraph, ANonLoopingHalfSecondClipFinishesOnTick30) {
  const EntityId id = spawn(R"({"def":"hero","state":"hop"})");
  // Half a second is 30 ticks, so after 29 the phase is about 29/30 and the clip has not finished.
  tick(29);
  EXPECT_EQ(in(id).state, "hop");
  EXPECT_LT(in(id).phase, 1.0);
  tick();
  EXPECT_EQ(in(id).state, "idle");
  // The new state is entered on the tick that ends the clip and starts at 0, without being
  // advanced in that same tick.
  EXPECT_EQ(in(id).phase, 0.0);
}

TEST_F(AnimGraph, MarkersFireOncePerCrossingAndAtMost256Times) {
  const EntityId id = spawn(R"({"def":"hero","state":"spin"})");
  tick();
  // At speed 300 a 1 s clip makes 300 / 60 = 5 passes in a tick, and each crosses the marker at
  // 0.5 once.
  ASSERT_EQ(events().size(), 5u);
  EXPECT_EQ(events()[0], (AnimEvent{id, "step", "walk"}));
  // 60000 / 60 is 1000 passes in one tick, far above the limit of 256.
  ASSERT_TRUE(w.graph("fast", R"({"start":"s","states":{"s":{"clip":"walk","speed":60000}},
                                  "events":[{"clip":"walk","at":0.5,"name":"step"}]})"));
  const EntityId fast = spawn(R"("fast")");
  tick();
  std::size_t count = 0;
  // The first entity is still spinning and adds 5 events to this tick, so the count has to pick
  // out the new one.
  for (const AnimEvent& e : events()) count += e.entity == fast;
  EXPECT_EQ(count, 256u);
  // The events reached the log too.
  EXPECT_GE(w.engine.event_log.ring.size(), 5u + 5u + 256u);
}

TEST_F(AnimGraph, AMarkerAtTheStartFiresOnTheFirstAdvanceAndOncePerLoop) {
  ASSERT_TRUE(w.graph("steps", R"({"start":"s","states":{"s":{"clip":"walk"}},
                                   "events":[{"clip":"walk","at":0,"name":"down"}]})"));
  spawn(R"("steps")");
  int fired = 0;
  // A hundred ticks are about 1.67 s, past the first wrap of the 1 s clip and short of the second.
  for (int i = 0; i < 100; ++i) {
    tick();
    fired += static_cast<int>(events().size());
  }
  EXPECT_EQ(fired, 2);  // the start, then the wrap after one second
}

TEST_F(AnimGraph, ATriggerIsConsumedOnlyByTheTransitionThatFires) {
  const EntityId id = spawn(R"("hero")");
  // Firing raises a flag in the instance's parameters. The flag stays up over later ticks until a
  // transition uses it.
  ASSERT_TRUE(fire_anim_trigger(w.engine.anim, id, "jump"));
  tick(3);
  EXPECT_EQ(in(id).state, "idle");
  EXPECT_TRUE(in(id).params.at("jump").flag);  // the transition failed on `armed`
  set(id, "armed", json::Value(true));
  tick();
  EXPECT_EQ(in(id).state, "hop");
  // With `armed` set both conditions hold, and taking the transition is what lowers the flag.
  EXPECT_FALSE(in(id).params.at("jump").flag);
}

TEST_F(AnimGraph, TheFirstHoldingTransitionWinsAndAnyNeverLeadsIntoTheCurrentState) {
  // None of these transitions has a condition, so they hold on each tick and their order alone
  // decides which one is taken.
  ASSERT_TRUE(w.graph("order", R"({"start":"a","states":{"a":{"clip":"idle"},"b":{"clip":"idle"},"c":{"clip":"idle"}},
      "transitions":[{"from":"a","to":"b"},{"from":"a","to":"c"},{"from":"b","to":"c"},{"from":"any","to":"c"}]})"));
  const EntityId id = spawn(R"("order")");
  tick();
  // One tick takes one transition. Otherwise the instance would already have gone on from b to c.
  EXPECT_EQ(in(id).state, "b");
  tick();
  EXPECT_EQ(in(id).state, "c");
  tick(3);
  EXPECT_EQ(in(id).state, "c");
  // Three ticks of a 2 s clip give 3/120. A restart through "any" would have put the phase back to
  // 0.
  EXPECT_NEAR(in(id).phase, 3.0 / 120, 1e-7);  // never restarted by "any"
}

TEST_F(AnimGraph, AFadeWeighsBothStatesUntilItEnds) {
  // A speed of 1.5 is above the 0.5 that leaves idle, so the first tick starts the fade. It also
  // gives move's idle clip the full blend weight, which keeps the weights below simple.
  const EntityId id = spawn(R"({"def":"hero","params":{"speed":1.5}})");
  tick();
  ASSERT_EQ(in(id).state, "move");
  ASSERT_TRUE(in(id).fade);
  EXPECT_FLOAT_EQ(in(id).fade->total, 0.2f);
  tick(6);  // 0.1 s into the fade
  std::vector<PoseClip> pose = instance_pose(in(id));
  // Move has three clips, but those with no weight are left out, so one clip from each state
  // remains.
  ASSERT_EQ(pose.size(), 2u);
  EXPECT_NEAR(pose[0].weight, 0.5, 1e-5);  // move's idle clip
  EXPECT_NEAR(pose[1].weight, 0.5, 1e-5);  // the fading idle state
  // The fade has 6 ticks left, and the seventh is there so that rounding cannot leave a sliver of
  // it.
  tick(7);
  EXPECT_FALSE(in(id).fade);
  EXPECT_EQ(instance_pose(in(id)).size(), 1u);
  // The pose reached the entity's playback entry as its layers.
  EXPECT_EQ(w.engine.playback.entries.at(id).layers, instance_pose(in(id)));
}

TEST_F(AnimGraph, AReloadedGraphMissingAClipKeepsTheOldOneWithOneMessage) {
  const EntityId id = spawn(R"("hero")");
  // A copy of the shared pointer keeps the old graph alive, so a new graph cannot land at its
  // address and make the comparisons below pass or fail by accident.
  const auto old_graph = in(id).graph;
  // The text loads because a graph file knows nothing of models. The missing clip is found when
  // the running instance tries to take up the new graph.
  ASSERT_TRUE(w.graph("hero", R"({"start":"idle","states":{"idle":{"clip":"fly"}}})"));
  tick(3);
  EXPECT_EQ(in(id).graph, old_graph);
  EXPECT_GT(in(id).phase, 0.0);  // it still runs
  const std::string text = "anim: entity " + std::to_string(id) +
                           R"( keeps its old graph "hero": graph "hero" uses clip "fly", which model "knight_model" )"
                           R"(does not have; clips: idle, walk, run, short, frozen)";
  // Three ticks have run with the bad graph in the table, yet the error is reported once.
  EXPECT_EQ(w.engine.recent_errors, std::vector<std::string>{text});
  // Fixing the file rebinds it.
  ASSERT_TRUE(w.graph("hero", R"({"start":"idle","states":{"idle":{"clip":"run"}}})"));
  tick();
  EXPECT_NE(in(id).graph, old_graph);
  // Still the one earlier message, since a rebind that works reports nothing.
  EXPECT_EQ(w.engine.recent_errors.size(), 1u);
}

TEST_F(AnimGraph, ParametersSurviveARebindByNameAndKind) {
  const EntityId id = spawn(R"({"def":"hero","state":"move","params":{"speed":0.25,"armed":true}})");
  ASSERT_TRUE(w.graph("hero", R"({"start":"idle","params":{"speed":{"type":"float","default":9},
      "armed":{"type":"float","default":7},"fresh":{"type":"bool","default":true}},
      "states":{"idle":{"clip":"idle"}}})"));
  // The table entry has changed, but the instance takes up the new graph during the tick.
  tick();
  // The same name and kind, so 0.25 is kept over the new default of 9.
  EXPECT_FLOAT_EQ(in(id).params.at("speed").number, 0.25f);
  // `armed` turned from a bool into a float, so its old value has no meaning and the default 7 is
  // used.
  EXPECT_EQ(in(id).params.at("armed"), (ParamValue{ParamKind::Float, false, 7}));
  EXPECT_TRUE(in(id).params.at("fresh").flag);
  EXPECT_FALSE(in(id).params.contains("jump"));
  // The state it was in is gone: the start state from its beginning.
  EXPECT_EQ(in(id).state, "idle");
}

TEST_F(AnimGraph, AnInstanceWhoseModelLeftTheTableWaitsUntouched) {
  const EntityId id = spawn(R"("hero")");
  tick(2);
  const double phase = in(id).phase;
  ASSERT_TRUE(w.engine.playback.entries.at(id).mesh_slot);
  // Read while the entry exists, because the ticks after the model is gone remove it.
  const uint32_t slot = *w.engine.playback.entries.at(id).mesh_slot;
  w.engine.playback.models.erase("knight_model");
  tick(3);
  EXPECT_EQ(in(id).phase, phase);
  EXPECT_FALSE(w.engine.playback.entries.contains(id));
  // The slot goes back to the free list along with the entry, so it is not lost while the instance
  // waits.
  EXPECT_EQ(w.engine.playback.free_slots, std::vector<uint32_t>{slot});
  // Posing an entry whose model is gone leaves it as it is.
  ModelAnimation entry;
  entry.model = "knight_model";
  entry.playing = true;
  entry.time = 0.5f;
  w.engine.playback.entries.emplace(id, entry);
  EXPECT_TRUE(pose_models(w.engine.playback, 0.1f).empty());
  // The entry is marked as playing, so with its model present 0.1 s would have moved the time on
  // from 0.5.
  EXPECT_EQ(w.engine.playback.entries.at(id).time, 0.5f);
  EXPECT_TRUE(w.engine.playback.entries.at(id).dirty);
}

TEST_F(AnimGraph, ComponentRefusals) {
  struct Case {
    const char* spawn;
    std::string error;
  };
  // Both graphs load without complaint, and their faults appear only against a model: "frozen" has
  // length 0, and the marker at 2 s lies past the end of the 1 s walk clip.
  ASSERT_TRUE(w.graph("nolen", R"({"start":"s","states":{"s":{"clip":"frozen"}}})"));
  ASSERT_TRUE(w.graph("late", R"({"start":"s","states":{"s":{"clip":"walk"}},"events":[{"clip":"walk","at":2,"name":"x"}]})"));
  const Case cases[] = {
      {R"({"anim":"hero"})",
       R"(anim: the entity's mesh "cube" is not a glTF model with animations; only those can run an animation graph)"},
      {R"({"mesh":"knight_model","anim":"villain"})", R"(no animation graph "villain"; graphs: hero, late, nolen)"},
      {R"({"mesh":"knight_model","anim":{"def":"hero","state":"fly"}})",
       R"(graph "hero" has no state "fly"; states: hop, idle, mix, move, spin)"},
      {R"({"mesh":"knight_model","anim":{"def":"hero","phase":-0.5}})", "anim.phase must be 0 or more"},
      {R"({"mesh":"knight_model","anim":{"def":"hero","fade":{"from":"idle","phase":0,"total":0,"left":0}}})",
       "anim.fade needs total above 0"},
      {R"({"mesh":"knight_model","anim":{"def":"hero","params":{"speed":1e39}}})",
       R"(parameter "speed" of graph "hero" is a float: give a finite number that fits in 32 bits, got 1e39)"},
      {R"({"mesh":"knight_model","anim":{"def":"hero","params":{"armed":1}}})",
       R"(parameter "armed" of graph "hero" is a bool: give true or false, got 1)"},
      {R"({"mesh":"knight_model","anim":{"def":"hero","params":{"nope":1}}})",
       R"(graph "hero" has no parameter "nope"; parameters: armed, jump, speed)"},
      {R"({"mesh":"knight_model","anim":"nolen"})", R"(clip "frozen" of model "knight_model" has no length)"},
      {R"({"mesh":"knight_model","anim":"late"})", R"(event "x" is at 2 s, but clip "walk" is 1 s long)"},
  };
  for (const Case& c : cases) {
    // Calls the world's spawn directly, because the fixture's own helper expects success.
    EXPECT_EQ(w.spawn(c.spawn), 0u) << c.spawn;
    EXPECT_EQ(w.last_error, c.error) << c.spawn;
    // A refused anim block must not leave a half-made entity behind.
    EXPECT_EQ(w.engine.entities.size(), 0u);
  }
  w.engine.anim.graphs.clear();
  EXPECT_EQ(w.spawn(R"({"mesh":"knight_model","anim":"hero"})"), 0u);
  EXPECT_EQ(w.last_error, R"(no animation graph "hero"; there are no graphs)");
}

// A trigger may be written like a bool, here with false, but firing a parameter of another kind is
// refused.
TEST_F(AnimGraph, TriggersAndStateNames) {
  const EntityId id = spawn(R"("hero")");
  set(id, "jump", json::Value(false));
  EXPECT_EQ(fire_anim_trigger(w.engine.anim, id, "armed").error().message,
            R"(parameter "armed" of graph "hero" is not a trigger)");
  EXPECT_EQ(fire_anim_trigger(w.engine.anim, id, "nope").error().message,
            R"(graph "hero" has no parameter "nope"; parameters: armed, jump, speed)");
  EXPECT_EQ(fire_anim_trigger(w.engine.anim, 999, "jump").error().message, "the entity has no anim field");
  ASSERT_TRUE(w.engine.anim.instances.contains(id));
  EXPECT_EQ(w.engine.anim.instances.at(id).state, "idle");
  // The failed call for 999 must not create an instance as a side effect.
  EXPECT_FALSE(w.engine.anim.instances.contains(999));
}

TEST_F(AnimGraph, TheAnimBlockOfAnInstanceRestoresIt) {
  const EntityId id = spawn(R"({"def":"hero","params":{"speed":1.5,"armed":true}})");
  // The first tick starts the 0.2 s fade and two more use about 0.03 s of it, so the block is
  // taken in the middle of a fade.
  tick(3);
  ASSERT_TRUE(in(id).fade);
  const json::Value block = anim_field_to_value(anim_block_of(in(id)));
  EXPECT_EQ(json::to_text(*block.find("params")), R"({"armed":true,"jump":false,"speed":1.5})");
  // The block goes through JSON text on its way to the copy, as it would when saved. No tick runs
  // in between, so the two instances can be compared directly.
  const EntityId copy = w.spawn(R"({"mesh":"knight_model","anim":)" + json::to_text(block) + "}");
  ASSERT_NE(copy, 0u) << w.last_error;
  EXPECT_EQ(in(copy).state, in(id).state);
  EXPECT_NEAR(in(copy).phase, in(id).phase, 1e-6);
  ASSERT_TRUE(in(copy).fade);
  EXPECT_EQ(in(copy).fade->from, "idle");
  EXPECT_FLOAT_EQ(in(copy).fade->left, in(id).fade->left);
  EXPECT_EQ(in(copy).params, in(id).params);

  // A fade or phase that is not a number cannot be written back: the block
  // leaves it out and keeps the rest, so the graph is not lost with it.
  in(id).fade->left = std::numeric_limits<float>::infinity();
  in(id).phase = std::numeric_limits<double>::quiet_NaN();
  const AnimFull kept = anim_block_of(in(id));
  EXPECT_FALSE(kept.fade);
  EXPECT_FALSE(kept.phase);
  EXPECT_EQ(kept.state, in(id).state);
  EXPECT_EQ(json::to_text(*anim_field_to_value(kept).find("params")), R"({"armed":true,"jump":false,"speed":1.5})");
  Result<std::optional<AnimField>> read = read_block<AnimField>(anim_field_to_value(kept));
  // The outer result tells whether reading worked and the inner optional whether there was a
  // block, so both are checked before the double dereference below.
  ASSERT_TRUE(read && *read);
  // An anim field may also be a bare graph name, so the full block is wrapped in AnimField before
  // comparing.
  EXPECT_EQ(**read, AnimField(kept));
}

}  // namespace
}  // namespace hv::engine
