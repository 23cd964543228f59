/*
 * Sends spawn and set commands as JSON to an Engine and checks both the answer and the entity
 * records left behind. The fixture turns each reply into one string, the result's JSON or the
 * error text, and the answer to a get command is the measure for what spawn and set reply. Refusal
 * tests compare the world before and after, because a refused command must not leave a part of its
 * changes. Two tests go beneath the commands: one gives insert_with_components its own apply
 * function to force a late failure, the other calls validate_nav directly. Command texts name
 * entities by number, so the order of spawns within a test matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/terrain/terrain.h"
#include "engine/tests/command_text.h"
#include "engine/commands/spawn_set.h"
#include "engine/core/engine.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with no entities and its
// first spawn gets id 1.
class SpawnSet : public ::testing::Test {
 protected:
  // A refusal becomes "error: " plus the message, while an entity answer starts with "{", so tests
  // can tell the two apart by the first characters. The command has to be valid JSON, because the
  // parse result is used without a check.
  std::string run(std::string_view command) {
    json::Value reply = answer_command(engine, frame, *json::parse(command));
    if (reply.find("ok")->as_bool()) return json::to_text(*reply.find("result"));
    return "error: " + std::string(reply.find("error")->as_string());
  }
  // The entity must exist: an "error: " text is not JSON and could not be parsed here.
  json::Value get(EntityId id) { return *json::parse(run(R"({"cmd":"get","id":)" + std::to_string(id) + "}")); }

  Engine engine;
  FrameInfo frame;
};

TEST_F(SpawnSet, SpawnWithOnlyCmdMakesADefaultEntity) {
  json::Value r = *json::parse(run(R"({"cmd":"spawn"})"));
  ASSERT_TRUE(r.is_object()) << json::to_text(r);
  EXPECT_EQ(r.find("id")->number().u, 1u);
  EXPECT_EQ(engine.entities.size(), 1u);
  EXPECT_EQ(engine.entities.name(1), "");
  // Both sides went through the same parse and are written out again, so equal texts mean equal
  // content in the same order.
  EXPECT_EQ(json::to_text(r), json::to_text(get(1)));
}

TEST_F(SpawnSet, SpawnReadsTheDescriptionAndAnswersLikeGet) {
  json::Value r = *json::parse(run(R"({"cmd":"spawn","name":"crate","mesh":"sphere","position":[1,2,3],"tag":4})"));
  // Stops the test here if the spawn was refused, since the lines below read through the id.
  ASSERT_TRUE(r.find("id")) << json::to_text(r);
  const EntityRecord* rec = engine.entities.get(r.find("id")->number().u);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->position, (Vec3{1, 2, 3}));
  EXPECT_EQ(rec->tag, 4u);
  // The record holds what the name resolves to, so the expected value is looked up and not written
  // as a number.
  EXPECT_EQ(rec->mesh, *engine.asset_names.find_mesh("sphere"));
  EXPECT_EQ(r.find("name")->as_string(), "crate");
  // Two entities may share a name.
  EXPECT_TRUE(run(R"({"cmd":"spawn","name":"crate"})").starts_with("{"));
  EXPECT_EQ(engine.entities.size(), 2u);
}

TEST_F(SpawnSet, SpawnRefusalsLeaveTheWorldAlone) {
  struct Case {
    std::string_view command;
    std::string error;
  };
  // Where a command has two nav faults the first check answers: speed 300 with radius 20 reports
  // only the speed. A follow distance of -0.001 is refused for its range before anyone looks for
  // the entity "ghost".
  const Case cases[] = {
      {R"({"cmd":"spawn","mesh":"teapot"})", ""},  // the record builder's message
      {R"({"cmd":"spawn","colr":"#fff"})", "; did you mean `color`?"},
      {R"({"cmd":"spawn","nav":{},"body":"dynamic"})",
       "error: nav: an agent moves its transform, so its body must be none or kinematic, not dynamic"},
      {R"({"cmd":"spawn","nav":{"speed":300,"radius":20}})", "error: nav.speed must be more than 0 and at most 200"},
      {R"({"cmd":"spawn","nav":{"radius":20}})", "error: nav.radius must be 0 to 10"},
      {R"({"cmd":"spawn","nav":{"target":{"follow":"ghost","distance":-0.001}}})",
       "error: nav.target distance must be 0 or more"},
      {R"({"cmd":"spawn","nav":{"target":{"follow":"ghost"}}})", R"(error: nav.target: no entity named "ghost")"},
      {R"({"cmd":"spawn","ground":true})",
       "error: ground: true needs Terra terrain in the scene; give position y in meters instead"},
      {R"({"cmd":"spawn","ai":"guard"})", "error: no AI guard; there are no AIs"},
      {R"({"cmd":"spawn","stats":{"hp":3}})", "error: no stat hp; there are no stats"},
      {R"({"cmd":"spawn","motion":"walk"})", R"(error: no motion clip "walk"; there are no clips)"},
  };
  // All cases share one engine, so an entity left by any refusal would show in the size check of
  // that very case.
  for (const Case& c : cases) {
    std::string got = run(c.command);
    EXPECT_TRUE(got.starts_with("error: ")) << c.command << " -> " << got;
    if (!c.error.empty()) {
      // Matching the end lets the misspelled field case give only its hint and leave out the text
      // before it.
      EXPECT_TRUE(got == c.error || got.ends_with(c.error)) << c.command << " -> " << got;
    }
    EXPECT_EQ(engine.entities.size(), 0u) << c.command;
  }
  // A valid follow distance of -0 passes the range check (the target check
  // comes next).
  EXPECT_EQ(run(R"({"cmd":"spawn","nav":{"target":{"follow":"ghost","distance":-0.0}}})"),
            R"(error: nav.target: no entity named "ghost")");
}

// Takes the place of the step that runs once the entity exists, so its failure reaches the path
// that has to undo the insert.
Status fail_after_insert(Engine&, EntityId, const EntityDesc&) { return fail("nav.target: no entity named \"x\""); }
// The succeeding counterpart: with it the same insert must stay.
Status apply_nothing(Engine&, EntityId, const EntityDesc&) { return {}; }

TEST_F(SpawnSet, AFailedApplyRemovesTheEntityItCreated) {
  run(R"({"cmd":"spawn","name":"keep"})");
  engine.terrain.configured = true;
  // An id already waiting shows that the undo takes out only the new entity and does not empty the
  // queue.
  engine.terrain.ground_queue = {1};
  // The generation must read the same after the failed insert, so adding and undoing together
  // count as no change to the entities.
  const uint64_t generation = engine.entities.generation();
  EntityDesc grounded;
  grounded.ground = true;
  Result<EntityId> r = insert_with_components(engine, "orphan", EntityRecord{}, grounded, &fail_after_insert);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "nav.target: no entity named \"x\"");
  EXPECT_EQ(engine.entities.size(), 1u);
  EXPECT_FALSE(engine.entities.first_named("orphan"));
  EXPECT_EQ(engine.entities.name(1), "keep");
  EXPECT_EQ(engine.entities.generation(), generation);
  EXPECT_EQ(engine.terrain.ground_queue, (std::vector<EntityId>{1})) << "the removed entity leaves the queue";
  Result<EntityId> ok = insert_with_components(engine, "kept", EntityRecord{}, grounded, &apply_nothing);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(engine.entities.get(*ok));
  // The new id is read from the result, so the test does not depend on whether the undone insert's
  // id is used again.
  EXPECT_EQ(engine.terrain.ground_queue, (std::vector<EntityId>{1, *ok}));
}

// With a terrain in the scene, ground: true creates the entity where it was
// given and queues it for the ground; without one, nothing is created.
TEST_F(SpawnSet, GroundQueuesTheEntityForTheTerrain) {
  EXPECT_EQ(run(R"({"cmd":"spawn","name":"rock","ground":true,"position":[1,2,3]})"),
            "error: ground: true needs Terra terrain in the scene; give position y in meters instead");
  EXPECT_EQ(engine.entities.size(), 0u);
  // Setting the flag by hand is enough for the ground check, with no terrain loaded. The command
  // is the same as the refused one above, so the flag alone makes the difference.
  engine.terrain.configured = true;
  json::Value r = *json::parse(run(R"({"cmd":"spawn","name":"rock","ground":true,"position":[1,2,3]})"));
  ASSERT_TRUE(r.find("id")) << json::to_text(r);
  const EntityId id = r.find("id")->number().u;
  // The height is still the given 2: spawning only puts the id in the queue and moves nothing yet.
  EXPECT_EQ(engine.entities.get(id)->position, (Vec3{1, 2, 3}));
  EXPECT_EQ(engine.terrain.ground_queue, (std::vector<EntityId>{id}));
  // ground false, and set with ground (which only reads it), queue nothing.
  run(R"({"cmd":"spawn","name":"post","ground":false})");
  // The reply must be an entity and not a refusal, or the unchanged queue below would prove
  // nothing.
  EXPECT_TRUE(run(R"({"cmd":"set","name":"post","ground":true})").starts_with("{"));
  EXPECT_EQ(engine.terrain.ground_queue, (std::vector<EntityId>{id}));
}

// Every block is checked before anything changes, in a fixed order: with
// two faults the earlier check's message is the answer.
TEST_F(SpawnSet, ChecksRunInOrder) {
  struct Case {
    std::string_view command;
    std::string error;
  };
  // Most rows pair two faults and expect the message of the check that runs first. For example,
  // mesh "teapot" with an unknown stat answers about teapot, which puts the record before the
  // stats in a spawn; the set row with particles "dust" shows the opposite order there. A new
  // check needs a row against each of its neighbours.
  const Case cases[] = {
      // The description reader, then the record (mesh, material, body, shape).
      {R"({"cmd":"spawn","mesh":"teapot","colr":1})", "unknown field `colr`"},
      {R"({"cmd":"spawn","mesh":"teapot","stats":{"hp":1}})", "teapot"},
      // Stats and effects, then particles, then nav.
      {R"({"cmd":"spawn","particles":"dust","stats":{"hp":1}})", "no stat hp; there are no stats"},
      {R"({"cmd":"spawn","particles":"dust","nav":{"radius":20}})",
       R"(no particle emitter "dust"; there are no emitters)"},
      // Nav (values, then the body rule), then the ground rule, then ai.
      {R"({"cmd":"spawn","nav":{"radius":20},"body":"dynamic"})", "nav.radius must be 0 to 10"},
      {R"({"cmd":"spawn","nav":{},"body":"character","ground":true})",
       "nav: an agent moves its transform, so its body must be none or kinematic, not character"},
      {R"({"cmd":"spawn","ground":true,"ai":"guard"})",
       "ground: true needs Terra terrain in the scene; give position y in meters instead"},
      // ai, anim, attach, motion.
      {R"({"cmd":"spawn","ai":"guard","anim":"walker"})", "no AI guard; there are no AIs"},
      {R"({"cmd":"spawn","anim":"walker","attach":{"to":"x"}})",
       R"(anim: the entity's mesh "cube" is not a glTF model with animations; only those can run an animation graph)"},
      {R"({"cmd":"spawn","attach":{"to":"x"},"motion":"walk"})",
       "attach: no entity named x (it must be spawned before the entity that attaches to it)"},
      // set: stats before the record changes, the record before nav.
      {R"({"cmd":"set","id":1,"mesh":"teapot","particles":"dust"})",
       R"(no particle emitter "dust"; there are no emitters)"},
      {R"({"cmd":"set","id":1,"body":"static","nav":{"radius":-1}})", "nav.radius must be 0 to 10"},
      {R"({"cmd":"set","id":1,"body":"static","nav":{}})",
       "nav: an agent moves its transform, so its body must be none or kinematic, not static"},
      {R"({"cmd":"set","id":1,"shape":"blob","nav":{}})", "blob"},
  };
  // The set rows address this entity as id 1, and the spawn rows must leave it the only one.
  run(R"({"cmd":"spawn","name":"a"})");
  // A copy and not a pointer, since a pointer would follow any change and the comparison would
  // always hold.
  const EntityRecord before = *engine.entities.get(1);
  for (const Case& c : cases) {
    std::string got = run(c.command);
    // The expected text may stand anywhere in the message, as several rows give only its telling
    // part, such as "blob".
    EXPECT_TRUE(got.starts_with("error: ") && got.find(c.error) != std::string::npos) << c.command << " -> " << got;
    EXPECT_EQ(engine.entities.size(), 1u) << c.command;
    EXPECT_EQ(*engine.entities.get(1), before) << c.command;
  }
}

TEST_F(SpawnSet, SetChangesOnlyWhatIsGiven) {
  run(R"({"cmd":"spawn","name":"box","position":[1,2,3],"tag":9})");
  std::string reply = run(R"({"cmd":"set","id":1,"position":[4,5,6]})");
  // The get runs after the set, so the reply has to show the entity with its change already made.
  EXPECT_EQ(reply, json::to_text(get(1)));
  const EntityRecord* rec = engine.entities.get(1);
  EXPECT_EQ(rec->position, (Vec3{4, 5, 6}));
  // The command did not mention the tag, so the 9 from the spawn must survive.
  EXPECT_EQ(rec->tag, 9u);
  // Only the id: nothing changes, the answer is the entity.
  const EntityRecord before = *rec;
  EXPECT_EQ(run(R"({"cmd":"set","id":1})"), json::to_text(get(1)));
  EXPECT_EQ(*engine.entities.get(1), before);
}

TEST_F(SpawnSet, SetNamesByIdOrFindsByName) {
  run(R"({"cmd":"spawn","name":"a"})");
  run(R"({"cmd":"spawn","name":"b"})");
  // With an id, name renames (to a name another entity has: allowed).
  run(R"({"cmd":"set","id":1,"name":"b"})");
  EXPECT_EQ(engine.entities.name(1), "b");
  // Without an id, name only finds the entity (the first of that name).
  run(R"({"cmd":"set","name":"b","tag":3})");
  // Both entities are called "b" by now. Entity 1 takes the tag and entity 2 keeps 0, so a shared
  // name reaches just one of them.
  EXPECT_EQ(engine.entities.get(1)->tag, 3u);
  EXPECT_EQ(engine.entities.get(2)->tag, 0u);
  // An id that is not an entity id still counts as given: found by name,
  // and the name is written back unchanged.
  run(R"({"cmd":"set","id":"x","name":"b","tag":5})");
  // The text "x" cannot pick an entity, so the search falls back to the name and reaches entity 1
  // again.
  EXPECT_EQ(engine.entities.get(1)->tag, 5u);
  EXPECT_EQ(engine.entities.name(1), "b");
}

TEST_F(SpawnSet, SetRefusalsChangeNothing) {
  run(R"({"cmd":"spawn","name":"a","position":[1,1,1]})");
  const EntityRecord before = *engine.entities.get(1);
  EXPECT_EQ(run(R"({"cmd":"set","id":7})"), "error: no entity with id 7");
  // The position is valid and the mesh is not. The comparison at the end would show [9,9,9] if the
  // good half had been written before the bad half was refused.
  EXPECT_TRUE(run(R"({"cmd":"set","id":1,"position":[9,9,9],"mesh":"teapot"})").starts_with("error: "));
  // Here the record change is fine in itself and the refusal comes from nav, so the new position
  // and body must not be kept either.
  EXPECT_EQ(run(R"({"cmd":"set","id":1,"position":[9,9,9],"nav":{},"body":"static"})"),
            "error: nav: an agent moves its transform, so its body must be none or kinematic, not static");
  // Stats are checked before the record changes are tried.
  EXPECT_EQ(run(R"({"cmd":"set","id":1,"mesh":"teapot","stats":{"hp":1}})"),
            "error: no stat hp; there are no stats");
  // One comparison covers all the refusals above, since a change left by any of them would still
  // be there.
  EXPECT_EQ(*engine.entities.get(1), before);
  EXPECT_EQ(engine.entities.name(1), "a");
}

TEST(NavValidate, RangesInOrder) {
  NavField nav;
  // A NavField with nothing filled in is valid, so each failure below comes from the one value
  // just set.
  EXPECT_TRUE(validate_nav(nav));
  nav.speed = 200;
  // The upper limit belongs to the range: 200 passes and 200.5 does not.
  EXPECT_TRUE(validate_nav(nav));
  nav.speed = 200.5f;
  EXPECT_EQ(validate_nav(nav).error().message, "nav.speed must be more than 0 and at most 200");
  // Every comparison with NaN is false, so a check for "0 or less, or above 200" would let it
  // through. The range has to be tested as what is allowed.
  nav.speed = std::nanf("");
  EXPECT_EQ(validate_nav(nav).error().message, "nav.speed must be more than 0 and at most 200");
  // The checks stop at the first fault, so speed must be valid again before the message about turn
  // can appear.
  nav.speed = 1;
  nav.turn = 0;
  EXPECT_EQ(validate_nav(nav).error().message, "nav.turn must be more than 0 and at most 100000");
  nav.turn = 1;
  nav.radius = 10;
  // Radius includes its limit of 10, and the turn of 1 set above is valid too.
  EXPECT_TRUE(validate_nav(nav));
  // One infinite component is enough to refuse the whole point, even with the other two at 0.
  nav.target = std::array<float, 3>{0, std::numeric_limits<float>::infinity(), 0};
  EXPECT_EQ(validate_nav(nav).error().message, "nav.target must be finite numbers");
}

}  // namespace
}  // namespace hv::engine
