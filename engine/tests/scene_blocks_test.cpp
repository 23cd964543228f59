// The scene's lighting, sky, camera, streaming and cells blocks, read from
// parsed values and from text.

#include <gtest/gtest.h>

#include <string>

#include "engine/camera/camera_desc.h"
#include "engine/sky/lighting_desc.h"
#include "engine/sky/sky_desc.h"
#include "engine/terrain/streaming_desc.h"
#include "engine/tests/scene_read_helpers.h"

namespace hv::engine {
namespace {

using testing::from_value;
using testing::text_error;
using testing::value_error;
using Case = testing::MessageCase;

constexpr const char* kLightingKeys =
    "one of `sun_direction`, `sun_color`, `sun_intensity`, `sky_top`, `sky_horizon`, `ground`, `ambient`, "
    "`fog`, `fog_height`, `fog_falloff`, `fog_color`, `fog_sun`, `wind`, `exposure`, `bloom`, `shadows`, "
    "`shadow_distance`, `light_shadows`, `light_shadow_size`, `lod_pixels`, `gi`";

constexpr const char* kTwentyTwo =
    "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,"
    "null]";

TEST(LightingBlock, EmptyAndNullMembersAreAbsent) {
  EXPECT_EQ(*from_value<LightingDesc>("{}"), LightingDesc{});
  EXPECT_EQ(*from_value<LightingDesc>(R"({"fog": null, "sun_color": null})"), LightingDesc{});
  EXPECT_EQ(*json::read_text<LightingDesc>(R"({"fog": null})"), LightingDesc{});
  LightingDesc zero = *from_value<LightingDesc>(R"({"sun_direction": [0, 0, 0], "light_shadows": 0})");
  EXPECT_EQ(zero.sun_direction, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(zero.light_shadows, 0u);
}

TEST(LightingBlock, ArrayFormFillsMembersInOrder) {
  LightingDesc d = *from_value<LightingDesc>(R"([[0, 1, 0], "#ffcc00", 2.5])");
  EXPECT_EQ(d.sun_direction, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(d.sun_color, Color(std::string("#ffcc00")));
  EXPECT_EQ(d.sun_intensity, 2.5f);
  EXPECT_FALSE(d.sky_top);
  EXPECT_EQ(*json::read_text<LightingDesc>(R"([[0, 1, 0], "#ffcc00", 2.5])"), d);
}

TEST(LightingBlock, WindTakesZeroForMissingMembers) {
  EXPECT_EQ(from_value<LightingDesc>(R"({"wind": {"direction": 90}})")->wind, (WindDesc{90, 0}));
  EXPECT_EQ(from_value<LightingDesc>(R"({"wind": {}})")->wind, (WindDesc{0, 0}));
  EXPECT_EQ(from_value<LightingDesc>(R"({"wind": [45, 3]})")->wind, (WindDesc{45, 3}));
  EXPECT_FALSE(from_value<LightingDesc>(R"({"wind": null})")->wind);
}

TEST(LightingBlock, ValueReaderMessages) {
  const Case cases[] = {
      {R"({"fog_tint": 1})", "unknown field `fog_tint`, expected "},
      {R"({"shadows": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"light_shadows": 8.5})", "invalid type: floating point `8.5`, expected u32"},
      {R"({"light_shadow_size": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"light_shadows": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"sun_direction": [0, 1]})", "invalid length 2, expected an array of length 3"},
      {R"({"sun_direction": [0, 1, 0, 0]})", "invalid length 4, expected fewer elements in array"},
      {R"({"sun_direction": [0, "1", 0]})", "invalid type: string \"1\", expected f32"},
      {R"({"sun_color": 7})", "data did not match any variant of untagged enum Color"},
      {R"({"sun_color": [1, 0]})", "data did not match any variant of untagged enum Color"},
      {R"({"ambient": "x", "sun_color": true})", "invalid type: string \"x\", expected f32"},
      {R"({"wind": {"direction": null}})", "invalid type: null, expected f32"},
      {R"({"wind": {"dir": 90}})", "unknown field `dir`, expected `direction` or `speed`"},
      {R"({"wind": [1, 2, 3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"wind": 5})", "invalid type: integer `5`, expected struct WindDesc"},
      {R"("bright")", "invalid type: string \"bright\", expected struct LightingDesc"},
      {kTwentyTwo, "invalid length 22, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    std::string got = value_error<LightingDesc>(c.input);
    if (std::string_view(c.input).find("fog_tint") != std::string_view::npos) {
      EXPECT_EQ(got, std::string(c.message) + kLightingKeys) << c.input;
    } else {
      EXPECT_EQ(got, c.message) << c.input;
    }
  }
}

TEST(LightingBlock, TextReaderMessagesCarryTheirPlace) {
  const Case cases[] = {
      // The text reader meets members in written order: sun_color comes first.
      {R"({"sun_color": true, "ambient": "x"})",
       "data did not match any variant of untagged enum Color at line 1 column 18"},
      {R"({"sun_direction": [0, 1, 0, 0]})", "trailing characters at line 1 column 29"},
      {R"({"sun_direction": [0, 1]})", "invalid length 2, expected an array of length 3 at line 1 column 24"},
      {R"({"fog": 1, "fog": 2})", "duplicate field `fog` at line 1 column 16"},
      {"{\n  \"shadows\": 1\n}", "invalid type: integer `1`, expected a boolean at line 2 column 14"},
      {kTwentyTwo, "trailing characters at line 1 column 107"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error<LightingDesc>(c.input), c.message) << c.input;
}

TEST(SkyAndCameraBlocks, FormsOnlyNoRanges) {
  EXPECT_EQ(*from_value<SkyDesc>("{}"), SkyDesc{});
  SkyDesc sky = *from_value<SkyDesc>(R"({"time": 30, "day_of_year": 400, "weather": null})");
  EXPECT_EQ(sky.time, 30.0f);
  EXPECT_EQ(sky.day_of_year, 400u);
  EXPECT_FALSE(sky.weather);

  CameraDesc cam = *from_value<CameraDesc>("[[1, 2, 3], [0, 0, 0]]");
  EXPECT_EQ(cam.position, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(cam.look_at, (std::array<float, 3>{0, 0, 0}));
  EXPECT_FALSE(cam.yaw);
}

TEST(SkyAndCameraBlocks, Messages) {
  const Case sky[] = {
      {R"({"weather": 3})", "invalid type: integer `3`, expected a string"},
      {R"({"day_of_year": 172.5})", "invalid type: floating point `172.5`, expected u32"},
      {R"({"paused": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"clock": 1})",
       "unknown field `clock`, expected one of `time`, `day_minutes`, `latitude`, `day_of_year`, `paused`, "
       "`weather`"},
      {"[1, 2, 3, 4, true, \"a\", 7]", "invalid length 7, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct SkyDesc"},
  };
  for (const Case& c : sky) EXPECT_EQ(value_error<SkyDesc>(c.input), c.message) << c.input;

  const Case camera[] = {
      {R"({"target": 1})",
       "unknown field `target`, expected one of `position`, `look_at`, `yaw`, `pitch`, `fov`, `fly`, `speed`, "
       "`walk`, `mouse_lock`"},
      {R"({"look_at": [1, 2]})", "invalid length 2, expected an array of length 3"},
      {R"({"yaw": "x", "fov": "y"})", "invalid type: string \"y\", expected f32"},
      {"[null,null,null,null,null,null,null,null,null,null]", "invalid length 10, expected fewer elements in array"},
  };
  for (const Case& c : camera) EXPECT_EQ(value_error<CameraDesc>(c.input), c.message) << c.input;
  EXPECT_EQ(text_error<CameraDesc>(R"({"yaw": "x", "fov": "y"})"),
            "invalid type: string \"x\", expected f32 at line 1 column 11");
}

TEST(StreamingBlock, DefaultsAndMessages) {
  EXPECT_EQ(from_value<StreamingDesc>("{}")->radius, 300.0f);
  EXPECT_EQ(from_value<StreamingDesc>("[]")->radius, 300.0f);
  EXPECT_EQ(from_value<StreamingDesc>("[50]")->radius, 50.0f);

  EXPECT_EQ(value_error<StreamingDesc>(R"({"radius": null})"), "invalid type: null, expected f32");
  EXPECT_EQ(value_error<StreamingDesc>(R"({"range": 1})"), "unknown field `range`, expected `radius`");
  EXPECT_EQ(value_error<StreamingDesc>("[1, 2]"), "invalid length 2, expected fewer elements in array");
}

}  // namespace
}  // namespace hv::engine
