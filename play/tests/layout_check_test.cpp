// The layout check over small scenes: what floats, what stands on nothing,
// default grey, and props around named landmarks.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "play/tests/headless_game_fixture.h"

namespace hv::play::testing {
namespace {

// A coloured static slab whose top is at y = 0; it stands on nothing itself.
constexpr std::string_view kFloor =
    R"({"name": "floor", "mesh": "cube", "body": "static", "color": "#335533", "position": [0, -0.5, 0], "scale": [100, 1, 100]})";
constexpr std::string_view kFloorAlone = "floor has no ground support below";

class LayoutCheck : public HeadlessGameTest {
 protected:
  // The reply of `layout` with `args` over a scene of these entities.
  std::string layout(std::string_view entities, std::string_view args = "") {
    write("game.json", R"({"title": "Layout", "scene": "scenes/main.json"})");
    write("scenes/main.json", R"({"entities": [)" + std::string(entities) + "]}");
    open();
    return command(R"({"cmd": "layout")" + std::string(args.empty() ? "" : ", ") + std::string(args) + "}");
  }
  static std::string with_floor(std::string_view rest) { return std::string(kFloor) + ", " + std::string(rest); }
};

TEST_F(LayoutCheck, AnEmptyWorldIsFine) {
  EXPECT_EQ(layout(""), R"({"blocked":0,"buried":0,"checked":0,"floaters":0,"issues":[],"landmarks":0,"ok":true})");
}

TEST_F(LayoutCheck, SupportFloatersAndGrey) {
  const struct {
    std::string entities, args, issues;
  } cases[] = {
      // A cube whose foot is 0.2 m above the floor floats; at 0.1 m it rests.
      {with_floor(R"({"name": "box", "mesh": "cube", "body": "static", "color": "#aa0000", "position": [0, 0.7, 0]})"), "",
       R"(["floor has no ground support below","box floats 0.20 m above floor"])"},
      {with_floor(R"({"name": "box", "mesh": "cube", "body": "static", "color": "#aa0000", "position": [0, 0.6, 0]})"), "",
       R"(["floor has no ground support below"])"},
      // Off the floor: a dynamic body says nothing, a static one has no support.
      {with_floor(R"({"name": "ball", "mesh": "sphere", "body": "dynamic", "color": "#aa0000", "position": [500, 3, 0]},)"
                  R"({"name": "post", "mesh": "cube", "body": "static", "color": "#aa0000", "position": [600, 3, 0]})"),
       "", R"(["floor has no ground support below","post has no ground support below"])"},
      // Default grey, unless greys is off or the colour is a little off.
      {with_floor(R"({"name": "plain", "mesh": "cube", "position": [2, 0.5, 0]})"), "",
       R"(["floor has no ground support below","plain uses default grey with no material"])"},
      {with_floor(R"({"name": "plain", "mesh": "cube", "position": [2, 0.5, 0]})"), R"("greys": false)",
       R"(["floor has no ground support below"])"},
      {with_floor(R"({"name": "plain", "mesh": "cube", "color": "#c0c0c0", "position": [2, 0.5, 0]})"), "",
       R"(["floor has no ground support below"])"},
      // Sensors are not checked.
      {with_floor(R"({"name": "zone", "mesh": "cube", "sensor": true, "body": "static", "position": [0, 9, 0]})"), "",
       R"(["floor has no ground support below"])"},
  };
  for (const auto& c : cases) {
    Result<json::Value> reply = json::parse(layout(c.entities, c.args));
    ASSERT_TRUE(reply) << c.entities;
    EXPECT_EQ(json::to_text(*reply->find("issues")), c.issues) << c.entities;
  }
}

TEST_F(LayoutCheck, ABuriedCubeTakesThePlaceOfItsNoSupportLine) {
  // A cube sunk into a thick slab: the slab's top is above its foot.
  Result<json::Value> reply = json::parse(layout(
      with_floor(R"({"name": "sunk", "mesh": "cube", "body": "static", "color": "#aa0000", "position": [0, -0.3, 0]})")));
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::to_text(*reply->find("issues")),
            R"j(["floor has no ground support below","sunk is buried (foot y -0.80 under support 0.00)"])j");
  EXPECT_EQ(json::to_text(*reply->find("buried")), "1");
}

TEST_F(LayoutCheck, LandmarksWalledOffAndTheTip) {
  // Bushes taller than the hut's door height, their centres 1 m from its walls.
  const std::string bushes =
      R"({"name": "bush e", "mesh": "cube", "body": "static", "color": "#228822", "position": [1.5, 1, 0], "scale": [1, 2, 1]},)"
      R"({"name": "bush w", "mesh": "cube", "body": "static", "color": "#228822", "position": [-1.5, 1, 0], "scale": [1, 2, 1]},)"
      R"({"name": "bush s", "mesh": "cube", "body": "static", "color": "#228822", "position": [0, 1, 1.5], "scale": [1, 2, 1]},)"
      R"({"name": "bush n", "mesh": "cube", "body": "static", "color": "#228822", "position": [0, 1, -1.5], "scale": [1, 2, 1]})";
  const std::string hut =
      R"({"name": "Hut", "mesh": "cube", "body": "static", "color": "#884422", "position": [0, 0.5, 0]})";
  Result<json::Value> reply = json::parse(layout(with_floor(hut + ", " + bushes)));
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::to_text(*reply->find("issues")),
            R"(["floor has no ground support below",)"
            R"("Hut has no clear walk-up approach (blocked by bush e (east), bush w (west), bush s (south), bush n )"
            R"((north)); leave a path to the entrance",)"
            R"("Hut is walled by props within 1.35 m (bush e, bush w, bush s, bush n); keep the entrance and a 2 m )"
            R"(approach clear"])");
  EXPECT_EQ(json::to_text(*reply->find("blocked")), "2");
  EXPECT_EQ(json::to_text(*reply->find("landmarks")), "1");
  EXPECT_EQ(reply->find("tip"), nullptr);

  // With access off: no landmarks, no access issues, never a tip.
  reply = json::parse(layout(with_floor(hut + ", " + bushes), R"("access": false)"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::to_text(*reply->find("landmarks")), "0");
  EXPECT_EQ(json::to_text(*reply->find("blocked")), "0");
  EXPECT_EQ(reply->find("tip"), nullptr);

  // Three checked entities and no landmark: the tip.
  reply = json::parse(layout(with_floor(bushes)));
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->find("tip"), nullptr);
}

TEST_F(LayoutCheck, APropOnThePathFromThePlayer) {
  const std::string scene = with_floor(
      R"({"name": "player", "mesh": "cube", "body": "static", "color": "#2222aa", "position": [0, 0.5, 10]},)"
      R"({"name": "rock", "mesh": "cube", "body": "static", "color": "#555555", "position": [0, 0.5, 5], "scale": [2, 3, 1]},)"
      R"({"name": "shop", "mesh": "cube", "body": "static", "color": "#884422", "position": [0, 0.5, 0]})");
  Result<json::Value> reply = json::parse(layout(scene));
  ASSERT_TRUE(reply);
  EXPECT_NE(json::to_text(*reply->find("issues")).find("path from player to shop is blocked by rock at 4.5 m; open a walkable route"),
            std::string::npos)
      << json::to_text(*reply);
  // 50 m away, no path check.
  reply = json::parse(layout(with_floor(
      R"({"name": "player", "mesh": "cube", "body": "static", "color": "#2222aa", "position": [0, 0.5, 50]},)"
      R"({"name": "rock", "mesh": "cube", "body": "static", "color": "#555555", "position": [0, 0.5, 25], "scale": [2, 3, 1]},)"
      R"({"name": "shop", "mesh": "cube", "body": "static", "color": "#884422", "position": [0, 0.5, 0]})")));
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::to_text(*reply->find("issues")).find("path from player"), std::string::npos);
}

}  // namespace
}  // namespace hv::play::testing
