/*
 * Sends JSON commands to a live engine and compares the reply text, then reads the engine's stores
 * to see what the command changed. The fixture loads one animation graph and one motion clip, and
 * its result() helper folds success and failure into a single string that a test can compare
 * directly. Spawns come first in each test because later commands refer to entities by name or by
 * id, and ids count up from 1 in spawn order. Ticks are run where a test needs animation time to
 * have passed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/anim/anim_state.h"
#include "engine/anim/model_playback.h"
#include "engine/anim/motion.h"
#include "engine/anim/motion_def.h"
#include "engine/tests/command_text.h"
#include "engine/core/world_tick.h"
#include "engine/tests/anim_fixture.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

class AnimComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(w.graph("hero", R"({"start":"idle","params":{"speed":{"type":"float"}},
        "states":{"idle":{"clip":"idle"},"run":{"clip":"run"}}})"));
    // The clip climbs 1 unit in 2 seconds, so the height at a given time is half that time: 0.5 s
    // gives y = 0.25.
    Result<MotionDef> bob = parse_motion_def("bob.json", R"({"channels":[{"path":"position","keys":[[0,[0,0,0]],[2,[0,1,0]]]}]})");
    ASSERT_TRUE(bob);
    // Stored straight into the clip table, so commands can name it "bob" without a file being
    // loaded.
    w.engine.motion.clips["bob"] = std::make_shared<const MotionDef>(*bob);
  }
  json::Value run(std::string_view command) { return answer_command(w.engine, frame, *json::parse(command)); }
  std::string result(std::string_view command) {
    // A refusal comes back with an "error: " prefix. A successful object therefore starts with
    // "{", which is what the substr(0, 1) checks rely on.
    json::Value reply = run(command);
    if (!reply.find("ok")->as_bool()) return "error: " + std::string(reply.find("error")->as_string());
    return json::to_text(*reply.find("result"));
  }

  testing::AnimWorld w;
  FrameInfo frame;
};

TEST_F(AnimComponents, SpawnAppliesTheBlocksAndGetAndListShowThem) {
  // The knight must be spawned before the squire, because an attach block has to name an entity
  // that already exists.
  ASSERT_EQ(result(R"({"cmd":"spawn","name":"knight","mesh":"knight_model"})").substr(0, 1), "{");
  const json::Value spawned = *json::parse(result(R"({"cmd":"spawn","name":"squire","mesh":"knight_model",
      "anim":{"def":"hero","state":"run","params":{"speed":2}},
      "attach":{"to":"knight","offset":[1,0,0]},"motion":{"clip":"bob","speed":2,"time":0.5}})"));
  ASSERT_TRUE(spawned.is_object()) << json::to_text(spawned);
  EXPECT_EQ(json::to_text(*spawned.find("anim")),
            R"({"def":"hero","params":{"speed":2.0},"phase":0.0,"state":"run"})");
  EXPECT_EQ(json::to_text(*spawned.find("attach")), R"({"offset":[1.0,0.0,0.0],"to":"knight"})");
  EXPECT_EQ(json::to_text(*spawned.find("motion")), R"({"clip":"bob","speed":2.0,"time":0.5})");
  // No tick has run yet. The start time 0.5 is used as given and is not scaled by the speed of 2.
  EXPECT_EQ(w.engine.entities.get(2)->position.y, 0.25f);  // placed by the clip at once

  const std::string got = result(R"({"cmd":"get","id":2})");
  EXPECT_EQ(got, json::to_text(spawned));
  const json::Value list = *json::parse(result(R"({"cmd":"list","name":"squire"})"));
  EXPECT_EQ(json::to_text(list.find("entities")->items()[0]), got);
  // An entity without them gets none of the keys.
  const json::Value plain = *json::parse(result(R"({"cmd":"get","id":1})"));
  EXPECT_FALSE(plain.contains("anim") || plain.contains("attach") || plain.contains("motion"));
}

TEST_F(AnimComponents, SetChangesOnlyTheBlocksItGives) {
  result(R"({"cmd":"spawn","name":"knight","mesh":"knight_model"})");
  result(R"({"cmd":"spawn","name":"squire","mesh":"knight_model","anim":"hero","attach":{"to":"knight"},"motion":"bob"})");
  // Ten ticks move the phase and the clip time away from 0, so a set that wrongly restarted either
  // would show up below.
  for (int i = 0; i < 10; ++i) tick_world(w.engine);
  const double phase = w.engine.anim.instances.at(2).phase;
  const float time = w.engine.motion.runners.at(2).time;
  ASSERT_EQ(result(R"({"cmd":"set","id":2,"color":"#ff0000"})").substr(0, 1), "{");
  EXPECT_EQ(w.engine.anim.instances.at(2).phase, phase);
  EXPECT_EQ(w.engine.motion.runners.at(2).time, time);
  EXPECT_TRUE(w.engine.anim.attachments.contains(2));
  // A given block replaces its component.
  ASSERT_EQ(result(R"({"cmd":"set","id":2,"anim":{"def":"hero","state":"run"},"motion":{"clip":"bob","time":1}})")
                .substr(0, 1),
            "{");
  EXPECT_EQ(w.engine.anim.instances.at(2).state, "run");
  // The block gave no phase, so the new instance starts at 0 and does not inherit the old one's
  // progress.
  EXPECT_EQ(w.engine.anim.instances.at(2).phase, 0.0);
  EXPECT_EQ(w.engine.motion.runners.at(2).time, 1.0f);
  // The anim block is checked against the mesh the same command sets.
  EXPECT_EQ(result(R"({"cmd":"set","id":2,"mesh":"sphere","anim":"hero"})"),
            R"(error: anim: the entity's mesh "sphere" is not a glTF model with animations; only those can run an animation graph)");
  // The entity's current mesh could run the graph, so the refusal must come from the new mesh, and
  // a refused set leaves the old mesh in place.
  EXPECT_EQ(w.engine.entities.get(2)->mesh, w.mesh_id);
}

TEST_F(AnimComponents, ChecksRunInOrderAndChangeNothing) {
  result(R"({"cmd":"spawn","name":"knight","mesh":"knight_model"})");
  struct Case {
    const char* command;
    const char* error;
  };
  // The first command has three bad blocks and reports the anim one. The second drops that block
  // and reports attach, and the third is left with motion, which together show the order anim,
  // attach, motion.
  const Case cases[] = {
      {R"({"cmd":"spawn","mesh":"knight_model","anim":"villain","attach":{"to":"nobody"},"motion":"fly"})",
       R"(no animation graph "villain"; graphs: hero)"},
      {R"({"cmd":"spawn","attach":{"to":"nobody"},"motion":"fly"})",
       "attach: no entity named nobody (it must be spawned before the entity that attaches to it)"},
      {R"({"cmd":"spawn","motion":"fly"})", R"(no motion clip "fly"; clips: bob)"},
      {R"({"cmd":"spawn","motion":{"clip":"bob","speed":1,"time":-1}})", "motion.time must be 0 or more"},
      {R"({"cmd":"set","id":1,"attach":{"to":"knight"}})", "attach: an entity cannot wear itself"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result(c.command), std::string("error: ") + c.error) << c.command;
    // The one entity is the knight. The cases share a world, so anything a refused command left
    // behind would also fail the cases after it.
    EXPECT_EQ(w.engine.entities.size(), 1u);
    EXPECT_TRUE(w.engine.anim.instances.empty() && w.engine.anim.attachments.empty() &&
                w.engine.motion.runners.empty());
  }
}

TEST_F(AnimComponents, ClearEmptiesTheStoresAndKeepsTheDefinitions) {
  result(R"({"cmd":"spawn","name":"knight","mesh":"knight_model","anim":"hero","motion":"bob"})");
  result(R"({"cmd":"spawn","attach":{"to":"knight"}})");
  tick_world(w.engine);
  ASSERT_TRUE(w.engine.playback.entries.at(1).mesh_slot);
  // Read before the clear, which removes the entry that holds the slot number.
  const uint32_t slot = *w.engine.playback.entries.at(1).mesh_slot;
  result(R"({"cmd":"clear"})");
  EXPECT_TRUE(w.engine.anim.instances.empty());
  EXPECT_TRUE(w.engine.anim.attachments.empty());
  EXPECT_TRUE(w.engine.motion.runners.empty());
  EXPECT_TRUE(w.engine.playback.entries.empty());
  // Just the knight had an animated model, so exactly one slot comes back for reuse.
  EXPECT_EQ(w.engine.playback.free_slots, std::vector<uint32_t>{slot});
  // Graphs and clips are shared definitions and do not belong to an entity, so clearing the
  // entities must leave them loaded.
  EXPECT_EQ(w.engine.anim.graphs.size(), 1u);
  EXPECT_EQ(w.engine.motion.clips.size(), 1u);
  EXPECT_EQ(result(R"({"cmd":"materials"})").find(R"("animated_models":[{"animations":["idle","walk","run","short","frozen"],"name":"knight_model"}])") !=
                std::string::npos,
            true);
}

}  // namespace
}  // namespace hv::engine
