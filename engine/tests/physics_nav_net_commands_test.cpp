// The raycast, joint, push, nav and net commands through the dispatcher:
// their argument errors with their exact texts and their main paths over a
// small physics world.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/world_tick.h"
#include "engine/desc/number_forms.h"
#include "engine/physics/player_controller.h"
#include "engine/tests/command_text.h"

namespace hv::engine {
namespace {

using testing::CommandCase;
using testing::run_command;

class PhysicsCommands : public ::testing::Test {
 protected:
  PhysicsCommands() { e.seconds_per_tick = 1.0f / 60.0f; }
  std::string run(std::string_view command) { return run_command(e, command); }
  json::Value value(std::string_view command) {
    const std::string text = run(command);
    EXPECT_FALSE(text.starts_with("error: ")) << command << " -> " << text;
    return json::parse(text).value_or(json::Value());
  }
  void floor() { run(R"({"cmd":"spawn","name":"floor","mesh":"cube","body":"static","position":[0,-0.5,0],"scale":[60,1,60]})"); }
  void step() {
    e.physics.sync_and_step(e.entities, e.mesh_shapes);
    tick_world(e);
  }

  Engine e;
};

TEST_F(PhysicsCommands, RaycastRefusesWithTheTexts) {
  const CommandCase cases[] = {
      {R"({"cmd":"raycast"})", "error: from: invalid type: null, expected an array of length 3"},
      {R"({"cmd":"raycast","from":[0,1]})", "error: from: invalid length 2, expected an array of length 3"},
      {R"({"cmd":"raycast","from":[0,1,0]})", "error: dir: invalid type: null, expected an array of length 3"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
}

TEST_F(PhysicsCommands, RaycastNamesWhatItHits) {
  floor();
  run(R"({"cmd":"spawn","name":"crate","mesh":"cube","body":"static","position":[0,0.5,-10]})");
  run(R"({"cmd":"spawn","name":"ghost","mesh":"cube","body":"static","sensor":true,"position":[0,0.5,-5]})");
  step();
  // The sensor is passed through; the crate's near face is at z = -9.5.
  const json::Value crate = value(R"({"cmd":"raycast","from":[0,0.5,0],"dir":[0,0,-2],"max":"far"})");
  ASSERT_TRUE(crate.is_object());
  EXPECT_EQ(crate.find("name")->as_string(), "crate");
  EXPECT_NEAR(crate.find("distance")->as_double(), 9.5, 1e-3);
  EXPECT_FALSE(crate.find("player")->as_bool());
  EXPECT_FALSE(crate.find("terrain")->as_bool());
  EXPECT_EQ(json::to_text(*crate.find("normal")), "[0.0,0.0,1.0]");
  // Short of it, and a zero direction, hit nothing.
  EXPECT_EQ(run(R"({"cmd":"raycast","from":[0,0.5,0],"dir":[0,0,-1],"max":9})"), "null");
  EXPECT_EQ(run(R"({"cmd":"raycast","from":[0,0.5,0],"dir":[0,0,0]})"), "null");
  // Down onto the floor entity.
  EXPECT_EQ(value(R"({"cmd":"raycast","from":[3,5,3],"dir":[0,-1,0]})").find("name")->as_string(), "floor");

  // The player's walking capsule belongs to no entity.
  e.camera.walk = true;
  e.camera.position = {0, 1.7f, 10};
  move_player_character(e.physics, e.camera, e.input, e.seconds_per_tick, false);
  ASSERT_TRUE(e.physics.player.body);
  const json::Value player = value(R"({"cmd":"raycast","from":[0,1.2,0],"dir":[0,0,1]})");
  ASSERT_TRUE(player.is_object());
  EXPECT_TRUE(player.find("player")->as_bool());
  EXPECT_TRUE(player.find("id")->is_null());
  EXPECT_TRUE(player.find("name")->is_null());
  EXPECT_FALSE(player.find("terrain")->as_bool());
}

// A character's capsule (radius 0.3, its balls' centres 0.3 and 1.5 m above
// its feet, here at the origin's column 5 m ahead) is met on its near
// surface wherever the ray comes from: the library's own cast stopped up to
// 0.3 m short of it, or inside it towards the far side, near the caps.
TEST_F(PhysicsCommands, RaycastMeetsACharacterCapsuleOnItsNearSurface) {
  struct Ray {
    const char* label;
    Vec3 from, dir;
    std::optional<Vec3> point;  // none: a miss
    Vec3 normal;
  };
  const float z0 = -5, k = 0.2645751f;  // sqrt(0.09 - 0.01 - 0.01)
  const Ray rays[] = {
      {"side at the shin", {3, 0.45f, z0}, {-1, 0, 0}, Vec3{0.3f, 0.45f, z0}, {1, 0, 0}},
      {"front, off the middle", {0.1f, 0.35f, 0}, {0, 0, -1}, Vec3{0.1f, 0.35f, z0 + 0.2828427f},
       {1 / 3.0f, 0, 0.9428090f}},
      {"front into the bottom cap", {0.1f, 0.2f, 0}, {0, 0, -2}, Vec3{0.1f, 0.2f, z0 + k},
       {1 / 3.0f, -1 / 3.0f, k / 0.3f}},
      {"back into the bottom cap", {-0.1f, 0.2f, -10}, {0, 0, 1}, Vec3{-0.1f, 0.2f, z0 - k},
       {-1 / 3.0f, -1 / 3.0f, -k / 0.3f}},
      {"down onto the top cap", {0.1f, 5, z0}, {0, -1, 0}, Vec3{0.1f, 1.5f + 0.2828427f, z0},
       {1 / 3.0f, 0.9428090f, 0}},
      {"up into the bottom cap", {0, -3, z0}, {0, 1, 0}, Vec3{0, 0, z0}, {0, -1, 0}},
      {"slanting down onto the side", {3, 3.9f, z0}, {-1, -1, 0}, Vec3{0.3f, 1.2f, z0}, {1, 0, 0}},
      {"miss beside it", {0.35f, 0.9f, 0}, {0, 0, -1}, std::nullopt, {}},
      {"miss below the bottom cap's edge", {0.25f, 0.05f, 0}, {0, 0, -1}, std::nullopt, {}},
      {"miss over the top", {0, 1.81f, 0}, {0, 0, -1}, std::nullopt, {}},
      {"short of it", {0, 0.9f, 0}, {0, 0, -1}, std::nullopt, {}},
      {"from inside", {0, 0.9f, z0}, {0, 0, -1}, std::nullopt, {}},
  };
  const auto check = [&](const char* subject) {
    for (const Ray& r : rays) {
      SCOPED_TRACE(std::string(subject) + ": " + r.label);
      json::Value command = json::Value::object();
      command.set("cmd", "raycast");
      command.set("from", vec3_to_json(r.from));
      command.set("dir", vec3_to_json(r.dir));
      command.set("max", std::string_view(r.label) == "short of it" ? 4.5 : 100.0);
      const json::Value hit = value(json::to_text(command));
      if (!r.point) {
        EXPECT_TRUE(hit.is_null()) << json::to_text(hit);
        continue;
      }
      ASSERT_TRUE(hit.is_object());
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(hit.find("point")->items()[i].as_double(), (&r.point->x)[i], 1e-4) << i;
        EXPECT_NEAR(hit.find("normal")->items()[i].as_double(), (&r.normal.x)[i], 1e-4) << i;
      }
      EXPECT_NEAR(hit.find("distance")->as_double(), length(*r.point - r.from), 1e-4);
    }
  };
  run(R"({"cmd":"spawn","name":"guard","mesh":"cube","body":"character","position":[0,0.9,-5],"scale":[0.6,1.8,0.6]})");
  e.physics.sync_and_step(e.entities, e.mesh_shapes);
  check("a character");
  EXPECT_EQ(value(R"({"cmd":"raycast","from":[3,0.45,-5],"dir":[-1,0,0]})").find("name")->as_string(), "guard");

  // The player's walking capsule is the same shape (held still for the
  // step that places it).
  run(R"({"cmd":"remove","name":"guard"})");
  e.physics.set_gravity({0, 0, 0});
  e.camera.walk = true;
  e.camera.position = {0, 1.7f, z0};
  move_player_character(e.physics, e.camera, e.input, e.seconds_per_tick, false);
  e.physics.sync_and_step(e.entities, e.mesh_shapes);
  check("the player");
  EXPECT_TRUE(value(R"({"cmd":"raycast","from":[3,0.45,-5],"dir":[-1,0,0]})").find("player")->as_bool());
}

TEST_F(PhysicsCommands, JointRefusesWithTheTexts) {
  run(R"({"cmd":"spawn","name":"door","mesh":"cube","body":"dynamic","position":[0,1,0]})");
  run(R"({"cmd":"spawn","name":"post","mesh":"cube","body":"static","position":[1,1,0]})");
  const CommandCase cases[] = {
      {R"({"cmd":"joint","remove":5})", "error: no joint 5"},
      {R"({"cmd":"joint","remove":"5"})", "error: remove must be a joint id"},
      {R"({"cmd":"joint","set_motor":-1})", "error: set_motor must be a joint id"},
      {R"({"cmd":"joint","set_motor":2})", "error: set_motor needs motor [speed, force]"},
      {R"({"cmd":"joint","set_motor":2,"motor":[1]})", "error: motor: invalid length 1, expected an array of length 2"},
      {R"({"cmd":"joint","set_motor":2,"motor":[1,2]})", "error: no joint 2"},
      {R"({"cmd":"joint","kind":"hinge"})", "error: joint needs a (the entity to join)"},
      {R"({"cmd":"joint","b":"post"})", "error: joint needs a (the entity to join)"},
      {R"({"cmd":"joint","a":"nobody"})", R"(error: a: no entity named "nobody")"},
      {R"({"cmd":"joint","a":"door","b":99})", "error: b: no entity with id 99"},
      {R"({"cmd":"joint","a":"door","kinds":"ball"})",
       "error: joint: unknown field `kinds`, expected one of `kind`, `anchor`, `axis`, `limits`, `motor`, "
       "`collide`; did you mean `kind`?"},
      {R"({"cmd":"joint","a":"door","kind":"rope"})",
       "error: joint: unknown variant `rope`, expected one of `fixed`, `hinge`, `ball`, `slider`"},
      {R"({"cmd":"joint","a":"door","collide":null})", "error: joint: invalid type: null, expected a boolean"},
      {R"({"cmd":"joint","a":"door","kind":"fixed","limits":[0,1]})", "error: joint: a fixed joint has no limits"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  EXPECT_EQ(run(R"({"cmd":"joint"})"), R"({"added":null,"joints":[]})");
}

TEST_F(PhysicsCommands, JointsAreAddedListedDrivenAndRemoved) {
  run(R"({"cmd":"spawn","name":"door","mesh":"cube","body":"dynamic","position":[0,1,0]})");
  run(R"({"cmd":"spawn","name":"post","mesh":"cube","body":"static","position":[1,1,0]})");
  EXPECT_EQ(run(R"({"cmd":"joint","a":"door","b":2,"anchor":[0.5,1,0],"motor":[10,5]})"),
            R"({"added":1,"joints":[{"a":{"id":1,"name":"door"},"active":false,"b":{"id":2,"name":"post"},"id":1,"kind":"hinge","position":0.0}]})");
  EXPECT_EQ(run(R"({"cmd":"joint","set_motor":1,"motor":[2,1],"a":"ignored"})").substr(0, 14), R"({"added":null,)");
  EXPECT_EQ(value(R"({"cmd":"joint","a":1,"kind":"ball"})").find("added")->as_double(), 2);

  // remove with a: the removal stays though the request then fails.
  EXPECT_EQ(run(R"({"cmd":"joint","remove":1,"a":"door"})"),
            "error: joint: unknown field `remove`, expected one of `kind`, `anchor`, `axis`, `limits`, `motor`, "
            "`collide`");
  EXPECT_EQ(value(R"({"cmd":"joint"})").find("joints")->size(), 1u);
  EXPECT_EQ(run(R"({"cmd":"joint","remove":1})"), "error: no joint 1");
  EXPECT_EQ(run(R"({"cmd":"joint","remove":2})"), R"({"added":null,"joints":[]})");
}

TEST_F(PhysicsCommands, PushQueuesAndAnswersTheVelocityBeforeIt) {
  floor();
  run(R"({"cmd":"spawn","name":"ball","mesh":"sphere","body":"dynamic","position":[0,0.5,0]})");
  run(R"({"cmd":"spawn","name":"wall","mesh":"cube","body":"static","position":[5,1,0]})");
  run(R"({"cmd":"spawn","name":"bare","mesh":"cube","position":[9,1,0]})");
  const CommandCase cases[] = {
      {R"({"cmd":"push","impulse":[0,1,0]})", R"(error: give "id" or "name")"},
      {R"({"cmd":"push","name":"wall","impulse":[0,1,0]})",
       R"(error: only dynamic bodies can be pushed; set "body": "dynamic")"},
      {R"({"cmd":"push","name":"bare"})", R"(error: only dynamic bodies can be pushed; set "body": "dynamic")"},
      {R"({"cmd":"push","name":"ball","impulse":null})", "error: invalid type: null, expected an array of length 3"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  EXPECT_TRUE(e.physics.impulse_requests.empty());
  step();

  EXPECT_EQ(run(R"({"cmd":"push","name":"ball"})"), R"({"id":2,"velocity":[0.0,0.0,0.0]})");
  // A bad velocity keeps the impulse queued before it.
  EXPECT_EQ(run(R"({"cmd":"push","name":"ball","impulse":[0,5,0],"velocity":[1,2]})"),
            "error: invalid length 2, expected an array of length 3");
  EXPECT_EQ(run(R"({"cmd":"push","name":"ball","impulse":[0,5,0]})"), R"({"id":2,"velocity":[0.0,0.0,0.0]})");
  EXPECT_EQ(e.physics.impulse_requests.size(), 2u);
  EXPECT_TRUE(e.physics.velocity_requests.empty());
  step();
  const json::Value after = value(R"({"cmd":"push","id":2})");
  EXPECT_GT(after.find("velocity")->items()[1].as_double(), 1.0);
}

TEST_F(PhysicsCommands, NavRefusesWithTheTextsAndKeepsTheDebugSwitch) {
  const CommandCase cases[] = {
      {R"({"cmd":"nav","debug":1})", "error: debug must be true or false"},
      {R"({"cmd":"nav","from":[0,0,0]})", "error: give both from and to"},
      {R"({"cmd":"nav","to":[0,0,0]})", "error: give both from and to"},
      {R"({"cmd":"nav","from":[0,0],"to":[0,0,0]})", "error: from: invalid length 2, expected an array of length 3"},
      {R"({"cmd":"nav","region":{"min":[0,0]}})", "error: region.max: invalid type: null, expected an array of length 2"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  EXPECT_FALSE(e.nav.debug_draw);
  // The switch is set before a later step fails, and stays.
  EXPECT_EQ(run(R"({"cmd":"nav","debug":true,"to":[1,0,1]})"), "error: give both from and to");
  EXPECT_TRUE(e.nav.debug_draw);
}

TEST_F(PhysicsCommands, NavReportsPlansAndListsCells) {
  floor();
  run(R"({"cmd":"spawn","name":"walker","mesh":"capsule","position":[0,1,0],"nav":{"speed":2,"target":[4,0,0]}})");
  step();
  const json::Value plain = value(R"({"cmd":"nav"})");
  EXPECT_FALSE(plain.contains("path"));
  EXPECT_FALSE(plain.contains("region"));
  EXPECT_EQ(plain.find("settings")->find("cell_size")->as_double(), 0.5);
  const json::Value& agent = plain.find("agents")->items()[0];
  EXPECT_EQ(agent.find("name")->as_string(), "walker");
  EXPECT_EQ(json::to_text(*agent.find("speed")), "2.0");
  EXPECT_EQ(json::to_text(*agent.find("target")), "[4.0,0.0,0.0]");

  e.nav.build_now = true;
  const json::Value both =
      value(R"({"cmd":"nav","from":[-3,0,-3],"to":[3,0,3],"region":{"min":[0,0],"max":[1,1],"limit":2.5}})");
  ASSERT_TRUE(both.contains("path")) << json::to_text(both);
  EXPECT_FALSE(both.find("path")->find("partial")->as_bool());
  EXPECT_GE(both.find("path")->find("points")->size(), 2u);
  ASSERT_TRUE(both.contains("region"));
  EXPECT_GT(both.find("region")->find("cells")->size(), 0u);
}

TEST(NetCommand, ReportsTheIdleRelayAndChecksItsArguments) {
  Engine e;
  const CommandCase cases[] = {
      {R"({"cmd":"net"})",
       R"({"clients":null,"events":[],"hosting":null,"id":null,"peers":[],"ping_ms":null,"state":"disconnected"})"},
      {R"({"cmd":"net","close":false})",
       R"({"clients":null,"events":[],"hosting":null,"id":null,"peers":[],"ping_ms":null,"state":"disconnected"})"},
      {R"({"cmd":"net","host":"7777"})", "error: host takes a port number (0 for any)"},
      {R"({"cmd":"net","host":-1})", "error: host takes a port number (0 for any)"},
      {R"({"cmd":"net","host":70000})", "error: port must be below 65536"},
      {R"({"cmd":"net","host":80,"close":true})", "error: net_host: port 80: use 0 or 1024 to 65535"},
      {R"({"cmd":"net","host":7700})", "error: net_host: port 7700 is the engine's command channel"},
      {R"({"cmd":"net","connect":7777})", R"(error: connect takes an address like "127.0.0.1:7777")"},
      {R"({"cmd":"net","connect":"192.168.1.20"})",
       R"(error: net_connect: 192.168.1.20:7777 is not allowed; list it in game.json: "net": {"servers": ["192.168.1.20:7777"]})"},
      {R"({"cmd":"net","connect":"[::1"})", "error: [::1: missing ']'"},
      {R"({"cmd":"net","send":{"hp":3}})", "error: not connected; call net_host() or net_connect(address) first"},
      {R"({"cmd":"net","send":null,"to":2})", "error: not connected; call net_host() or net_connect(address) first"},
      {R"({"cmd":"net","send":1,"to":"2"})", "error: not connected; call net_host() or net_connect(address) first"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run_command(e, c.command), c.answer) << c.command;
}

}  // namespace
}  // namespace hv::engine
