// The look command: its argument errors, which entities it lists and in
// what order, their boxes on the screen and what hides them.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/tests/command_text.h"

namespace hv::engine {
namespace {

using testing::CommandCase;
using testing::run_command;

class Look : public ::testing::Test {
 protected:
  Look() {
    // At the origin, looking down -z, level.
    e.camera.position = {0, 0, 0};
    e.camera.yaw = 0;
    e.camera.pitch = 0;
    e.view_width = 1000;
    e.view_height = 1000;
  }
  std::string run(std::string_view command) { return run_command(e, command); }
  json::Value value(std::string_view command) {
    const std::string text = run(command);
    EXPECT_FALSE(text.starts_with("error: ")) << command << " -> " << text;
    return json::parse(text).value_or(json::Value());
  }
  EntityId add(std::string name, Vec3 at, bool visible = true, BodyKind body = BodyKind::None) {
    EntityRecord r;
    r.position = at;
    r.visible = visible;
    r.body = body;
    return e.entities.insert(std::move(name), r);
  }

  Engine e;
};

TEST_F(Look, RefusesBadLimitsAndDistances) {
  const CommandCase cases[] = {
      {R"({"cmd":"look","limit":0})", "error: limit must be from 1 to 500"},
      {R"({"cmd":"look","limit":501})", "error: limit must be from 1 to 500"},
      {R"({"cmd":"look","distance":0})", "error: distance must be meters above 0"},
      {R"({"cmd":"look","distance":-1})", "error: distance must be meters above 0"},
      {R"({"cmd":"look","distance":"far"})", "error: distance must be meters above 0"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  EXPECT_EQ(run(R"({"cmd":"look","limit":500,"distance":null})"),
            R"({"camera":{"aspect":1.0,"forward":[-0.0,0.0,-1.0],"fov_deg":60.000003814697266,"position":[0.0,0.0,0.0]},)"
            R"("center":null,"more":false,"total":0,"visible":[]})");
  // Without a view size the aspect is 16 / 9.
  e.view_width = 0;
  EXPECT_EQ(json::to_text(*value(R"({"cmd":"look"})").find("camera")->find("aspect")), "1.7777777910232544");
}

TEST_F(Look, ListsTheNearestFirstUpToTheLimit) {
  // 40 in a row, the farthest first in the table; two at equal distance keep
  // table order.
  for (int i = 40; i >= 1; --i) add("row" + std::to_string(i), {0, 0, -2.0f * static_cast<float>(i) - 1});
  add("twin", {0.5f, 0, -3});
  add("hidden", {0, 0, -4}, false);
  add("behind", {0, 0, 5});
  const json::Value all = value(R"({"cmd":"look","limit":2.5})");
  EXPECT_EQ(all.find("total")->as_double(), 41);
  EXPECT_TRUE(all.find("more")->as_bool());
  const auto visible = all.find("visible")->items();
  ASSERT_EQ(visible.size(), 30u);
  EXPECT_EQ(visible[0].find("name")->as_string(), "row1");
  EXPECT_EQ(visible[1].find("name")->as_string(), "twin");
  EXPECT_EQ(visible[2].find("name")->as_string(), "row2");
  EXPECT_EQ(json::to_text(*visible[0].find("distance")), "3.0");
  EXPECT_EQ(visible[0].find("mesh")->as_string(), "cube");
  EXPECT_TRUE(visible[0].find("hidden_by")->is_null());

  // An entity exactly at the distance stays; one a little farther goes.
  EXPECT_EQ(value(R"({"cmd":"look","distance":5})").find("total")->as_double(), 3);
  EXPECT_EQ(value(R"({"cmd":"look","distance":4.999})").find("total")->as_double(), 2);
}

TEST_F(Look, BoxesAreInTheScreenshotFrame) {
  // 10 m ahead, the view 2 x tan(30°) x 10 = 11.547 m wide; the box is 1 m.
  add("ahead", {0, 0, -10});
  // A thin plate whose centre is on the left edge: half of it is off the
  // screen.
  const EntityId edge = add("edge", {-10 * std::tan(0.5235988f), 0, -10});
  e.entities.get_mut(edge)->scale = {1, 1, 0.001f};
  const json::Value seen = value(R"({"cmd":"look"})");
  const auto visible = seen.find("visible")->items();
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(json::to_text(*visible[0].find("center")), "[0.5,0.5]");
  EXPECT_EQ(json::to_text(*visible[0].find("on_screen")), "1.0");
  const json::Value& box = *visible[1].find("box");
  EXPECT_EQ(json::to_text(box.items()[0]), "0.0");
  EXPECT_NEAR(visible[1].find("on_screen")->as_double(), 0.5, 0.002);
}

TEST_F(Look, NamesWhatStandsInTheWay) {
  add("far", {0, 0, -10}, true, BodyKind::Static);
  const EntityId wall = add("wall", {0, 0, -5}, true, BodyKind::Static);
  e.entities.get_mut(wall)->scale = {4, 4, 0.2f};
  e.physics.sync_and_step(e.entities, e.mesh_shapes);
  const json::Value seen = value(R"({"cmd":"look"})");
  const auto visible = seen.find("visible")->items();
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_TRUE(visible[0].find("hidden_by")->is_null());  // its own collider
  EXPECT_EQ(json::to_text(*visible[1].find("hidden_by")), R"({"id":2,"name":"wall"})");
  EXPECT_EQ(seen.find("center")->find("name")->as_string(), "wall");
  EXPECT_EQ(json::to_text(*seen.find("center")->find("distance")), "4.900000095367432");
}

}  // namespace
}  // namespace hv::engine
