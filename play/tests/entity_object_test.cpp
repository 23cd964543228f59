/*
 * Exercises script-facing operations against a live world: turning an entity into JSON, applying a
 * JSON object to it, running code with the world lent to it, and limiting screenshots. The entity
 * tests share the fixture's host and engine; the host's state keeps scripts by entity id, while
 * the engine holds the entity records. The screenshot quota stands alone and takes the time as an
 * argument, so its test needs no waiting.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/script/code_tools.h"
#include "play/script/entity_object.h"
#include "play/script/entity_spawn.h"
#include "play/tests/script_frame_fixture.h"
#include "play/tests/shared_helpers.h"

namespace hv::play {
namespace {

using EntityObject = ScriptFrameTest;

using testing::desc_of;

TEST_F(EntityObject, FullObjectHasScriptVarsPrefabAndIsNullWhenRemoved) {
  auto id = spawn_described_entity(host, engine,
                                    desc_of(R"({"name":"e","script":"enemy.luau","prefab":"orc","vars":{"speed":3},"nav":{}})"));
  ASSERT_TRUE(id) << id.error().message;
  json::Value full = entity_to_json_full(host, engine, *id);
  ASSERT_TRUE(full.is_object());
  EXPECT_EQ(full.find("script")->as_string(), "scripts/enemy.luau");
  EXPECT_EQ(json::to_text(*full.find("vars")), R"({"speed":3})");
  EXPECT_EQ(full.find("prefab")->as_string(), "orc");
  EXPECT_TRUE(full.contains("nav"));
  engine.entities.swap_remove(*id);
  EXPECT_TRUE(entity_to_json_full(host, engine, *id).is_null());
}

TEST_F(EntityObject, ApplyResetsBaseFieldsKeepsComponentsAndDropsTheScript) {
  auto id = spawn_described_entity(
      host, engine,
      desc_of(R"({"name":"e","light":{"color":[1,0,0],"intensity":2},"body":"kinematic","script":"enemy.luau","prefab":"orc","nav":{}})"));
  ASSERT_TRUE(id) << id.error().message;
  // Confirms the script was attached first, so its absence at the end comes from the apply.
  ASSERT_TRUE(host.state->read()->entity_scripts.contains(*id));
  // The object names neither light, body, script nor nav. Light and body go back to their defaults
  // and the script is dropped, but nav survives, and the returned list names it as kept.
  auto kept = apply_entity_object(host, engine, *id, *json::parse(R"({"name":"e2","prefab":"other","position":[1,2,3]})"));
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(*kept, std::vector<std::string>{"nav"});
  json::Value full = entity_to_json_full(host, engine, *id);
  EXPECT_FALSE(full.contains("light")) << json::to_text(full);
  // A body that is absent and one written as none both count as reset.
  EXPECT_FALSE(full.contains("body") && full.find("body")->as_string() != "none") << json::to_text(full);
  EXPECT_TRUE(full.contains("nav"));
  EXPECT_EQ(full.find("prefab")->as_string(), "orc") << "the prefab key is ignored";
  EXPECT_EQ(engine.entities.name(*id), "e2");
  EXPECT_FALSE(host.state->read()->entity_scripts.contains(*id)) << "no script runs any more";

  auto bad = apply_entity_object(host, engine, *id, *json::parse(R"({"body":"wobbly"})"));
  EXPECT_FALSE(bad);
}

TEST_F(EntityObject, SpawnReplyCarriesTheNotLoadedNotice) {
  engine::EntityDesc d = desc_of(R"({"name":"s","script":"later.luau"})");
  const engine::EntityId id = engine.entities.insert("s", engine::EntityRecord{});
  json::Value reply = reply_with_entity_script(host, engine, id, d);
  EXPECT_EQ(reply.find("warning")->as_string(),
            "script \"scripts/later.luau\" is not loaded yet; it runs once the file compiles");
  EXPECT_EQ(reply.find("script")->as_string(), "scripts/later.luau");
}

}  // namespace
}  // namespace hv::play

namespace hv::play {
namespace {

using EvalWorld = ScriptFrameTest;

TEST_F(EvalWorld, TheWorldComesBackWithWhatTheCodeChangedEvenWhenItFails) {
  const engine::EntityId door = spawn("door");
  auto ok = eval_with_world(host, engine, "find('door').position = vec3(1, 2, 3)");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(engine.entities.get(door)->position.y, 2.0f);
  EXPECT_EQ(lent_world(*host.state), nullptr);

  // Both statements are in one chunk: the move runs, then error stops it. Nothing is rolled back,
  // so y ends at 5, and the lent world pointer must still be cleared on this path.
  auto failed = eval_with_world(host, engine, "find('door').position = vec3(4, 5, 6) error('midway')");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("midway"), std::string::npos);
  EXPECT_EQ(lent_world(*host.state), nullptr) << "the world is handed back";
  ASSERT_NE(engine.entities.get(door), nullptr);
  EXPECT_EQ(engine.entities.get(door)->position.y, 5.0f) << "the change before the failure stays";
}

}  // namespace
}  // namespace hv::play

#include "play/game/script_requests.h"

namespace hv::play {
namespace {

// Refused calls neither use up the quota nor move the last-taken time: after the take at t0, 999
// ms is refused and 1000 ms is still accepted.
TEST(ScreenshotQuota, TwoHundredARunAtMostOneASecond) {
  using namespace std::chrono;
  ScreenshotQuota q;
  const steady_clock::time_point t0{seconds(1000)};
  EXPECT_TRUE(q.take(t0));
  struct Case {
    milliseconds at;
    const char* error;  // null: taken
  } cases[] = {
      {milliseconds(999), "at most one screenshot a second"},
      {milliseconds(1000), nullptr},
      {milliseconds(500), "at most one screenshot a second"},  // earlier than the last: cannot be measured
  };
  for (const Case& c : cases) {
    Status s = q.take(t0 + c.at);
    if (c.error) {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message, c.error);
    } else {
      EXPECT_TRUE(s);
    }
  }
  // Two shots are taken already, so i from 2 to 199 adds 198 and reaches 200. The first lands at 3
  // seconds and the rest one second apart, which keeps the interval rule satisfied.
  for (int i = 2; i < 200; ++i) ASSERT_TRUE(q.take(t0 + seconds(i + 1)));
  // 10,000 seconds is far past the last shot, so the interval rule cannot be what refuses here.
  Status full = q.take(t0 + seconds(10'000));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "a game takes at most 200 screenshots a run");
}

}  // namespace
}  // namespace hv::play
