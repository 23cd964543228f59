// A scene's lighting applied to the environment, and its sky block applied
// to a fresh sky.

#include <gtest/gtest.h>

#include <string>

#include "engine/sky/sky_apply.h"
#include "engine/sky/apply_lighting.h"
#include "engine/tests/scene_read_helpers.h"

namespace hv::engine {
namespace {

LightingDesc lighting(std::string_view text) {
  Result<LightingDesc> d = testing::from_value<LightingDesc>(text);
  EXPECT_TRUE(d) << text << ": " << d.error().message;
  return d.value_or(LightingDesc{});
}

// The message of a refused block, or "(ok)".
std::string apply(Environment& env, std::string_view text) {
  Status s = apply_json(env, lighting(text));
  return s ? std::string("(ok)") : s.error().message;
}

TEST(EnvironmentApply, ValuesAreStoredWithinTheirLimits) {
  Environment env;
  ASSERT_EQ(apply(env, R"({"sun_intensity": -2, "ambient": -0.5, "fog": -1, "exposure": -3, "bloom": 4,
                          "shadow_distance": 0.5, "light_shadows": 100, "fog_falloff": 0, "lod_pixels": 0,
                          "sun_direction": [0, 2, 0], "wind": [270, 5], "fog_color": [1, 0, 1]})"),
            "(ok)");
  EXPECT_EQ(env.sun_intensity, 0.0f);
  EXPECT_EQ(env.ambient, 0.0f);
  EXPECT_EQ(env.fog, 0.0f);
  EXPECT_EQ(env.exposure, 0.0f);
  EXPECT_EQ(env.bloom, 1.0f);
  EXPECT_EQ(env.shadow_distance, 1.0f);
  EXPECT_EQ(env.light_shadows, 64u);
  EXPECT_EQ(env.lod_pixels, 0.0f);
  EXPECT_EQ(env.sun_direction, (Vec3{0, 1, 0}));
  EXPECT_EQ(env.wind, (Wind{270, 5}));
  EXPECT_EQ(env.fog_color, (Vec3{1, 0, 1}));
  // Members left out keep what they were.
  EXPECT_EQ(env.gi, Environment{}.gi);
  EXPECT_EQ(env.sky_top, Environment{}.sky_top);
}

TEST(EnvironmentApply, RefusalsAndWhatStaysWritten) {
  struct Case {
    const char* block;
    const char* message;
    bool changes_nothing;  // refused by the checks made before any write
  };
  const Case cases[] = {
      {R"({"gi": 0.5, "sun_intensity": 1e39})", "sun_intensity must be a number, not inf", true},
      {R"({"gi": 0.5, "shadow_distance": -1e39})", "shadow_distance must be a number, not -inf", true},
      {R"({"gi": 0.5, "sun_direction": [0, 1e39, 0]})", "sun_direction must be numbers, not [0, inf, 0]", true},
      {R"({"gi": 0.5, "ground": "mud"})", "bad color \"mud\", use \"#rrggbb\"", true},
      {R"({"gi": 0.5, "fog_height": 2, "fog_falloff": -1})", "fog_falloff must be 0 or more, not -1", false},
      {R"({"gi": 0.5, "fog_height": 2, "fog_sun": 1.5})", "fog_sun must be 0 to 1, not 1.5", false},
      {R"({"gi": 0.5, "fog_height": 2, "wind": {"speed": -1}})",
       "wind needs a direction in degrees and a speed of 0 or more, not 0 and -1", false},
      {R"({"gi": 0.5, "fog_height": 2, "sun_direction": [0, 0, 0]})", "sun_direction cannot be zero", false},
      {R"({"gi": 0.5, "fog_height": 2, "light_shadow_size": 4096})",
       "light_shadow_size must be 128 to 2048, not 4096", false},
      {R"({"gi": 0.5, "fog_height": 2, "lod_pixels": -1})", "lod_pixels must be 0 or more, not -1", false},
      {R"({"fog_height": 2, "gi": 1.5})", "gi must be 0 to 1, not 1.5", false},
  };
  for (const Case& c : cases) {
    Environment env;
    EXPECT_EQ(apply(env, c.block), c.message) << c.block;
    // fog_height is written first and gi last: a fault in between keeps the
    // one and never reaches the other.
    EXPECT_EQ(env.fog_height, c.changes_nothing ? 0.0f : 2.0f) << c.block;
    EXPECT_EQ(env.gi, 1.0f) << c.block;
  }
}

TEST(SkyApply, TheBlockTakesItsValuesOrTheDefaults) {
  Sky sky = fresh_sky(Sky{}, std::nullopt);
  EXPECT_FALSE(sky.active);
  ASSERT_TRUE(apply_sky_block(sky, SkyDesc{}));
  EXPECT_TRUE(sky.active);
  EXPECT_EQ(sky.time, 12.0f);
  EXPECT_EQ(sky.day_minutes, 24.0f);
  EXPECT_EQ(sky.latitude, 45.0f);
  EXPECT_EQ(sky.day_of_year, 80.0f);
  EXPECT_FALSE(sky.paused);
  EXPECT_EQ(sky.weather, "clear");

  Sky with_weather;
  with_weather.weathers["storm"].rain = 1;
  with_weather.weathers["fog"].fog = 0.05f;
  const LightingDesc base = lighting(R"({"ambient": 0.2})");
  Sky next = fresh_sky(with_weather, base);
  EXPECT_EQ(next.weathers.size(), 2u);  // the game's weather definitions stay
  EXPECT_EQ(next.base_lighting, base);
  SkyDesc block;
  block.time = 24;
  block.weather = "storm";
  block.paused = true;
  block.day_of_year = 365;
  ASSERT_TRUE(apply_sky_block(next, block));
  EXPECT_EQ(next.time, 0.0f);
  EXPECT_EQ(next.weather_values.rain, 1.0f);
  EXPECT_TRUE(next.paused);
  EXPECT_EQ(next.day_of_year, 365.0f);
}

TEST(SkyApply, AValueOutOfRangeLeavesTheSkyAsItWas) {
  struct Case {
    const char* block;
    const char* message;
  };
  const Case cases[] = {
      {R"({"time": 25})", "time must be 0 to 24 hours, not 25"},
      {R"({"time": -0.5})", "time must be 0 to 24 hours, not -0.5"},
      {R"({"day_minutes": 0})", "day_minutes must be more than 0, not 0"},
      {R"({"latitude": -91})", "latitude must be -90 to 90, not -91"},
      {R"({"day_of_year": 0})", "day_of_year must be 1 to 365, not 0"},
      {R"({"day_of_year": 366})", "day_of_year must be 1 to 365, not 366"},
      {R"({"time": 6, "weather": "storm"})", "no weather \"storm\"; weather: fog"},
  };
  for (const Case& c : cases) {
    Sky sky;
    sky.weathers["fog"].fog = 0.05f;
    const Sky before = sky;
    Status s = apply_sky_block(sky, *testing::from_value<SkyDesc>(c.block));
    ASSERT_FALSE(s) << c.block;
    EXPECT_EQ(s.error().message, c.message);
    EXPECT_FALSE(sky.active) << c.block;
    EXPECT_EQ(sky.time, before.time) << c.block;
  }
}

}  // namespace
}  // namespace hv::engine
