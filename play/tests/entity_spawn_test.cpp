/*
 * Checks the path from an entity description to a live entity and back. spawn_described_entity
 * refuses a bad description before it changes the world, attach_entity_script puts the script,
 * prefab and variables into the host under the entity's id, and capture_entity_desc rebuilds a
 * description from host and engine together. Because scripts and variables live in the host rather
 * than in the engine's record, several tests attach them to an id by hand. The last test covers
 * prefab lookup in a scene host that has no prefabs.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/desc/entity_desc_json.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/scene/scene_host.h"
#include "play/script/entity_spawn.h"
#include "play/tests/script_frame_fixture.h"
#include "play/tests/shared_helpers.h"

namespace hv::play {
namespace {

using testing::desc_of;

using EntitySpawn = ScriptFrameTest;

TEST_F(EntitySpawn, TheDryRunRefusesBeforeAnythingExists) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"body":"dynamic","nav":{}})", "nav: an agent moves its transform, so its body must be none or kinematic, not dynamic"},
      {R"({"body":"static","nav":{}})", "nav: an agent moves its transform, so its body must be none or kinematic, not static"},
      {R"({"stats":{"hp":1},"effects":[{"name":"nothing"}]})", nullptr},
      {R"({"particles":"no_such_emitter"})", nullptr},
      {R"({"ai":"no_such_ai"})", nullptr},
      {R"({"motion":"no_such_clip"})", nullptr},
  };
  // A null message means that the refusal is tested but not its wording. The cases share one
  // world, so something left behind by one would also show up in the next.
  for (const auto& [text, message] : cases) {
    Result<engine::EntityId> r = spawn_described_entity(host, engine, desc_of(text));
    ASSERT_FALSE(r) << text;
    if (message) {
      EXPECT_EQ(r.error().message, message);
    }
    EXPECT_TRUE(engine.entities.empty()) << text;
    // last_id is still 0, so a refused spawn does not use up an id either.
    EXPECT_EQ(engine.entities.last_id(), 0u) << text;
    EXPECT_TRUE(host.state->read()->entity_scripts.empty());
  }
  for (const char* ok : {R"({"nav":{}})", R"({"body":"kinematic","nav":{}})"})
    EXPECT_TRUE(spawn_described_entity(host, engine, desc_of(ok))) << ok;
}

// The names a scene variable may not take are the entity methods of the API
// the host was given, nothing else.
TEST(EntitySpawnVars, TheHostRefusesTheMethodsOfItsOwnApi) {
  // This API has fly as its one entity method. turn, which the fixture's API refuses further down,
  // is an ordinary variable here.
  ScriptApi api;
  api.entity_methods = {"fly"};
  ScriptHost host(api);
  const engine::EntityId id = 4;
  (void)attach_entity_script(host, id, desc_of(R"({"vars":{"fly":1,"turn":2}})"));
  EXPECT_EQ(host.error_log, (std::vector<std::string>{"scene var \"fly\" on entity EntityId(4): fly is an entity "
                                                      "method, so a variable cannot use that name; rename it, like "
                                                      "my_fly"}));
  luau::Value vars = *lookup_entity_table(host.vm, id);
  EXPECT_TRUE(host.vm.raw_get(vars, luau::Value::string("fly")).is_nil());
  EXPECT_EQ(host.vm.raw_get(vars, luau::Value::string("turn")).as_number(), 2);
}

TEST_F(EntitySpawn, IdsAreNeverReused) {
  const engine::EntityId a = spawn("");
  const engine::EntityId b = spawn("b");
  EXPECT_EQ(b, a + 1);
  engine.entities.swap_remove(b);
  // b was the last id given out and is gone, yet the next spawn gets b + 1: a removed id is not
  // handed out again, so an old id cannot come to mean a different entity.
  EXPECT_EQ(spawn("c"), b + 1);
  EXPECT_EQ(engine.entities.name(a), "");
}

TEST_F(EntitySpawn, TheBindingNormalisesTheScriptStoresVarsAndRefusesMethodNames) {
  // turn collides with an entity method and speed does not, so the refusal has to skip that one
  // key and still store the other.
  engine::EntityDesc d = desc_of(R"({"name":"e","script":"enemy.luau","prefab":"orc",)"
                                 R"("vars":{"speed":3,"turn":1,"tags":["a"]}})");
  const engine::EntityId id = engine.entities.insert("e", engine::EntityRecord{});
  std::optional<std::string> notice = attach_entity_script(host, id, d);
  EXPECT_EQ(notice, "script \"scripts/enemy.luau\" is not loaded yet; it runs once the file compiles");
  {
    // The braces end the life of this read handle before load and the later attach calls use the
    // host again.
    auto s = host.state->read();
    EXPECT_EQ(s->entity_scripts.at(id).script, "scripts/enemy.luau");
    EXPECT_FALSE(s->entity_scripts.at(id).started);
    EXPECT_EQ(s->entity_prefabs.at(id), "orc");
  }
  const std::string sid = std::to_string(id);
  EXPECT_EQ(host.error_log, (std::vector<std::string>{
                                "scene var \"turn\" on entity EntityId(" + sid +
                                "): turn is an entity method, so a variable cannot use that name; rename it, like my_turn"}));
  luau::Value vars = *lookup_entity_table(host.vm, id);
  EXPECT_EQ(host.vm.raw_get(vars, luau::Value::string("speed")).as_number(), 3);
  EXPECT_TRUE(host.vm.raw_get(vars, luau::Value::string("turn")).is_nil());
  // Loaded, there is no notice; a prefab alone gives none either.
  ASSERT_EQ(load("x = 1", "scripts/enemy.luau"), "");
  EXPECT_FALSE(attach_entity_script(host, id, d));
  EXPECT_FALSE(attach_entity_script(host, id, desc_of(R"({"prefab":"orc"})")));
  // Empty vars still make the table.
  const engine::EntityId other = engine.entities.insert("o", engine::EntityRecord{});
  attach_entity_script(host, other, desc_of(R"({"vars":{}})"));
  EXPECT_TRUE(lookup_entity_table(host.vm, other));
}

TEST_F(EntitySpawn, ACapturedEntitySpawnsTheSameEntityAgain) {
  ASSERT_EQ(load("x = 1", "scripts/door.luau"), "");
  const char* cases[] = {
      R"({"name":"crate","mesh":"cube","position":[1,2,3],"scale":2,"color":"#ff8000","body":"dynamic","mass":3})",
      R"({"name":"pillar","mesh":"cylinder","scale":[1,2,1],"rotation":[0,90,0],"body":"static","tag":7})",
      R"({"name":"door","mesh":"cube","script":"scripts/door.luau","vars":{"open":false,"code":[1,2]},"prefab":"door"})",
      R"({"name":"ghost","script":"scripts/not_loaded.luau","visible":false})",
      R"({"name":"walker","nav":{"speed":2}})",
      R"({"mesh":"sphere","light":{"type":"point","range":4}})",
  };
  for (const char* text : cases) {
    Result<engine::EntityId> first = spawn_described_entity(host, engine, desc_of(text));
    ASSERT_TRUE(first) << text << ": " << first.error().message;
    // The comparison is capture against capture, not against the source text, so a capture may
    // fill in or normalise fields as long as spawning from it gives the same description again.
    const engine::EntityDesc captured = capture_entity_desc(host, engine, *first);
    Result<engine::EntityId> second = spawn_described_entity(host, engine, captured);
    ASSERT_TRUE(second) << text << ": " << second.error().message;
    EXPECT_EQ(json::to_text(engine::entity_desc_to_value(capture_entity_desc(host, engine, *second))),
              json::to_text(engine::entity_desc_to_value(captured)))
        << text;
    // A capture that dropped the script both times would still equal itself, so the script's
    // presence is checked separately.
    if (engine::deserialize_entity_desc(*json::parse(text))->script) {
      EXPECT_TRUE(captured.script) << text;
    }
  }
}

TEST_F(EntitySpawn, CaptureLeavesOutWhatTheEntityDoesNotHave) {
  EXPECT_EQ(capture_entity_desc(host, engine, 42), engine::EntityDesc{});
  const engine::EntityId id = spawn("", "scripts/s.luau");
  // The vars table exists but is empty, and so the capture has no vars; the empty name is left out
  // in the same way.
  attach_entity_script(host, id, desc_of(R"({"vars":{}})"));
  const engine::EntityDesc d = capture_entity_desc(host, engine, id);
  EXPECT_FALSE(d.name);
  EXPECT_EQ(d.script, "scripts/s.luau");
  EXPECT_FALSE(d.vars);
  EXPECT_FALSE(d.prefab);
  EXPECT_FALSE(d.body);
  // The host was given a script and a table for this id, but once the entity is gone the capture
  // is a default description.
  engine.entities.swap_remove(id);
  EXPECT_EQ(capture_entity_desc(host, engine, id), engine::EntityDesc{});
}

TEST(PrefabByName, ResolvesOrSaysWhy) {
  BasicSceneHost scenes;
  auto r = scenes.prefab_by_name(*json::parse(R"({"prefab":3})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "prefab: give the prefab's name as a string");
  r = scenes.prefab_by_name(*json::parse(R"({"prefab":"orc"})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no prefab \"orc\": there is no prefabs/ folder or it holds no .json files");
  // A value that is not an object, or has no prefab key, passes through unchanged and needs no
  // prefab folder.
  for (const char* same : {"5", R"({"name":"x"})"}) {
    auto kept = scenes.prefab_by_name(*json::parse(same));
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, *json::parse(same));
  }
}

}  // namespace
}  // namespace hv::play
